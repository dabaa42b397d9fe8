/*
 * Wraps a CDateField for QML. The date property reads and writes the field as text, and each field
 * change or write attempt raises cdateChanged. The view file is attached once the component is
 * complete.
 */
#include "ccalendar.h"

#include "cdatefield.h"
#include "celementview.h"

#include <QDebug>

CCalendar::CCalendar(QQuickItem* parent)
    : QQuickItem(parent)
    , m_field(new CDateField(this))
{
    connect(m_field, &CDateField::dateChanged, this, &CCalendar::slotdateChanged);
}

QString CCalendar::date() const
{
    const QDate shown = m_field->date();
    // The int overload of arg adds no padding: 7 March 2011 gives "2011-3-7".
    return QStringLiteral("%1-%2-%3").arg(shown.year()).arg(shown.month()).arg(shown.day());
}

void CCalendar::setDate(const QString& date)
{
    const QStringList parts = date.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.size() == 3)
        m_field->setDate(QDate(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt()));
    else
        qDebug() << "CCalendar: not a year-month-day date:" << date;
    emit cdateChanged();
}

void CCalendar::slotdateChanged(const QDate&)
{
    emit cdateChanged();
}

void CCalendar::componentComplete()
{
    QQuickItem::componentComplete();
    // The view reaches the date field under the name "field".
    attachElementView(this, QStringLiteral("CalendarView.qml"),
                      {{QStringLiteral("field"), QVariant::fromValue<QObject*>(m_field)}});
}

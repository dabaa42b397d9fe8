/*
 * Guards one QDate. Every write goes through setDate, whether it comes as a QDate, as typed text
 * or as a picked day. setDate checks validity and range and signals only a real change.
 */
#include "cdatefield.h"

#include <QDebug>

CDateField::CDateField(QObject* parent)
    : QObject(parent)
    , m_date(QDate::currentDate())
{
}

bool CDateField::setDate(const QDate& date)
{
    // An out-of-range or invalid date is logged and returns false, so the caller can keep the
    // user's input.
    if (!date.isValid() || date < minimumDate() || date > maximumDate()) {
        qDebug() << "CCalendar: no such date" << date << "; the shown one stays";
        return false;
    }
    // The same date again returns true without a signal.
    if (date != m_date) {
        m_date = date;
        emit dateChanged(m_date);
    }
    return true;
}

QString CDateField::text() const
{
    return m_date.toString(QLatin1String(DisplayFormat));
}

bool CDateField::setText(const QString& text)
{
    // Surrounding whitespace is dropped; text that does not parse gives an invalid date, which
    // setDate refuses.
    return setDate(QDate::fromString(text.trimmed(), QLatin1String(DisplayFormat)));
}

// The range a date edit offers.
QDate CDateField::minimumDate() const
{
    return QDate(1752, 9, 14);
}

QDate CDateField::maximumDate() const
{
    return QDate(9999, 12, 31);
}

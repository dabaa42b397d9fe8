/*
 * Shared base of the drop-down elements. A subclass names its view file. Selecting or reading a
 * value goes through the entry model, which the view receives as "entries".
 */
#include "ccomboelement.h"

#include "ccomboentries.h"
#include "celementview.h"

#include <QDebug>

CComboElement::CComboElement(const QString& view, QQuickItem* parent)
    : QQuickItem(parent)
    , m_entries(new CComboEntries(this))
    , m_view(view)
{
}

void CComboElement::selectValue(const QString& value)
{
    // The log names the concrete subclass, taken from its meta-object.
    if (!m_entries->selectLastWithValue(value))
        qDebug().noquote() << QStringLiteral("%1: no entry \"%2\" to select")
                                  .arg(QLatin1String(metaObject()->className()), value);
}

QString CComboElement::currentValue() const
{
    // No current entry gives an empty string.
    return m_entries->currentValue().toString();
}

void CComboElement::componentComplete()
{
    QQuickItem::componentComplete();
    attachElementView(this, m_view, {{QStringLiteral("entries"), QVariant::fromValue<QObject*>(m_entries)}});
}

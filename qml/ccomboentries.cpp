/*
 * Keeps the entries as rows of one column with text, value and icon roles, and tracks the current
 * entry by its row index.
 */
#include "ccomboentries.h"

#include <QStandardItem>

CComboEntries::CComboEntries(QObject* parent)
    : QStandardItemModel(parent)
{
}

QHash<int, QByteArray> CComboEntries::roleNames() const
{
    return {{TextRole, "text"}, {ValueRole, "value"}, {IconRole, "icon"}};
}

void CComboEntries::addEntry(const QString& text, const QVariant& value, const QString& icon)
{
    auto* item = new QStandardItem(text);
    item->setData(value, ValueRole);
    // QML loads resources by URL, not by ":/" path.
    item->setData(icon.startsWith(QLatin1String(":/")) ? QStringLiteral("qrc") + icon : icon, IconRole);
    appendRow(item);
    // Only the first entry into an empty or cleared list becomes current; later entries leave the
    // choice alone.
    if (m_current < 0)
        setCurrentIndex(0);
}

void CComboEntries::clearEntries()
{
    clear();
    // The rows are gone already, so -1 is the only index left; the signal fires only if an entry
    // was current.
    setCurrentIndex(-1);
}

void CComboEntries::setCurrentIndex(int index)
{
    // An out-of-range index, such as 5 in a three-row list, becomes -1.
    if (index < 0 || index >= rowCount())
        index = -1;
    // Writing the same index again raises no signal, so views do not loop on their own write-back.
    if (m_current == index)
        return;
    m_current = index;
    emit currentIndexChanged();
}

QVariant CComboEntries::currentValue() const
{
    return m_current < 0 ? QVariant() : index(m_current, 0).data(ValueRole);
}

QString CComboEntries::currentIcon() const
{
    return m_current < 0 ? QString() : index(m_current, 0).data(IconRole).toString();
}

bool CComboEntries::selectLastWithValue(const QVariant& value)
{
    // The search runs from the end, so when two entries share a value the later one wins.
    for (int row = rowCount() - 1; row >= 0; --row) {
        if (index(row, 0).data(ValueRole) == value) {
            setCurrentIndex(row);
            return true;
        }
    }
    return false;
}

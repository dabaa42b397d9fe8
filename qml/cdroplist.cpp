/*
 * Maps the list's three properties onto its combo entries: text selects by value, data rebuilds
 * the entries, and the index goes straight to them.
 */
#include "cdroplist.h"

#include "ccomboentries.h"

CDropList::CDropList(QQuickItem* parent)
    : CComboElement(QStringLiteral("ComboView.qml"), parent)
{
}

QString CDropList::text() const
{
    return currentValue();
}

void CDropList::setText(const QString& text)
{
    selectValue(text);
}

void CDropList::setData(const QString& data)
{
    entries()->clearEntries();
    m_data = data;
    // "a||b|" gives two entries, "a" and "b".
    const QStringList parts = data.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        entries()->addEntry(part, part);
}

int CDropList::dataIndex() const
{
    return entries()->currentIndex();
}

void CDropList::setDataIndex(int index)
{
    entries()->setCurrentIndex(index);
}

#ifndef CCOMBOELEMENT_H
#define CCOMBOELEMENT_H

#include <QQuickItem>
#include <QString>

class CComboEntries;

// What both drop-down lists share: their entries, with the current one, and
// the view that shows them.
class CComboElement : public QQuickItem
{
    Q_OBJECT

public:
    CComboEntries* entries() const { return m_entries; }

protected:
    // view: the file under ":/CQmlElements/" that draws the list.
    CComboElement(const QString& view, QQuickItem* parent);

    // Makes current the last entry with this value; none leaves it as it is.
    void selectValue(const QString& value);
    QString currentValue() const;

    void componentComplete() override;

private:
    CComboEntries* m_entries;
    QString m_view;
};

#endif

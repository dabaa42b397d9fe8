#ifndef CCOMBOENTRIES_H
#define CCOMBOENTRIES_H

#include <QStandardItemModel>
#include <QString>
#include <QVariant>

// The entries of a drop-down list and the one that is current, as a combo
// box keeps them: each entry has a shown text, a value and an optional icon.
// The first entry added to an empty list becomes current; clearing leaves
// none current (-1). The list's QML view shows it and writes the user's
// choice back through currentIndex.
class CComboEntries : public QStandardItemModel
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(QString currentIcon READ currentIcon NOTIFY currentIndexChanged)

public:
    enum Role { TextRole = Qt::DisplayRole, ValueRole = Qt::UserRole, IconRole = Qt::UserRole + 1 };

    explicit CComboEntries(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // icon is a resource path (":/..."), or empty for none.
    void addEntry(const QString& text, const QVariant& value, const QString& icon = QString());
    void clearEntries();

    int currentIndex() const { return m_current; }
    // An index outside the list leaves no entry current.
    void setCurrentIndex(int index);
    QVariant currentValue() const;
    // The current entry's icon as a URL QML can load, or empty.
    QString currentIcon() const;
    // Makes current the last entry whose value equals value; false, and
    // nothing changed, when no entry has it.
    bool selectLastWithValue(const QVariant& value);

signals:
    void currentIndexChanged();

private:
    int m_current = -1;
};

#endif

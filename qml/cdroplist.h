#ifndef CDROPLIST_H
#define CDROPLIST_H

#include "ccomboelement.h"

#include <QString>

// A drop-down list of plain entries whose shown text is also the value. The
// page gives the entries as one text, separated by "|".
class CDropList : public CComboElement
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
    Q_PROPERTY(QString data READ data WRITE setData)
    Q_PROPERTY(int dataindex READ dataIndex WRITE setDataIndex)

public:
    explicit CDropList(QQuickItem* parent = nullptr);

    // The current entry's value; empty when there is none.
    QString text() const;
    // Makes current the last entry with this value; none leaves it as it is.
    void setText(const QString& text);
    // The text last written, not the entries made of it.
    QString data() const { return m_data; }
    // Replaces the entries with the parts between "|", empty parts dropped.
    void setData(const QString& data);
    int dataIndex() const;
    void setDataIndex(int index);

signals:
    void textChanged();

private:
    QString m_data;
};

#endif

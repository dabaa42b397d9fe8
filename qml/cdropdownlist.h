#ifndef CDROPDOWNLIST_H
#define CDROPDOWNLIST_H

#include "ccomboelement.h"

#include <QString>
#include <QVariant>

// A country chooser: "Don't Show" (the value "") and then one entry per line
// of the country list, with its flag where there is one. Its value is the
// country code.
class CDropDownList : public CComboElement
{
    Q_OBJECT
    Q_PROPERTY(QString data READ data WRITE setData)

public:
    explicit CDropDownList(QQuickItem* parent = nullptr);

    // The file the entries are read from, the compiled-in list unless set;
    // an empty path restores it. Read by each list when it is built.
    static void setCountryListFile(const QString& path);

    // The current entry's value: a country code, or "" for "Don't Show".
    QString data() const;
    // Makes current the last entry with this value; none leaves it as it is.
    void setData(const QString& data);

    Q_INVOKABLE void addData(const QString& text, const QVariant& value);

signals:
    void textChanged();

private:
    void readCountries();
};

#endif

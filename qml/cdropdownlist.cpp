#include "cdropdownlist.h"

#include "ccomboentries.h"
#include "commonresources.h"

#include <QDebug>
#include <QFile>

namespace {

QString& countryListFile()
{
    static QString path;
    return path;
}

} // namespace

CDropDownList::CDropDownList(QQuickItem* parent)
    : CComboElement(QStringLiteral("CountryView.qml"), parent)
{
    entries()->addEntry(tr("Don't Show"), QString());
    readCountries();
}

void CDropDownList::setCountryListFile(const QString& path)
{
    countryListFile() = path;
}

QString CDropDownList::data() const
{
    return currentValue();
}

void CDropDownList::setData(const QString& data)
{
    selectValue(data);
}

void CDropDownList::addData(const QString& text, const QVariant& value)
{
    entries()->addEntry(text, value);
}

// Lines of "code;name", each ended by CR LF; empty parts are dropped, and a
// line that leaves fewer than two parts adds nothing.
void CDropDownList::readCountries()
{
    ensureCommonResources();
    const QString path = countryListFile().isEmpty() ? QStringLiteral(":/texts/Resources/countrycodes.csv")
                                                     : countryListFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "CDropDownList: no country list at" << path;
        return;
    }
    for (;;) {
        QByteArray line = file.readLine();
        if (line.isEmpty())
            break;
        // The line end is no part of the name: "XK;" alone names nothing.
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        const QStringList parts = QString::fromUtf8(line).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (parts.size() < 2) {
            qDebug() << "CDropDownList: a country line without code and name is skipped:" << line;
            continue;
        }
        const QString flag = QStringLiteral(":/Flags/Resources/") + parts.at(0) + QStringLiteral(".png");
        entries()->addEntry(parts.at(1).trimmed(), parts.at(0), QFile::exists(flag) ? flag : QString());
    }
}

/*
 * Decides whether a user name from outside is acceptable under the rules in the header, and logs a
 * rejected one, cut to MaxBytes UTF-16 units, at debug level.
 */
#include "usernames.h"

#include <QDebug>

namespace UserNames {

bool isUsable(const QString& name)
{
    // The ".." test is a substring test, so "a..b" is refused as well. The byte limit counts the
    // UTF-8 form, not characters.
    bool usable = !name.trimmed().isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1String(".."))
        && name.isValidUtf16() && name.toUtf8().size() <= MaxBytes;
    for (int i = 0; usable && i < name.size(); ++i) {
        const QChar c = name.at(i);
        usable = c != QLatin1Char('/') && c != QLatin1Char('\\') && c != QLatin1Char(',')
            && c.category() != QChar::Other_Control;
    }
    if (!usable)
        qDebug() << "not a usable user name:" << name.left(MaxBytes);
    return usable;
}

} // namespace UserNames

#ifndef TEXTKEYS_H
#define TEXTKEYS_H

#include <QByteArray>
#include <QString>

// Keys of records and trees in their text forms. A key may hold a lone UTF-16
// surrogate, which UTF-8 cannot carry: QString::toUtf8() turns it into "?",
// so a key would change and two keys could merge. Such a surrogate is written
// as its own three-byte sequence (ED A0 80 to ED BF BF, as WTF-8 does), which
// valid UTF-8 never contains; every other key is plain UTF-8, as before.
namespace TextKeys {

QByteArray encode(const QString& key);
// Reads NULs and the three-byte surrogates back; other bytes as UTF-8.
QString decode(const QByteArray& bytes);

} // namespace TextKeys

#endif

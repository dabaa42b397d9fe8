/*
 * Converts keys between QString and bytes, writing each unpaired UTF-16 surrogate as its own
 * three-byte sequence and reading such sequences back, so a key survives the round trip unchanged;
 * everything else goes through Qt's UTF-8 codec.
 */
#include "textkeys.h"

#include <QStringView>

namespace {

bool isLoneSurrogate(const QString& text, int i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

QString utf8(const char* bytes, int size)
{
    // Not fromUtf8(QByteArray): it would stop at a NUL inside the key.
    return QString::fromUtf8(bytes, size);
}

} // namespace

namespace TextKeys {

QByteArray encode(const QString& key)
{
    QByteArray out;
    int start = 0;
    for (int i = 0; i < key.size(); ++i) {
        if (!isLoneSurrogate(key, i))
            continue;
        // Flushes the plain run before the lone unit through the ordinary codec.
        out += QStringView(key).mid(start, i - start).toUtf8();
        const ushort unit = key.at(i).unicode();
        // Example: a lone U+D800 becomes ED A0 80, with the top four bits in the lead byte and
        // then two six-bit groups.
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
        start = i + 1;
    }
    // With no lone surrogate found, the whole key is converted in one call.
    if (start == 0)
        return key.toUtf8();
    out += QStringView(key).mid(start).toUtf8();
    return out;
}

QString decode(const QByteArray& bytes)
{
    QString out;
    int start = 0;
    const auto byte = [&bytes](int i) { return static_cast<uchar>(bytes.at(i)); };
    for (int i = 0; i + 2 < bytes.size(); ++i) {
        if (byte(i) != 0xED || (byte(i + 1) & 0xE0) != 0xA0 || (byte(i + 2) & 0xC0) != 0x80)
            continue;
        out += utf8(bytes.constData() + start, i - start);
        // Rebuilds the unit: the lead byte ED gives the top four bits 0xD, and the next two bytes
        // give six bits each.
        out += QChar(static_cast<ushort>(0xD000 | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F)));
        i += 2;
        start = i + 1;
    }
    if (start == 0)
        return utf8(bytes.constData(), bytes.size());
    out += utf8(bytes.constData() + start, bytes.size() - start);
    return out;
}

} // namespace TextKeys

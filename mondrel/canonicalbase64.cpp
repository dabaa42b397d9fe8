/*
 * Decodes Base64 strictly. A 256-entry table built at compile time maps the 64 alphabet characters
 * to their values and every other byte, '=' included, to 0xff. One test of bit 0x80 on the OR of a
 * group's values therefore rejects any foreign character. Whole groups are decoded first; a padded
 * last group is then checked for zero spare bits.
 */
#include "canonicalbase64.h"

#include <array>

namespace {

constexpr quint8 NotInAlphabet = 0xff;

constexpr std::array<quint8, 256> decodingTable()
{
    std::array<quint8, 256> table{};
    for (auto& entry : table)
        entry = NotInAlphabet;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<quint8>(alphabet[i])] = static_cast<quint8>(i);
    return table;
}

constexpr std::array<quint8, 256> Sextets = decodingTable();

} // namespace

bool CanonicalBase64::decode(const QByteArray& text, QByteArray* out)
{
    out->clear();
    const int size = text.size();
    if (size % 4 != 0)
        return false;
    if (size == 0)
        return true;
    const auto* in = reinterpret_cast<const quint8*>(text.constData());
    // Example: "QQ==" has padding 2; an '=' anywhere but the last two places fails the table test
    // instead.
    const int padding = in[size - 1] != '=' ? 0 : in[size - 2] != '=' ? 1 : 2;
    // Three bytes per group, less one for each '='; "QQ==" gives 3 - 2 = 1 byte.
    QByteArray bytes(size / 4 * 3 - padding, Qt::Uninitialized);
    auto* to = reinterpret_cast<quint8*>(bytes.data());

    // Every whole group but a padded last one; a character outside the
    // alphabet sets the high bit in the or of the four.
    const int whole = padding == 0 ? size : size - 4;
    for (int i = 0; i < whole; i += 4) {
        const quint8 a = Sextets[in[i]];
        const quint8 b = Sextets[in[i + 1]];
        const quint8 c = Sextets[in[i + 2]];
        const quint8 d = Sextets[in[i + 3]];
        if ((a | b | c | d) & 0x80)
            return false;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | d;
        *to++ = quint8(group >> 16);
        *to++ = quint8(group >> 8);
        *to++ = quint8(group);
    }
    if (padding > 0) {
        const quint8 a = Sextets[in[size - 4]];
        const quint8 b = Sextets[in[size - 3]];
        const quint8 c = padding == 1 ? Sextets[in[size - 2]] : 0;
        if ((a | b | c) & 0x80)
            return false;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        // The bits beyond the last whole byte are zero where toBase64 wrote them.
        if ((padding == 1 ? (group & 0xff) : (group & 0xffff)) != 0)
            return false;
        *to++ = quint8(group >> 16);
        if (padding == 1)
            *to++ = quint8(group >> 8);
    }
    *out = bytes;
    return true;
}

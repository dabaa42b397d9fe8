/*
 * Seals an account's bytes into a text made of a header line and wrapped Base64, and opens such a
 * text again with a password. PBKDF2 turns the password and salt into one 64-byte key: the first
 * half drives AES-256-CBC and the second half HMAC-SHA256. sealText encrypts the data, streams
 * iterations, salt, IV and ciphertext, appends the MAC, then wraps the Base64. unseal runs the
 * same steps in reverse; it makes every cheap format and range check before the slow key
 * derivation, and compares the MAC before decrypting anything. An AccountSeal keeps the derived
 * key, salt and iteration count, so later saves need no password.
 */
#include "accountseal.h"

#include "boundedreader.h"
#include "canonicalbase64.h"
#include "vcryptography.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QtCrypto>

#include <cstring>

namespace {

// Compared against the trimmed first line and fed into every MAC, so the format the text claims is
// authenticated together with the rest.
const char TextHeader[] = "ombrix-account 1";
// A hostile text must not make us spin for minutes.
constexpr quint32 MinIterations = 1000;
constexpr quint32 MaxIterations = 1000000;
// The salt length make writes; unseal accepts any salt from 8 bytes up to four times this.
constexpr int SaltSize = 16;
constexpr int IvSize = 16;
// Half of the PBKDF2 output: deriveSealKey asks for 64 bytes, which runCipher and macOf split with
// left and mid.
constexpr int KeyPartSize = 32;
constexpr int MacSize = 32;
constexpr int Base64LineLength = 76;
// QCA copies what a cipher is given into secure memory: an account's data is
// fed in slices of this size rather than as megabytes at once.
constexpr int CipherSlice = 64 * 1024;

// Returns the 64-byte key, or an empty array when QCA produces any other length; callers treat
// empty as failure.
QByteArray deriveSealKey(const QString& password, const QByteArray& salt, int iterations)
{
    QCA::PBKDF2 kdf(QStringLiteral("sha1"));
    const QCA::SymmetricKey key = kdf.makeKey(QCA::SecureArray(password.toUtf8()), QCA::InitializationVector(salt),
                                              2 * KeyPartSize, iterations);
    const QByteArray bytes = key.toByteArray();
    return bytes.size() == 2 * KeyPartSize ? bytes : QByteArray();
}

// The MAC over the header and then data, fed in turn rather than joined: an
// account's data runs to megabytes.
QByteArray macOf(const QByteArray& sealKey, const QByteArray& data)
{
    // Keys the MAC with the second 32 bytes, so encryption and authentication never share key
    // bytes.
    QCA::MessageAuthenticationCode mac(QStringLiteral("hmac(sha256)"), QCA::SymmetricKey(sealKey.mid(KeyPartSize)));
    mac.update(QByteArray::fromRawData(TextHeader, int(sizeof(TextHeader)) - 1));
    mac.update(data);
    return mac.final().toByteArray();
}

// Encrypts or decrypts in CipherSlice chunks. *ok turns false at the first failing step, including
// the final block, whose padding a wrong key or damaged ciphertext breaks; the result is then
// empty. Example: 150000 bytes run as slices of 65536, 65536 and 18928.
QByteArray runCipher(const QByteArray& sealKey, const QByteArray& iv, const QByteArray& data, QCA::Direction direction,
                     bool* ok)
{
    QCA::Cipher cipher(QStringLiteral("aes256"), QCA::Cipher::CBC, QCA::Cipher::PKCS7, direction,
                       QCA::SymmetricKey(sealKey.left(KeyPartSize)), QCA::InitializationVector(iv));
    QByteArray out;
    out.reserve(data.size() + IvSize); // the IV is one block: padding adds one at most
    *ok = true;
    for (int at = 0; at < data.size() && *ok; at += CipherSlice) {
        const int size = qMin(CipherSlice, data.size() - at);
        out += cipher.update(QByteArray::fromRawData(data.constData() + at, size)).toByteArray();
        *ok = cipher.ok();
    }
    if (*ok) {
        out += cipher.final().toByteArray();
        *ok = cipher.ok();
    }
    return *ok ? out : QByteArray();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // A size mismatch returns at once, which reveals only the length; inputs of equal size are
    // always compared in full.
    if (a.size() != b.size())
        return false;
    // No early exit: the time taken must not tell how much of a MAC was right.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// Returns empty after a debug line on any failure, so the caller never saves a partial text.
QString sealText(const QByteArray& content, const QByteArray& sealKey, const QByteArray& salt, int iterations)
{
    const QByteArray iv = VCryptography::GenerateRandom(IvSize);
    if (iv.size() != IvSize) {
        qDebug() << "OmbrixAccount: no random IV, account not saved";
        return QString();
    }
    bool ok = false;
    const QByteArray ciphertext = runCipher(sealKey, iv, content, QCA::Encode, &ok);
    if (!ok) {
        qDebug() << "OmbrixAccount: encryption failed, account not saved";
        return QString();
    }
    QByteArray blob;
    {
        QDataStream s(&blob, QIODevice::WriteOnly);
        // Fixes the stream layout that BoundedReader expects on the opening side.
        s.setVersion(QDataStream::Qt_4_6);
        // Each QByteArray is written as a 32-bit big-endian length followed by its bytes.
        s << static_cast<quint32>(iterations) << salt << iv << ciphertext;
    }
    const QByteArray mac = macOf(sealKey, blob);
    if (mac.size() != MacSize) {
        qDebug() << "OmbrixAccount: authentication failed, account not saved";
        return QString();
    }
    // The MAC is appended raw after the stream, outside QDataStream's framing; unseal splits it
    // off as the last 32 bytes.
    blob += mac;

    const QByteArray body = blob.toBase64();
    QByteArray text(TextHeader);
    // Reserves room for the header, every Base64 character, one newline per line and two spare
    // bytes. Example: 200 Base64 characters wrap as lines of 76, 76 and 48, each followed by a
    // newline.
    text.reserve(text.size() + body.size() + body.size() / Base64LineLength + 2);
    text += '\n';
    for (int i = 0; i < body.size(); i += Base64LineLength) {
        text += body.mid(i, Base64LineLength);
        text += '\n';
    }
    if (text.size() > AccountSeal::MaxTextSize) {
        // Better no text than one that openAccount would refuse.
        qDebug() << "OmbrixAccount: account text of" << text.size() << "bytes exceeds the limit, not saved";
        return QString();
    }
    // Header and Base64 are pure ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(text);
}

// What QByteArray::trimmed() takes off a line's ends.
bool isBlank(QChar c)
{
    // Covers space, tab, line feed, vertical tab, form feed and carriage return, so CRLF line ends
    // are stripped as well.
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

// The line [*first, *last) without the blanks at its ends.
void trimLine(const QChar** first, const QChar** last)
{
    // Requires *first <= *last on entry; the trimmed range may end up empty.
    while (*first < *last && isBlank(**first))
        ++*first;
    while (*last > *first && isBlank((*last)[-1]))
        --*last;
}

// The lines after the header at firstBreak, each trimmed, joined as Latin-1.
// Read from the text as it stands: no Latin-1 copy of the whole text, no list
// of copied lines.
QByteArray base64Lines(const QString& text, int firstBreak)
{
    const QChar* const chars = text.constData();
    // Each kept character becomes one byte, so text.size() bounds the output and the resize at the
    // end trims it. With no line break after the header (firstBreak is -1) the loop never runs and
    // the body is empty.
    QByteArray body(text.size(), Qt::Uninitialized);
    char* to = body.data();
    for (int line = firstBreak + 1; firstBreak >= 0;) {
        const int lineEnd = text.indexOf(QLatin1Char('\n'), line);
        const QChar* first = chars + line;
        const QChar* last = chars + (lineEnd < 0 ? text.size() : lineEnd);
        trimLine(&first, &last);
        for (; first < last; ++first)
            *to++ = char(first->unicode());
        if (lineEnd < 0)
            break;
        line = lineEnd + 1;
    }
    body.resize(int(to - body.constData()));
    return body;
}

// What unseal hands back, so that open can rebuild the seal the text was made with.
struct Opened
{
    QByteArray content;
    QByteArray sealKey;
    QByteArray salt;
    int iterations = 0;
};

// Returns false with a debug reason on any refusal; *out is written only on success.
bool unseal(const QString& text, const QString& password, Opened* out)
{
    auto refuse = [](const QString& why) {
        qDebug().noquote() << "OmbrixAccount: cannot open account:" << why;
        return false;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("empty text"));
    if (text.size() > AccountSeal::MaxTextSize)
        return refuse(QStringLiteral("text of %1 characters exceeds the limit").arg(text.size()));
    if (password.isEmpty())
        return refuse(QStringLiteral("no password"));
    // Restricts the text to ASCII, which base64Lines relies on to copy each character as one byte.
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return refuse(QStringLiteral("text is not ASCII"));
    }
    const QChar* const chars = text.constData();
    const int firstBreak = text.indexOf(QLatin1Char('\n'));
    const QChar* headerFirst = chars;
    const QChar* headerLast = chars + (firstBreak < 0 ? text.size() : firstBreak);
    trimLine(&headerFirst, &headerLast);
    // Blanks around the header are allowed; any other difference on that line is refused.
    if (QStringView(headerFirst, headerLast) != QLatin1String(TextHeader))
        return refuse(QStringLiteral("not an account text"));

    // Requiring the canonical encoding also catches changes to Base64's
    // unused padding bits, which a lenient decoder would ignore.
    // The lines' megabytes go as soon as they are decoded.
    QByteArray blob;
    if (!CanonicalBase64::decode(base64Lines(text, firstBreak), &blob))
        return refuse(QStringLiteral("damaged Base64"));
    // At least one byte must precede the 32-byte MAC.
    if (blob.size() <= MacSize)
        return refuse(QStringLiteral("truncated text"));

    // A view of blob, which outlives it here: no copy of the megabytes.
    const QByteArray authenticated = QByteArray::fromRawData(blob.constData(), blob.size() - MacSize);
    // Reads the fields in the order sealText streamed them. After any failure the later reads
    // return empty and ok() stays false, so one check covers all of them.
    BoundedReader r(authenticated);
    const quint32 iterations = r.readU32();
    // Reads salts of up to 64 bytes; the parameter check below requires at least 8.
    const QByteArray salt = r.readBytes(SaltSize * 4);
    const QByteArray iv = r.readBytes(IvSize);
    // Takes whatever length the stream states, bounded only by the bytes left; atEnd then catches
    // any bytes after it.
    const QByteArray ciphertext = r.readBytesView(authenticated.size());
    if (!r.ok())
        return refuse(QStringLiteral("damaged seal: ") + r.error());
    if (!r.atEnd())
        return refuse(QStringLiteral("damaged seal: trailing bytes"));
    // Checked before deriving the key, so a stated count cannot push PBKDF2's cost beyond
    // MaxIterations.
    if (iterations < MinIterations || iterations > MaxIterations)
        return refuse(QStringLiteral("implausible iteration count %1").arg(iterations));
    // AES-CBC with PKCS7 padding always yields a non-empty multiple of 16 bytes.
    if (salt.size() < 8 || iv.size() != IvSize || ciphertext.isEmpty() || ciphertext.size() % 16 != 0)
        return refuse(QStringLiteral("damaged seal parameters"));

    if (!AccountSeal::isAvailable())
        return refuse(QStringLiteral("QCA offers no PBKDF2, AES-256 or HMAC-SHA256"));
    const QByteArray sealKey = deriveSealKey(password, salt, static_cast<int>(iterations));
    if (sealKey.isEmpty())
        return refuse(QStringLiteral("key derivation failed"));
    // The MAC covers the whole stream including the ciphertext, so a wrong password and a changed
    // byte are refused alike, and nothing unauthenticated is decrypted.
    if (!sameBytes(macOf(sealKey, authenticated), blob.right(MacSize)))
        return refuse(QStringLiteral("wrong password or damaged text"));
    bool ok = false;
    const QByteArray content = runCipher(sealKey, iv, ciphertext, QCA::Decode, &ok);
    if (!ok)
        return refuse(QStringLiteral("decryption failed"));

    out->content = content;
    out->sealKey = sealKey;
    out->salt = salt;
    // Keeps the count from the text rather than Iterations, so resealing keeps the same cost; for
    // example, a text made with 50000 iterations is saved again with 50000.
    out->iterations = static_cast<int>(iterations);
    return true;
}

} // namespace

bool AccountSeal::isAvailable()
{
    // One QCA query covering all three algorithms the seal uses.
    return QCA::isSupported("pbkdf2(sha1),aes256-cbc-pkcs7,hmac(sha256)");
}

// Returns a null seal when the password is empty, QCA lacks the algorithms, or random salt or key
// derivation fails.
AccountSeal AccountSeal::make(const QString& password)
{
    AccountSeal made;
    if (password.isEmpty() || !isAvailable())
        return made;
    const QByteArray salt = VCryptography::GenerateRandom(SaltSize);
    if (salt.size() != SaltSize)
        return made;
    // Costs Iterations rounds of PBKDF2.
    made.m_key = deriveSealKey(password, salt, Iterations);
    if (made.m_key.isEmpty())
        return AccountSeal();
    made.m_salt = salt;
    made.m_iterations = Iterations;
    return made;
}

// On failure *content and *seal are left as they were.
bool AccountSeal::open(const QString& text, const QString& password, QByteArray* content, AccountSeal* seal)
{
    Opened opened;
    if (!unseal(text, password, &opened))
        return false;
    *content = opened.content;
    seal->m_key = opened.sealKey;
    seal->m_salt = opened.salt;
    seal->m_iterations = opened.iterations;
    return true;
}

// Each call draws a new IV but reuses the key and salt, which is why no password is needed.
QString AccountSeal::seal(const QByteArray& content) const
{
    // A default-constructed or failed seal yields empty text.
    if (isNull())
        return QString();
    if (!isAvailable()) {
        qDebug() << "OmbrixAccount: QCA offers no AES-256 or HMAC-SHA256, account not saved";
        return QString();
    }
    return sealText(content, m_key, m_salt, m_iterations);
}

/*
 * Checks AccountSeal and CanonicalBase64 against a reference built here from QCA. keyFor derives a
 * 64-byte key with PBKDF2-SHA1; its first 32 bytes key AES-256-CBC with PKCS7 padding, and its
 * last 32 key an HMAC-SHA256 over the header and the serialized blob. sealedInOneGo and
 * openedInOneGo apply that layout with one cipher call each, and texts must cross both ways
 * between them and AccountSeal. Other tests cover the text's line shape, blanks added around
 * lines, and refusal of any non-canonical Base64. The QCA::Initializer member keeps QCA set up for
 * the whole run.
 */
#include "accountseal.h"
#include "canonicalbase64.h"

#include <QDataStream>
#include <QIODevice>
#include <QtCrypto>
#include <QtTest>

namespace {

// sizeof counts the closing NUL: 16 characters plus 1 gives 17, which in openedInOneGo skips the
// header and its newline together.
const char Header[] = "ombrix-account 1";

// The documented layout, ciphered in one call each way: what a text sealed
// or opened in slices must agree with.
QByteArray keyFor(const QString& password, const QByteArray& salt, int iterations)
{
    // 64 bytes of output: left(32) keys the cipher and mid(32) keys the MAC.
    QCA::PBKDF2 kdf(QStringLiteral("sha1"));
    return kdf.makeKey(QCA::SecureArray(password.toUtf8()), QCA::InitializationVector(salt), 64, iterations)
        .toByteArray();
}

QByteArray inOneGo(QCA::Direction direction, const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    // Any failure, such as padding that does not check out when decoding, gives an empty array
    // instead of partial output.
    QCA::Cipher cipher(QStringLiteral("aes256"), QCA::Cipher::CBC, QCA::Cipher::PKCS7, direction,
                       QCA::SymmetricKey(key.left(32)), QCA::InitializationVector(iv));
    QByteArray out = cipher.update(data).toByteArray();
    out += cipher.final().toByteArray();
    return cipher.ok() ? out : QByteArray();
}

QString sealedInOneGo(const QByteArray& content, const QString& password)
{
    // A fixed salt, IV and count keep the reference repeatable. QDataStream's Qt 4.6 format writes
    // the count as 4 bytes and puts a 32-bit length before each byte array. The MAC is appended
    // raw, and the Base64 is one unwrapped line.
    const int iterations = 1000;
    const QByteArray salt(16, 's');
    const QByteArray iv(16, 'i');
    const QByteArray key = keyFor(password, salt, iterations);
    QByteArray blob;
    QDataStream s(&blob, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_6);
    s << quint32(iterations) << salt << iv << inOneGo(QCA::Encode, key, iv, content);
    QCA::MessageAuthenticationCode mac(QStringLiteral("hmac(sha256)"), QCA::SymmetricKey(key.mid(32)));
    mac.update(QByteArray(Header) + blob);
    blob += mac.final().toByteArray();
    return QString::fromLatin1(QByteArray(Header) + '\n' + blob.toBase64() + '\n');
}

QByteArray openedInOneGo(const QString& text, const QString& password)
{
    // fromBase64 in its default mode skips the trailing newline. chop(32) drops the HMAC-SHA256
    // without checking it; only the decrypted bytes are compared.
    QByteArray blob = QByteArray::fromBase64(text.toLatin1().mid(int(sizeof(Header))));
    blob.chop(32);
    QDataStream s(blob);
    s.setVersion(QDataStream::Qt_4_6);
    quint32 iterations = 0;
    QByteArray salt, iv, ciphertext;
    s >> iterations >> salt >> iv >> ciphertext;
    return inOneGo(QCA::Decode, keyFor(password, salt, int(iterations)), iv, ciphertext);
}

} // namespace

// The sealed text on its own, apart from any account's content.
class TestAccountSeal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sealedTextOpensWithItsPasswordOnly();
    void openedSealSealsAgainWithoutThePassword();
    void textIsAsciiLinesUnderTheHeader();
    void blanksAtLineEndsAreIgnoredOthersRefused_data();
    void blanksAtLineEndsAreIgnoredOthersRefused();
    void nullSealSealsNothing();
    void base64DecodesAsQtInCanonicalFormOnly_data();
    void base64DecodesAsQtInCanonicalFormOnly();
    void largeContentCipheredAsInOneGo_data();
    void largeContentCipheredAsInOneGo();

private:
    QCA::Initializer m_qca;
    // 18 bytes with a NUL inside, repeated 40 times to give 720, so the content cannot pass as a C
    // string.
    const QByteArray m_content = QByteArray("any bytes \0 at all", 18).repeated(40);
};

void TestAccountSeal::initTestCase()
{
    // Every later test relies on the QCA backend offering these algorithms.
    QVERIFY(AccountSeal::isAvailable());
}

void TestAccountSeal::sealedTextOpensWithItsPasswordOnly()
{
    const AccountSeal seal = AccountSeal::make(QStringLiteral("secret"));
    QVERIFY(!seal.isNull());
    const QString text = seal.seal(m_content);
    QVERIFY(!text.isEmpty());

    QByteArray content;
    AccountSeal opened;
    QVERIFY(AccountSeal::open(text, QStringLiteral("secret"), &content, &opened));
    QCOMPARE(content, m_content);
    QVERIFY(!opened.isNull());

    QByteArray none;
    AccountSeal notOpened;
    // A password differing only in case must fail, leaving the content empty and the seal null.
    QVERIFY(!AccountSeal::open(text, QStringLiteral("Secret"), &none, &notOpened));
    QVERIFY(none.isEmpty());
    QVERIFY(notOpened.isNull());
}

void TestAccountSeal::openedSealSealsAgainWithoutThePassword()
{
    const QString first = AccountSeal::make(QStringLiteral("secret")).seal(m_content);
    QByteArray content;
    AccountSeal opened;
    QVERIFY(AccountSeal::open(first, QStringLiteral("secret"), &content, &opened));

    // A fresh IV each time: the same content never gives the same text.
    const QByteArray changed = content + "more";
    // The seal filled in by open seals again without being given the password, and its text still
    // opens with "secret".
    const QString second = opened.seal(changed);
    QVERIFY(!second.isEmpty());
    QVERIFY(second != opened.seal(changed));
    QByteArray reopened;
    AccountSeal again;
    QVERIFY(AccountSeal::open(second, QStringLiteral("secret"), &reopened, &again));
    QCOMPARE(reopened, changed);
}

void TestAccountSeal::textIsAsciiLinesUnderTheHeader()
{
    const QString text = AccountSeal::make(QStringLiteral("secret")).seal(m_content);
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // trimmed() removes the final newline so the last element is a body line: each body line
    // before it must be exactly 76 characters and the last at most 76.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("ombrix-account 1"));
    QByteArray body;
    for (int i = 1; i < lines.size(); ++i) {
        QVERIFY(lines.at(i).size() <= 76);
        QVERIFY(i == lines.size() - 1 || lines.at(i).size() == 76);
        body += lines.at(i).toLatin1();
    }
    // The blob starts with the iteration count the seal was made with.
    QDataStream s(QByteArray::fromBase64(body));
    s.setVersion(QDataStream::Qt_4_6);
    quint32 iterations = 0;
    s >> iterations;
    QCOMPARE(int(iterations), AccountSeal::Iterations);
}

void TestAccountSeal::blanksAtLineEndsAreIgnoredOthersRefused_data()
{
    QTest::addColumn<QString>("lineStart");
    QTest::addColumn<QString>("lineEnd");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("opens");
    // Columns: text added before and after each body line, whether a space goes inside a line, and
    // whether open must succeed.
    QTest::newRow("as sealed") << QString() << QString() << false << true;
    QTest::newRow("CR LF") << QString() << QStringLiteral("\r") << false << true;
    QTest::newRow("indented, tabs after") << QStringLiteral("  ") << QStringLiteral("\t \r") << false << true;
    QTest::newRow("form feed, vertical tab") << QStringLiteral("\f") << QStringLiteral("\v") << false << true;
    QTest::newRow("a blank inside a line") << QString() << QString() << true << false;
}

// A text passed through editors or mail may gain blanks at its lines' ends;
// anything else in the Base64 makes it a damaged text.
void TestAccountSeal::blanksAtLineEndsAreIgnoredOthersRefused()
{
    QFETCH(QString, lineStart);
    QFETCH(QString, lineEnd);
    QFETCH(bool, inside);
    QFETCH(bool, opens);
    const QString sealed = AccountSeal::make(QStringLiteral("secret")).seal(m_content);
    // The final newline leaves an empty last element; it too gains lineStart and lineEnd, so each
    // row also adds a line of blanks at the end.
    QStringList lines = sealed.split(QLatin1Char('\n'));
    // Starts at 1 so the header line is left as it is.
    for (int i = 1; i < lines.size(); ++i)
        lines[i] = lineStart + lines.at(i) + lineEnd;
    if (inside)
        lines[2].insert(10, QLatin1Char(' '));
    const QString text = lines.join(QLatin1Char('\n'));

    QByteArray content;
    AccountSeal opened;
    QCOMPARE(AccountSeal::open(text, QStringLiteral("secret"), &content, &opened), opens);
    // A refused text must leave the content empty, not partly filled.
    QCOMPARE(content, opens ? m_content : QByteArray());
}

void TestAccountSeal::nullSealSealsNothing()
{
    QVERIFY(AccountSeal::make(QString()).isNull());
    QVERIFY(AccountSeal().seal(m_content).isEmpty());
}

void TestAccountSeal::base64DecodesAsQtInCanonicalFormOnly_data()
{
    QTest::addColumn<QByteArray>("text");
    // Every length of the last group, each as written and changed in the ways
    // a damaged or foreign text differs from it.
    const QByteArray bytes("\x00\xff\x10\x7f\x80\xfb", 6);
    for (int length = 0; length <= bytes.size(); ++length) {
        const QByteArray written = bytes.left(length).toBase64();
        const QByteArray name = QByteArray::number(length) + " bytes, ";
        QTest::newRow(name + "as written") << written;
        QTest::newRow(name + "a character more") << written + 'A';
        QTest::newRow(name + "a group more") << written + "QUJD";
        QTest::newRow(name + "padding group more") << written + "====";
        QTest::newRow(name + "URL alphabet") << QByteArray(written).replace('/', '_').replace('+', '-');
        // The rows below change characters of the text, so they need a non-empty one.
        if (written.isEmpty())
            continue;
        QTest::newRow(name + "last character lost") << written.left(written.size() - 1);
        QTest::newRow(name + "character outside the alphabet") << QByteArray(written).replace(1, 1, "*");
        QTest::newRow(name + "non-ASCII byte") << QByteArray(written).replace(0, 1, "\xc3");
        QTest::newRow(name + "padding in front") << QByteArray(written).replace(0, 1, "=");
        QTest::newRow(name + "blank inside") << QByteArray(written).insert(2, ' ');
        QTest::newRow(name + "padding dropped") << QByteArray(written).replace("=", "");
        // Finds the last character before any padding. When padding follows, part of that
        // character's bits fall outside the decoded bytes, so flipping its low bit can leave Qt's
        // result the same while the text is no longer the one Qt writes. 'A' becomes 'B' because
        // 'A' XOR 1 is '@', which is outside the alphabet.
        int last = written.size() - 1;
        while (written.at(last) == '=')
            --last;
        QByteArray lowBit = written;
        lowBit[last] = char(written.at(last) == 'A' ? 'B' : written.at(last) ^ 1);
        QTest::newRow(name + "last data character's low bit changed") << lowBit;
    }
}

// The decoder the seal uses gives what Qt's decoder gives for a text that
// Qt's encoder would write, and refuses every other text.
void TestAccountSeal::base64DecodesAsQtInCanonicalFormOnly()
{
    QFETCH(QByteArray, text);
    const auto qt = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Canonical means Qt decodes it with errors aborting and encoding the result gives back
    // exactly the same bytes; for example, dropped padding fails this.
    const bool canonical = qt && qt.decoded.toBase64() == text;
    // Filled beforehand so the comparison shows decode clears it when it refuses a text.
    QByteArray decoded("left over");
    QCOMPARE(CanonicalBase64::decode(text, &decoded), canonical);
    QCOMPARE(decoded, canonical ? qt.decoded : QByteArray());
}

void TestAccountSeal::largeContentCipheredAsInOneGo_data()
{
    QTest::addColumn<int>("size");
    // Sizes just under, at and over 64 KiB, one near 3 MB, and a single byte.
    QTest::newRow("one byte") << 1;
    QTest::newRow("64 KiB less a byte") << 64 * 1024 - 1;
    QTest::newRow("64 KiB") << 64 * 1024;
    QTest::newRow("64 KiB and a byte") << 64 * 1024 + 1;
    QTest::newRow("about 3 MB") << 3 * 1000 * 1000 + 5;
}

// However the seal feeds its cipher, a text it seals opens as one ciphered in
// a single call, and the other way round.
void TestAccountSeal::largeContentCipheredAsInOneGo()
{
    QFETCH(int, size);
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char(i * 131 + i / 251);
    const QString password = QStringLiteral("secret");

    const QString sealed = AccountSeal::make(password).seal(content);
    QVERIFY(!sealed.isEmpty());
    // AccountSeal's text must open with the one-call reference; below, the reference's text must
    // open with AccountSeal.
    QCOMPARE(openedInOneGo(sealed, password), content);

    QByteArray opened;
    AccountSeal seal;
    QVERIFY(AccountSeal::open(sealedInOneGo(content, password), password, &opened, &seal));
    QCOMPARE(opened, content);
}

QTEST_MAIN(TestAccountSeal)
#include "tst_accountseal.moc"

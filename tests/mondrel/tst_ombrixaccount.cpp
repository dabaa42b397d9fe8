/*
 * Checks OmbrixAccount's save and open cycle with QtTest: a filled account is saved as a header
 * line followed by password-protected Base64 text, opened again, and compared field by field. The
 * helpers in the anonymous namespace rebuild the sealed layout: a PBKDF2-SHA1 key, AES-256-CBC,
 * and HMAC-SHA256 over the header plus the blob. This lets chosen content bytes be sealed validly,
 * so the content parser can be tested apart from the seal. initTestCase saves one filled account
 * into m_savedText, and later tests and data functions reuse it. Every refused open is judged with
 * leftovers(), which must return an empty string. Further tests cover group and follow rules,
 * privacy switches, password-value derivation, and threads writing while another saves.
 */
#include "accountseal.h"
#include "ombrixaccount.h"
#include "vcryptography.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QSemaphore>
#include <QSharedPointer>
#include <QThread>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

// The non-ASCII characters make the password's UTF-8 encoding matter. fill() sets this password,
// and nearly every open in the tests uses it.
const QString Password = QStringLiteral("s3cret \u00fc\u20ac");
// This is the first line of every saved text. The same bytes are also placed before the blob in
// the HMAC input, so the MAC covers the header.
const char Header[] = "ombrix-account 1";

// The saved text's documented layout, rebuilt here so that the content
// parser can be fed hostile bytes behind a valid seal.
QByteArray sealKeyFor(const QString& password, const QByteArray& salt, int iterations)
{
    // makeKey asks for 64 bytes from the password's UTF-8 bytes. sealForTest uses the first 32 as
    // the AES key, and hmac() uses the last 32 as the MAC key, so the two keys never share bytes.
    QCA::PBKDF2 kdf(QStringLiteral("sha1"));
    return kdf.makeKey(QCA::SecureArray(password.toUtf8()), QCA::InitializationVector(salt), 64, iterations)
        .toByteArray();
}

QByteArray hmac(const QByteArray& key, const QByteArray& data)
{
    // Only bytes 32 to 63 of the derived key go into the MAC. An HMAC-SHA256 result is a 32-byte
    // tag.
    QCA::MessageAuthenticationCode mac(QStringLiteral("hmac(sha256)"), QCA::SymmetricKey(key.mid(32)));
    mac.update(data);
    return mac.final().toByteArray();
}

// Builds a saved text around arbitrary content. The salt and IV are fixed, so the same content and
// password give the same text, unlike saveAccount.
QString sealForTest(const QByteArray& content, const QString& password)
{
    // The lowest iteration count the reader accepts keeps these tests quick.
    const int iterations = 1000;
    const QByteArray salt(16, 's');
    const QByteArray iv(16, 'i');
    const QByteArray key = sealKeyFor(password, salt, iterations);
    QCA::Cipher cipher(QStringLiteral("aes256"), QCA::Cipher::CBC, QCA::Cipher::PKCS7, QCA::Encode,
                       QCA::SymmetricKey(key.left(32)), QCA::InitializationVector(iv));
    // final() adds PKCS7 padding, so the ciphertext is a whole number of 16-byte blocks: 100
    // content bytes give 112, and 112 content bytes give 128.
    QByteArray ciphertext = cipher.update(content).toByteArray();
    ciphertext += cipher.final().toByteArray();
    QByteArray blob;
    QDataStream s(&blob, QIODevice::WriteOnly);
    // Pinning the stream version keeps the byte layout independent of the Qt version running the
    // test.
    s.setVersion(QDataStream::Qt_4_6);
    // The blob is the iteration count, then salt, IV and ciphertext, each written as a
    // length-prefixed byte array.
    s << quint32(iterations) << salt << iv << ciphertext;
    // The tag is appended raw, with no length prefix, after every serialized field it covers.
    blob += hmac(key, QByteArray(Header) + blob);
    // Base64 output is pure ASCII, so reading it as Latin-1 gives the same characters.
    return QString::fromLatin1(QByteArray(Header) + '\n' + blob.toBase64() + '\n');
}

// Produces the bytes QDataStream writes for a QString's characters: each UTF-16 unit high byte
// first, so 'A' (U+0041) becomes 0x00 then 0x41. This lets tests search decrypted content for a
// name.
QByteArray utf16be(const QString& s)
{
    QByteArray out;
    for (const QChar c : s) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out;
}

// "" when the account is empty, else what is left in it.
QString leftovers(const OmbrixAccount& a)
{
    // Collects a short label for each part of the account that still holds data. An account counts
    // as empty only when every check below finds nothing.
    QStringList found;
    if (!a.getUserName().isEmpty())
        found << "name";
    if (!a.getPrivateKey().isEmpty() || !a.getPublicKey().isEmpty())
        found << "keys";
    if (!a.getPasswordValue().isEmpty())
        found << "password value";
    if (a.getValues().size() != 0)
        found << "values";
    if (a.getStatus() != 0)
        found << "status";
    // A null tree is also reported, so a cleared account must hold empty trees, not null pointers.
    // A tree counts as non-empty if either count() or size() is nonzero.
    for (const auto& tree : {a.getSettings(), a.getContacts(), a.getVCard()}) {
        if (tree.isNull())
            found << "null tree";
        else if (tree->count() != 0 || tree->size() != 0)
            found << "tree content";
    }
    if (!a.getPeopleYouFollow().isEmpty())
        found << "followed";
    if (!a.getGroups().isEmpty())
        found << "groups";
    if (a.getAccountPrivacy(QStringLiteral("showStatus")))
        found << "privacy";
    // A fresh account with a name but no password saves to empty text (see newAccountIsEmpty). A
    // non-empty save therefore means a password is still set.
    if (!a.saveAccount().isEmpty())
        found << "still has a password";
    return found.join(QLatin1Char(','));
}

// Builds a contact node named by user, with a child "vcard" section. The child holds a binary
// avatar; the explicit length of 7 keeps the embedded zero byte that a C-string constructor would
// stop at.
VDataStructurePtr contact(const QString& user, const QString& fullName)
{
    VDataStructurePtr node = VDataStructure::create();
    node->sv(QStringLiteral("section"), user);
    node->sv(QStringLiteral("username"), user);
    node->sv(QStringLiteral("fullName"), fullName);
    VDataStructurePtr vcard = VDataStructure::create();
    vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"));
    vcard->SetValue(QStringLiteral("avatar"), QByteArray("\x89PNG\0\xff\x00", 7));
    node->AddStructure(vcard);
    return node;
}

// Fills every part that leftovers() inspects, using awkward data: non-ASCII names, binary values,
// a 3000-byte avatar, and follow and group lists in non-sorted order, so a round trip proves order
// is kept. It also sets a "tempPassword" value that must not reach the saved text.
void fill(OmbrixAccount& a)
{
    a.setUserName(QStringLiteral("Alice"));
    static const char privateKey[] = "private\0\xff key";
    // sizeof minus one drops only the terminating zero, so the key keeps its embedded zero and
    // 0xff byte: 13 bytes in all.
    a.setKeys(QByteArray(privateKey, sizeof privateKey - 1), QByteArray("public key"));
    a.setPassword(Password);
    a.setStatus(3);
    a.setValue(QStringLiteral("tempPassword"), QStringLiteral("hunter2-temp"));
    a.setSetting(QStringLiteral("settings/common/userStatus"), "2");
    a.setSetting(QStringLiteral("settings/common/userStatus/windowsstate"), QByteArray("\0\1\2\xff", 4));
    a.setSetting(QStringLiteral("servers/tcpport"), "1501");
    a.getContacts()->AddStructure(contact(QStringLiteral("Bob"), QStringLiteral("B\u00f6b \u00dcnicode")));
    a.getContacts()->AddStructure(contact(QStringLiteral("carol"), QStringLiteral("Carol")));
    a.getContacts()->setSetting(QStringLiteral("carol/activities/chess"), "1");
    a.getVCard()->sv(QStringLiteral("fullName"), QStringLiteral("Alice \u00c5"));
    a.getVCard()->SetValue(QStringLiteral("avatar"), QByteArray(3000, '\x7f'));
    a.followUser(QStringLiteral("zed"));
    a.followUser(QStringLiteral("Bob"));
    a.setAccountPrivacy(QStringLiteral("showStatus"), true);
    a.setAccountPrivacy(QStringLiteral("showVCard"), false);
    a.createGroup(QStringLiteral("Work"));
    a.createGroup(QStringLiteral("Friends"));
    a.addUserToGroup(QStringLiteral("carol"), QStringLiteral("Friends"));
    a.addUserToGroup(QStringLiteral("Bob"), QStringLiteral("Friends"));
}

// A valid text whose last Base64 character is changed only in the bits that
// padding leaves unused: a lenient decoder would read the same bytes.
QString paddingBitsChanged()
{
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int extra = 0; extra < 64; ++extra) {
        OmbrixAccount a;
        fill(a);
        a.setSetting(QStringLiteral("padding"), QByteArray(extra, 'p'));
        QString text = a.saveAccount();
        if (!text.endsWith(QLatin1String("=\n")))
            continue;
        // This is the index just before the final newline. The loop then steps back over the '='
        // characters to the last data character.
        int last = text.size() - 2;
        while (text.at(last) == QLatin1Char('='))
            --last;
        // XOR with 1 on the alphabet index changes only the lowest of the character's six bits,
        // which padding leaves unused. For example, 'Q' (index 16) becomes 'R' (index 17), and
        // both decode to the same bytes.
        text[last] = alphabet.at(alphabet.indexOf(text.at(last)) ^ 1);
        return text;
    }
    return QString();
}

// Renders the groups in getGroups order as "group:members" joined by ';'. After fill() this gives
// "Work:;Friends:carol,Bob".
QString groupsOf(const OmbrixAccount& a)
{
    QStringList out;
    for (const QString& g : a.getGroups())
        out << g + QLatin1Char(':') + a.getGroupUsers(g).join(QLatin1Char(','));
    return out.join(QLatin1Char(';'));
}

// A content stream as the account writes it, with one fault put in.
enum class Fault {
    // Each value selects one change that content() makes to an otherwise well-formed stream; None
    // changes nothing.
    None, BadMagic, TruncatedName, DamagedTree, HugeFollowCount, RepeatedFollow, EmptyFollow,
    DamagedPrivacy, HugeGroupCount, HugeMemberCount, RepeatedGroup, RepeatedMember, TrailingByte
};

// Writes the content fields in order: magic number, name, private key, public key, an empty byte
// array, the settings tree, two empty trees, the followed names, the privacy record, then groups
// with their members.
QByteArray content(Fault fault)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_6);
    s << quint32(fault == Fault::BadMagic ? 0x4F414332u : 0x4F414331u);
    if (fault == Fault::TruncatedName) {
        // The length prefix announces far more bytes than the three that follow, so the name
        // cannot be read in full.
        s << quint32(4000);
        return out + "abc";
    }
    VDataStructure tree;
    tree.setSetting(QStringLiteral("servers/tcpport"), "1501");
    QByteArray treeBytes = tree.SerializeStructureBinary();
    s << QStringLiteral("dave") << QByteArray("priv") << QByteArray("pub") << QByteArray();
    // The tree is written as a length-prefixed byte array. Dropping its last byte keeps the outer
    // stream aligned, so only the tree parser sees the damage.
    s << (fault == Fault::DamagedTree ? treeBytes.left(treeBytes.size() - 1) : treeBytes);
    s << VDataStructure().SerializeStructureBinary() << VDataStructure().SerializeStructureBinary();
    if (fault == Fault::HugeFollowCount) {
        // A count near the 32-bit signed maximum is followed by a single name. The test expects
        // refusal, not an attempt to read or reserve that many entries.
        s << quint32(0x7fffffff) << QStringLiteral("x");
    } else {
        // Normally writes "erin" and "frank". The RepeatedFollow and EmptyFollow faults replace
        // the second name with "erin" again or with a null string.
        s << quint32(2) << QStringLiteral("erin")
          << (fault == Fault::RepeatedFollow ? QStringLiteral("erin")
                                             : fault == Fault::EmptyFollow ? QString() : QStringLiteral("frank"));
    }
    MtkConfig privacy;
    privacy.SetValue(QStringLiteral("showStatus"), QByteArray("1"));
    const QByteArray privacyBytes = privacy.SerializeConfigBinary();
    // The stray byte sits inside the config's length-prefixed array, so the outer stream stays
    // intact and only the config parser sees it.
    s << (fault == Fault::DamagedPrivacy ? privacyBytes + 'x' : privacyBytes);
    if (fault == Fault::HugeGroupCount) {
        // Announces the largest 32-bit group count and then writes no groups at all.
        s << quint32(0xffffffffu);
    } else {
        // The well-formed case writes "Friends" with member "erin" and "Work" with none, which
        // groupsOf renders as "Friends:erin;Work:".
        s << quint32(2);
        s << QStringLiteral("Friends");
        if (fault == Fault::HugeMemberCount)
            s << quint32(0x10000000) << QStringLiteral("erin");
        else if (fault == Fault::RepeatedMember)
            s << quint32(2) << QStringLiteral("erin") << QStringLiteral("erin");
        else
            s << quint32(1) << QStringLiteral("erin");
        s << (fault == Fault::RepeatedGroup ? QStringLiteral("Friends") : QStringLiteral("Work")) << quint32(0);
    }
    // One extra byte after a complete stream must make the whole open fail.
    if (fault == Fault::TrailingByte)
        s << quint8(0);
    return out;
}

} // namespace

// Registers Fault with the meta-type system, so addColumn<Fault> and QFETCH can carry it as test
// data.
Q_DECLARE_METATYPE(Fault)

class TestOmbrixAccount : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newAccountIsEmpty();
    void roundTripKeepsEverything();
    void savedTextIsAsciiAndFreshEachTime();
    void valueRecordIsNotSaved();
    void rewrappedTextStillOpens_data();
    void rewrappedTextStillOpens();
    void refusedOpenLeavesAccountEmpty_data();
    void refusedOpenLeavesAccountEmpty();
    void hostileContentBehindValidSeal_data();
    void hostileContentBehindValidSeal();
    void truncatedContentBehindValidSeal();
    void changingPasswordReseals();
    void emptyPasswordIsIgnored();
    void passwordValue_data();
    void passwordValue();
    void groupAndFollowRules_data();
    void groupAndFollowRules();
    void privacySwitches();
    void checkUserExist_data();
    void checkUserExist();
    void concurrentChangesThenSaveAndOpen();

private:
    // A filled account saved once by initTestCase. The data functions and several tests read it
    // and never change it.
    QString m_savedText;
};

void TestOmbrixAccount::initTestCase()
{
    // Every other test relies on the cryptography layer, so its availability is checked before
    // anything is saved.
    QVERIFY(VCryptography::isAvailable());
    OmbrixAccount a;
    fill(a);
    m_savedText = a.saveAccount();
    QVERIFY(!m_savedText.isEmpty());
}

// A new account must pass leftovers(). Setting a name but no password still gives an empty save.
void TestOmbrixAccount::newAccountIsEmpty()
{
    OmbrixAccount a;
    QCOMPARE(leftovers(a), QString());
    // Without a password there is nothing to protect the text with.
    a.setUserName(QStringLiteral("alice"));
    QVERIFY(a.saveAccount().isEmpty());
}

void TestOmbrixAccount::roundTripKeepsEverything()
{
    OmbrixAccount original;
    fill(original);
    OmbrixAccount b;
    // The original is saved and opened in one step, so every field compared below has crossed the
    // saved text.
    QVERIFY(b.openAccount(original.saveAccount(), Password, true));

    QCOMPARE(b.getUserName(), QStringLiteral("Alice"));
    QCOMPARE(b.getPrivateKey(), original.getPrivateKey());
    QCOMPARE(b.getPublicKey(), original.getPublicKey());
    QCOMPARE(b.getPasswordValue(), original.getPasswordValue());
    // Whole trees are compared with equals(), then single settings are read back, including binary
    // values with zero and 0xff bytes.
    QVERIFY(b.getSettings()->equals(*original.getSettings()));
    QVERIFY(b.getContacts()->equals(*original.getContacts()));
    QVERIFY(b.getVCard()->equals(*original.getVCard()));
    QCOMPARE(b.getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("2"));
    QCOMPARE(b.getSetting(QStringLiteral("settings/common/userStatus/windowsstate")), QByteArray("\0\1\2\xff", 4));
    QCOMPARE(b.getContacts()->getSetting(QStringLiteral("carol/activities/chess")), QByteArray("1"));
    QCOMPARE(b.getContacts()->GetStructureByPos(0)->gv(QStringLiteral("fullName")),
             QStringLiteral("B\u00f6b \u00dcnicode"));
    // The followed names keep fill()'s order, "zed" then "Bob", rather than being sorted.
    QCOMPARE(b.getPeopleYouFollow(), QStringList({"zed", "Bob"}));
    QVERIFY(b.getAccountPrivacy(QStringLiteral("showStatus")));
    QVERIFY(!b.getAccountPrivacy(QStringLiteral("showVCard")));
    QCOMPARE(b.serializePrivacySettings(), original.serializePrivacySettings());
    QCOMPARE(groupsOf(b), QStringLiteral("Work:;Friends:carol,Bob"));
    // Status lives in the settings tree for the callers; the member is not saved.
    QCOMPARE(b.getStatus(), 0);

    // The opened account can be saved again without being told the password.
    OmbrixAccount c;
    // b was opened, not given a password through setPassword, yet it can save. Opening must
    // therefore keep what sealing needs.
    QVERIFY(c.openAccount(b.saveAccount(), Password));
    QCOMPARE(groupsOf(c), groupsOf(original));
    QVERIFY(c.getContacts()->equals(*original.getContacts()));
}

void TestOmbrixAccount::savedTextIsAsciiAndFreshEachTime()
{
    // A Latin-1 round trip that returns the same string proves every character is below 256. The
    // loop then narrows this to printable ASCII plus newlines.
    const QByteArray latin1 = m_savedText.toLatin1();
    QCOMPARE(QString::fromLatin1(latin1), m_savedText);
    for (const char c : latin1)
        QVERIFY2(c == '\n' || (c >= 0x20 && c < 0x7f), "character outside printable ASCII");
    QVERIFY(m_savedText.startsWith(QStringLiteral("ombrix-account 1\n")));

    OmbrixAccount a;
    QVERIFY(a.openAccount(m_savedText, Password));
    const QString again = a.saveAccount();
    // A fresh IV per save: the same content never gives the same text twice.
    QVERIFY(again != m_savedText);
    // A second save of the same unchanged account must also differ.
    QVERIFY(again != a.saveAccount());
}

void TestOmbrixAccount::valueRecordIsNotSaved()
{
    QByteArray plain;
    AccountSeal seal;
    // Opening the seal directly exposes the plaintext content, so it can be searched byte by byte.
    QVERIFY(AccountSeal::open(m_savedText, Password, &plain, &seal));
    QVERIFY(!plain.isEmpty());
    // Finding the name in UTF-16BE form shows the search can find strings in the plaintext, so the
    // absences below mean something.
    QVERIFY(plain.contains(utf16be(QStringLiteral("Alice"))));
    for (const QString& secret : {QStringLiteral("tempPassword"), QStringLiteral("hunter2-temp"), Password}) {
        // Each secret is searched for in both UTF-16BE and UTF-8 form, since either encoding could
        // carry it.
        QVERIFY2(!plain.contains(utf16be(secret)) && !plain.contains(secret.toUtf8()), qPrintable(secret));
    }
    OmbrixAccount a;
    QVERIFY(a.openAccount(m_savedText, Password));
    QCOMPARE(a.getValues().size(), 0);
    QCOMPARE(a.getValue(QStringLiteral("tempPassword")), QString());
}

void TestOmbrixAccount::rewrappedTextStillOpens_data()
{
    QTest::addColumn<QString>("text");
    // One row turns every line break into CRLF.
    QString crlf = m_savedText;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const int firstBreak = m_savedText.indexOf(QLatin1Char('\n'));
    // Keeps the header line with its break, then removes every newline from the body, including
    // the final one.
    QString oneLine = m_savedText.left(firstBreak + 1) + m_savedText.mid(firstBreak + 1).remove(QLatin1Char('\n'));
    QTest::newRow("CRLF line ends") << crlf;
    QTest::newRow("one long line, no final break") << oneLine;
}

void TestOmbrixAccount::rewrappedTextStillOpens()
{
    QFETCH(QString, text);
    OmbrixAccount a;
    QVERIFY(a.openAccount(text, Password));
    QCOMPARE(a.getUserName(), QStringLiteral("Alice"));
}

// Each row gives a text and password that must both be refused. One group varies only the
// password, the other damages the text.
void TestOmbrixAccount::refusedOpenLeavesAccountEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    const QString t = m_savedText;

    QTest::newRow("wrong password: other") << t << QStringLiteral("wrong");
    QTest::newRow("wrong password: empty") << t << QString();
    QTest::newRow("wrong password: other case") << t << Password.toUpper();
    QTest::newRow("wrong password: trailing space") << t << Password + QLatin1Char(' ');
    // The password minus its last character is a prefix that must not open the text.
    QTest::newRow("wrong password: prefix") << t << Password.left(Password.size() - 1);

    const int bodyStart = t.indexOf(QLatin1Char('\n')) + 1;
    // Searching backward from size()-2 skips the final newline and finds the break before the last
    // body line. left(lastLine) therefore drops that whole line.
    const int lastLine = t.lastIndexOf(QLatin1Char('\n'), t.size() - 2) + 1;
    auto flipped = [&t](int i) {
        QString s = t;
        // A character already 'A' becomes 'B', and anything else becomes 'A', so the text always
        // changes.
        s[i] = s.at(i) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        return s;
    };
    // The last character before any padding may carry only unused bits.
    int lastData = t.size() - 2;
    while (t.at(lastData) == QLatin1Char('='))
        --lastData;

    QTest::newRow("damaged: empty") << QString() << Password;
    QTest::newRow("damaged: header only") << QStringLiteral("ombrix-account 1\n") << Password;
    QTest::newRow("damaged: half") << t.left(t.size() / 2) << Password;
    QTest::newRow("damaged: last line lost") << t.left(lastLine) << Password;
    // Removes the last character before the final newline, then puts the newline back.
    QTest::newRow("damaged: last character lost") << t.left(t.size() - 2) + QLatin1Char('\n') << Password;
    QTest::newRow("damaged: flipped first body character") << flipped(bodyStart) << Password;
    QTest::newRow("damaged: flipped middle character") << flipped(bodyStart + (t.size() - bodyStart) / 2) << Password;
    QTest::newRow("damaged: flipped last data character") << flipped(lastData) << Password;
    const QString changedPadding = paddingBitsChanged();
    QVERIFY(!changedPadding.isEmpty());
    QTest::newRow("damaged: padding bits changed") << changedPadding << Password;
    QTest::newRow("damaged: extra line") << t + QStringLiteral("QUJD\n") << Password;
    // '*' is not in the Base64 alphabet, so decoding must reject the text rather than skip the
    // character.
    QTest::newRow("damaged: character not in Base64") << QString(t).replace(bodyStart + 5, 1, QLatin1Char('*')) << Password;
    QTest::newRow("damaged: non-ASCII character") << QString(t).replace(bodyStart + 5, 1, QChar(0x00e9)) << Password;
    QTest::newRow("damaged: foreign header") << QStringLiteral("ombrix-account 2") + t.mid(bodyStart - 1) << Password;
    QTest::newRow("damaged: upper-case header") << QStringLiteral("OMBRIX-ACCOUNT 1") + t.mid(bodyStart - 1) << Password;
    QTest::newRow("damaged: no header") << t.mid(bodyStart) << Password;
    // A plain serialized tree with no header or seal.
    QTest::newRow("damaged: tree text") << VDataStructure().SerializeStructure() << Password;
    QTest::newRow("damaged: random bytes") << QString::fromLatin1(VCryptography::GenerateRandom(4096)) << Password;
    QTest::newRow("damaged: random Base64 behind header")
        << QStringLiteral("ombrix-account 1\n") + QString::fromLatin1(VCryptography::GenerateRandom(3000).toBase64()) << Password;
    // The body alone reaches MaxAccountTextSize, so the whole text exceeds the limit by the
    // header's length.
    QTest::newRow("damaged: huge text")
        << QStringLiteral("ombrix-account 1\n") + QString(OmbrixAccount::MaxAccountTextSize, QLatin1Char('A')) << Password;
}

void TestOmbrixAccount::refusedOpenLeavesAccountEmpty()
{
    QFETCH(QString, text);
    QFETCH(QString, password);
    OmbrixAccount a;
    // The account is filled first, so leftovers() proves a refused open clears earlier data rather
    // than just leaving it in place.
    fill(a);
    QVERIFY(!a.openAccount(text, password));
    QCOMPARE(leftovers(a), QString());
}

void TestOmbrixAccount::hostileContentBehindValidSeal_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("opens");
    QTest::newRow("well formed") << Fault::None << true;
    QTest::newRow("bad magic") << Fault::BadMagic << false;
    QTest::newRow("name longer than the bytes") << Fault::TruncatedName << false;
    QTest::newRow("damaged tree") << Fault::DamagedTree << false;
    QTest::newRow("huge followed count") << Fault::HugeFollowCount << false;
    QTest::newRow("followed twice") << Fault::RepeatedFollow << false;
    QTest::newRow("empty followed name") << Fault::EmptyFollow << false;
    QTest::newRow("damaged privacy record") << Fault::DamagedPrivacy << false;
    QTest::newRow("huge group count") << Fault::HugeGroupCount << false;
    QTest::newRow("huge member count") << Fault::HugeMemberCount << false;
    QTest::newRow("group twice") << Fault::RepeatedGroup << false;
    QTest::newRow("member twice") << Fault::RepeatedMember << false;
    QTest::newRow("trailing byte") << Fault::TrailingByte << false;
}

void TestOmbrixAccount::hostileContentBehindValidSeal()
{
    QFETCH(Fault, fault);
    QFETCH(bool, opens);
    OmbrixAccount a;
    fill(a);
    // Every row seals its content with a valid seal, so only the content parser decides whether
    // opening succeeds.
    QCOMPARE(a.openAccount(sealForTest(content(fault), Password), Password), opens);
    if (!opens) {
        QCOMPARE(leftovers(a), QString());
        return;
    }
    QCOMPARE(a.getUserName(), QStringLiteral("dave"));
    QCOMPARE(a.getSetting(QStringLiteral("servers/tcpport")), QByteArray("1501"));
    QCOMPARE(a.getPeopleYouFollow(), QStringList({"erin", "frank"}));
    QVERIFY(a.getAccountPrivacy(QStringLiteral("showStatus")));
    QCOMPARE(groupsOf(a), QStringLiteral("Friends:erin;Work:"));
    // The password value is not taken from the content. It is derived again from the opened name
    // "dave" and the password used to open.
    QCOMPARE(a.getPasswordValue(), OmbrixAccount::derivePasswordValue(QStringLiteral("dave"), Password));
}

// Every prefix of good content must be refused, not read past its end.
void TestOmbrixAccount::truncatedContentBehindValidSeal()
{
    const QByteArray good = content(Fault::None);
    // Tries every prefix length from 0 up to one byte short of the full stream. Each prefix gets a
    // valid seal, and each must be refused.
    for (int n = 0; n < good.size(); ++n) {
        OmbrixAccount a;
        QVERIFY2(!a.openAccount(sealForTest(good.left(n), Password), Password), qPrintable(QString::number(n)));
        QCOMPARE(a.getUserName(), QString());
    }
}

void TestOmbrixAccount::changingPasswordReseals()
{
    OmbrixAccount a;
    QVERIFY(a.openAccount(m_savedText, Password));
    // The new password takes effect for the next save, so the new text opens only with it.
    a.setPassword(QStringLiteral("new one"));
    const QString text = a.saveAccount();

    OmbrixAccount b;
    QVERIFY(!b.openAccount(text, Password));
    QVERIFY(b.openAccount(text, QStringLiteral("new one")));
    // The opened name is "Alice", but the expected value is derived from "alice". This holds
    // because derivation ignores name case (see the "name case ignored" row).
    QCOMPARE(b.getPasswordValue(), OmbrixAccount::derivePasswordValue(QStringLiteral("alice"), QStringLiteral("new one")));
    // The text saved earlier still opens with the password it was sealed with.
    QVERIFY(b.openAccount(m_savedText, Password));
}

void TestOmbrixAccount::emptyPasswordIsIgnored()
{
    OmbrixAccount a;
    QVERIFY(a.openAccount(m_savedText, Password));
    const QByteArray value = a.getPasswordValue();
    // Setting an empty password changes neither the password value nor the password the next save
    // is sealed with.
    a.setPassword(QString());
    QCOMPARE(a.getPasswordValue(), value);
    OmbrixAccount b;
    QVERIFY(b.openAccount(a.saveAccount(), Password));
}

void TestOmbrixAccount::passwordValue_data()
{
    QTest::addColumn<QString>("userA");
    QTest::addColumn<QString>("passwordA");
    QTest::addColumn<QString>("userB");
    QTest::addColumn<QString>("passwordB");
    QTest::addColumn<bool>("same");
    // Each row compares the value derived from user A and password A with the value from user B
    // and password B.
    QTest::newRow("identical") << "alice" << "pw" << "alice" << "pw" << true;
    QTest::newRow("name case ignored") << "Alice" << "pw" << "aLICE" << "pw" << true;
    QTest::newRow("password case kept") << "alice" << "pw" << "alice" << "PW" << false;
    QTest::newRow("other user") << "alice" << "pw" << "bob" << "pw" << false;
    // "ab"+"c" and "a"+"bc" both concatenate to "abc", so this row fails if the two inputs are
    // simply joined.
    QTest::newRow("boundary moved") << "ab" << "c" << "a" << "bc" << false;
    QTest::newRow("non-ASCII password") << "alice" << "p\u00e4ss" << "alice" << "pass" << false;
}

void TestOmbrixAccount::passwordValue()
{
    QFETCH(QString, userA);
    QFETCH(QString, passwordA);
    QFETCH(QString, userB);
    QFETCH(QString, passwordB);
    QFETCH(bool, same);

    OmbrixAccount a;
    a.setUserName(userA);
    a.setPassword(passwordA);
    const QByteArray value = a.getPasswordValue();
    QVERIFY(!value.isEmpty());
    // The value setPassword stores must equal the static derivation for the same name and
    // password.
    QCOMPARE(value, OmbrixAccount::derivePasswordValue(userA, passwordA));
    QCOMPARE(OmbrixAccount::derivePasswordValue(userB, passwordB) == value, same);
    // Opening with the plain password reproduces the value the server holds.
    OmbrixAccount b;
    QVERIFY(b.openAccount(a.saveAccount(), passwordA));
    QCOMPARE(b.getPasswordValue(), value);
}

void TestOmbrixAccount::groupAndFollowRules_data()
{
    // Steps "operation|argument[|argument]=expected result"; then the groups
    // ("group:member,member;group:") and the people followed ("a,b").
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("followed");

    QTest::newRow("create keeps order") << QStringList{"create|B=1", "create|A=1", "create|C=1"}
                                        << "B:;A:;C:" << "";
    QTest::newRow("create refuses empty and existing")
        << QStringList{"create|=0", "create|  =0", "create|A=1", "create|A=0", "create|a=1"} << "A:;a:" << "";
    QTest::newRow("delete") << QStringList{"create|A=1", "create|B=1", "delete|A=1", "delete|A=0", "delete|Z=0"}
                            << "B:" << "";
    QTest::newRow("add members") << QStringList{"create|G=1", "add|bob|G=1", "add|amy|G=1", "add|bob|G=0",
                                                "add||G=0", "add|bob|Missing=0"}
                                 << "G:bob,amy" << "";
    QTest::newRow("remove members") << QStringList{"create|G=1", "add|bob|G=1", "remove|bob|G=1", "remove|bob|G=0",
                                                   "remove|bob|Missing=0"}
                                    << "G:" << "";
    // "rename|A|B=0" fails because B exists. "rename|A|C=1" moves bob along with the group, and
    // "rename|A|D=0" then fails because A no longer exists.
    QTest::newRow("rename") << QStringList{"create|A=1", "add|bob|A=1", "create|B=1", "rename|A|B=0", "rename|A|=0",
                                           "rename|Z|Y=0", "rename|A|C=1", "rename|A|D=0"}
                            << "C:bob;B:" << "";
    // Recreating A after deleting it yields an empty group, not bob's old membership.
    QTest::newRow("deleted group's members go with it")
        << QStringList{"create|A=1", "add|bob|A=1", "delete|A=1", "create|A=1"} << "A:" << "";
    QTest::newRow("follow") << QStringList{"follow|zed=1", "follow|amy=1", "follow|zed=0", "follow|=0",
                                           "follow|Zed=1"}
                            << "" << "zed,amy,Zed";
    // Unfollowing zed and following again puts zed at the end: "amy,zed". "Zed" in the row above
    // is accepted because followed names are compared with case.
    QTest::newRow("stop following") << QStringList{"follow|zed=1", "follow|amy=1", "unfollow|zed=1", "unfollow|zed=0",
                                                   "unfollow|nobody=0", "follow|zed=1"}
                                    << "" << "amy,zed";
}

void TestOmbrixAccount::groupAndFollowRules()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, groups);
    QFETCH(QString, followed);

    OmbrixAccount a;
    a.setUserName(QStringLiteral("alice"));
    a.setPassword(QStringLiteral("pw"));
    for (const QString& step : steps) {
        // section() splits at the first '='. The part before it is the call, the rest is the
        // expected result. For "add||G=0", p.at(1) is an empty user name.
        const QString call = step.section(QLatin1Char('='), 0, 0);
        const bool expected = step.section(QLatin1Char('='), 1) == QLatin1String("1");
        const QStringList p = call.split(QLatin1Char('|'));
        const QString& op = p.at(0);
        bool result = false;
        if (op == QLatin1String("create"))
            result = a.createGroup(p.at(1));
        else if (op == QLatin1String("delete"))
            result = a.deleteGroup(p.at(1));
        else if (op == QLatin1String("add"))
            result = a.addUserToGroup(p.at(1), p.at(2));
        else if (op == QLatin1String("remove"))
            result = a.deleteUserFromGroup(p.at(1), p.at(2));
        else if (op == QLatin1String("rename"))
            result = a.changeGroupName(p.at(1), p.at(2));
        else if (op == QLatin1String("follow"))
            result = a.followUser(p.at(1));
        else if (op == QLatin1String("unfollow"))
            result = a.stopFollowUser(p.at(1));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        QVERIFY2(result == expected, qPrintable(step));
    }
    QCOMPARE(groupsOf(a), groups);
    QCOMPARE(a.getPeopleYouFollow().join(QLatin1Char(',')), followed);

    // The rules' outcome is what gets saved.
    OmbrixAccount b;
    // Saving and reopening must give the same groups and followed list that the rules produced.
    QVERIFY(b.openAccount(a.saveAccount(), QStringLiteral("pw")));
    QCOMPARE(groupsOf(b), groups);
    QCOMPARE(b.getPeopleYouFollow().join(QLatin1Char(',')), followed);
}

void TestOmbrixAccount::privacySwitches()
{
    OmbrixAccount a;
    // A switch that was never set reads as false.
    QVERIFY(!a.getAccountPrivacy(QStringLiteral("showStatus")));
    a.setAccountPrivacy(QStringLiteral("showStatus"), true);
    a.setAccountPrivacy(QStringLiteral("showVCard"), true);
    a.setAccountPrivacy(QStringLiteral("showVCard"), false);
    QVERIFY(a.getAccountPrivacy(QStringLiteral("showStatus")));
    QVERIFY(!a.getAccountPrivacy(QStringLiteral("showVCard")));
    QVERIFY(!a.getAccountPrivacy(QStringLiteral("neverSet")));

    // The serialized privacy settings form a tree with one value per switch ever set and no
    // children. Setting false stores "0" rather than removing the key.
    const VDataStructurePtr tree = VDataStructure::DeserializeStructureBinary(a.serializePrivacySettings());
    QVERIFY(!tree.isNull());
    QCOMPARE(tree->size(), 2);
    QCOMPARE(tree->GetValue(QStringLiteral("showStatus")), QByteArray("1"));
    QCOMPARE(tree->GetValue(QStringLiteral("showVCard")), QByteArray("0"));
    QCOMPARE(tree->count(), 0);
}

void TestOmbrixAccount::checkUserExist_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("exists");
    QTest::newRow("contact") << "Bob" << true;
    // The check is case-sensitive: "Bob" is a contact, "bob" is not.
    QTest::newRow("other case") << "bob" << false;
    QTest::newRow("empty") << "" << false;
    // A child section inside a contact, here its "vcard", does not count as a user.
    QTest::newRow("a contact's child") << "vcard" << false;
    QTest::newRow("unknown") << "mallory" << false;
}

void TestOmbrixAccount::checkUserExist()
{
    QFETCH(QString, user);
    QFETCH(bool, exists);
    OmbrixAccount a;
    fill(a);
    QCOMPARE(a.checkUserExist(user), exists);
}

void TestOmbrixAccount::concurrentChangesThenSaveAndOpen()
{
    // Two writer threads and one saver share one account. After they finish, every saved text must
    // open, and the final state must hold every change.
    auto account = QSharedPointer<OmbrixAccount>::create();
    OmbrixAccount* shared = account.data();
    shared->setUserName(QStringLiteral("alice"));
    shared->setPassword(Password);
    shared->createGroup(QStringLiteral("everyone"));
    const int rounds = 150;
    // Short operations in a tight loop, so that unlocked list changes collide.
    const int quickRounds = 1500;
    QSemaphore ready;
    QSemaphore go;

    // Each writer releases ready and then blocks on go. The main thread takes both ready permits
    // before releasing go, so the two loops start together.
    auto writer = [shared, rounds, quickRounds, &ready, &go](const QString& tag) {
        return [shared, rounds, quickRounds, tag, &ready, &go] {
            ready.release();
            go.acquire();
            // The quick loop adds quickRounds names per writer: each name is followed, added to
            // "everyone" and given a privacy switch.
            for (int i = 0; i < quickRounds; ++i) {
                const QString name = tag + QStringLiteral("quick") + QString::number(i);
                shared->followUser(name);
                shared->addUserToGroup(name, QStringLiteral("everyone"));
                shared->setAccountPrivacy(name, true);
            }
            for (int i = 0; i < rounds; ++i) {
                const QString name = tag + QString::number(i);
                // Each regular round adds a setting, a contact, a group named after the round
                // containing that name, membership in "everyone", a follow and a privacy switch
                // that is true on even rounds.
                shared->setSetting(QStringLiteral("settings/") + tag + QLatin1Char('/') + name, QByteArray::number(i));
                shared->getContacts()->AddStructure(contact(name, name));
                shared->createGroup(name);
                shared->addUserToGroup(name, name);
                shared->addUserToGroup(name, QStringLiteral("everyone"));
                shared->followUser(name);
                shared->setAccountPrivacy(name, i % 2 == 0);
            }
        };
    };
    QStringList saved;
    std::unique_ptr<QThread> a(QThread::create(writer(QStringLiteral("a"))));
    std::unique_ptr<QThread> b(QThread::create(writer(QStringLiteral("b"))));
    // A third thread saves while the others write; each text must open.
    std::unique_ptr<QThread> saver(QThread::create([shared, &saved] {
        for (int i = 0; i < 5; ++i)
            saved << shared->saveAccount();
    }));
    a->start();
    b->start();
    ready.acquire(2);
    go.release(2);
    // The saver starts after go is released, so its five saves overlap the writers' loops.
    saver->start();
    QVERIFY(a->wait(120000));
    QVERIFY(b->wait(120000));
    QVERIFY(saver->wait(120000));

    for (const QString& text : saved) {
        OmbrixAccount check;
        QVERIFY(check.openAccount(text, Password));
    }

    OmbrixAccount reopened;
    QVERIFY(reopened.openAccount(shared->saveAccount(), Password));
    // 2 writers × 150 rounds give 300 contacts. The groups are those 300 plus "everyone", so 301.
    QCOMPARE(reopened.getContacts()->count(), 2 * rounds);
    QCOMPARE(reopened.getGroups().size(), 2 * rounds + 1);
    // Each writer adds 1500 quick names and 150 round names to "everyone" and to the followed
    // list: 2 × 1650 = 3300 for each.
    QCOMPARE(reopened.getGroupUsers(QStringLiteral("everyone")).size(), 2 * (rounds + quickRounds));
    QCOMPARE(reopened.getPeopleYouFollow().size(), 2 * (rounds + quickRounds));
    // "bquick1499" is writer b's last quick name, and the quick loop sets its switch to true.
    QVERIFY(reopened.getAccountPrivacy(QStringLiteral("bquick1499")));
    for (const QString& tag : {QStringLiteral("a"), QStringLiteral("b")}) {
        QCOMPARE(reopened.getSettings()->getSettingStructure(QStringLiteral("settings/") + tag)->size(), rounds + 1);
        for (int i = 0; i < rounds; ++i) {
            const QString name = tag + QString::number(i);
            QCOMPARE(reopened.getSetting(QStringLiteral("settings/") + tag + QLatin1Char('/') + name),
                     QByteArray::number(i));
            QVERIFY(reopened.checkUserExist(name));
            QCOMPARE(reopened.getGroupUsers(name), QStringList{name});
            QCOMPARE(reopened.getAccountPrivacy(name), i % 2 == 0);
        }
    }

    // The last reference may go on any thread.
    std::unique_ptr<QThread> dropper(QThread::create([held = account]() mutable { held.reset(); }));
    // The dropper's lambda holds its own copy of the pointer. Dropping the main thread's copy
    // first makes the reset inside the thread release the last reference, so the account is
    // destroyed on that thread.
    account.reset();
    dropper->start();
    QVERIFY(dropper->wait(10000));
}

int main(int argc, char** argv)
{
    // The QCA initializer is created first and lives until main returns, so it outlasts every
    // cryptographic call the tests make.
    QCA::Initializer qca;
    QCoreApplication app(argc, argv);
    TestOmbrixAccount test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ombrixaccount.moc"

/*
 * Tests VCommonOperations through the MainClass singleton while it has no main connection. init
 * gives MainClass a fresh alice account with a known password and removes her saved account file;
 * each test then acts through VCommonOperations, reads the file back with readFile and opens it
 * with openSaved, checking the file's contents and its mode and that no other file is left beside
 * it. The saves, the status change, the refused password change and the host information are
 * checked for their local effects, and listenerPort and fillCountryCombo are checked on their own.
 * cleanupTestCase shuts MainClass down once all tests have run.
 */
#include "filemode.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "vcommonoperations.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

namespace {

const QString User = QStringLiteral("alice");
const QString Password = QStringLiteral("first password");

// The saved account file in the user's plug-in storage folder; alice by default.
QString accountFile(const QString& user = User)
{
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + user) + QStringLiteral("/account.acc");
}

QByteArray readFile(const QString& name)
{
    QFile file(name);
    // Gives an empty array when the file cannot be opened, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens a saved account text the way login does.
QSharedPointer<OmbrixAccount> openSaved(const QByteArray& text, const QString& password)
{
    // Returns a null pointer when openAccount rejects the text or the password, so tests can check
    // success or failure with QVERIFY.
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    if (!account->openAccount(QString::fromLatin1(text), password, true))
        return QSharedPointer<OmbrixAccount>();
    return account;
}

} // namespace

// The operations without a server: the hub has no main connection here, so
// every server call fails inside the library, as off-line.
class TestVCommonOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void shorterSaveLeavesNoTrace();
    void nothingToSaveKeepsTheFile_data();
    void nothingToSaveKeepsTheFile();
    void failedUploadKeepsTheSaveTime();
    void setUserStatusOffline();
    void refusedPasswordChangeKeepsTheAccount_data();
    void refusedPasswordChangeKeepsTheAccount();
    void hostInformationNeedsAnAnswer();
    void listenerPort_data();
    void listenerPort();
    void fillCountryCombo();

private:
    QSharedPointer<OmbrixAccount> m_account;
};

void TestVCommonOperations::initTestCase()
{
    QVERIFY(MainClass::instance());
    // Every off-line expectation below depends on this missing connection.
    QVERIFY(!MainClass::instance()->mainConnection());
}

void TestVCommonOperations::init()
{
    m_account.reset(new OmbrixAccount);
    m_account->setUserName(User);
    m_account->setPassword(Password);
    MainClass::instance()->setAccount(m_account);
    // Each test starts without a saved file; tests that need one save it first.
    QFile::remove(accountFile());
}

void TestVCommonOperations::cleanupTestCase()
{
    MainClass::instance()->shutdown();
}

// Each save replaces the whole file: a shorter text must not keep the end
// of a longer one behind it, and nothing is left beside it.
void TestVCommonOperations::shorterSaveLeavesNoTrace()
{
    // 30000 bytes make the first save much longer than the second one.
    m_account->setSetting(QStringLiteral("notes/long"), QByteArray(30000, 'x'), true);
    VCommonOperations::saveAccount(false);
    const QByteArray longText = readFile(accountFile());
    QVERIFY(openSaved(longText, Password));
    // The file is expected to be readable and writable by its owner only.
    QCOMPARE(fileMode(accountFile()), QStringLiteral("600"));

    m_account->setSetting(QStringLiteral("notes/long"), QByteArray("short"), true);
    VCommonOperations::saveAccount(false);
    const QByteArray shortText = readFile(accountFile());
    QVERIFY(shortText.size() < longText.size());
    // The last 48 bytes of the long text must be gone, which a write that leaves the old tail of
    // the file in place would not do.
    QVERIFY(!shortText.contains(longText.right(48)));
    const QSharedPointer<OmbrixAccount> reopened = openSaved(shortText, Password);
    QVERIFY(reopened);
    QCOMPARE(reopened->getSetting(QStringLiteral("notes/long")), QByteArray("short"));

    const QStringList files = QFileInfo(accountFile()).dir().entryList(QDir::Files | QDir::Hidden);
    // QDir::Hidden also counts hidden files left behind, so this must be the only file.
    QCOMPARE(files, QStringList{QStringLiteral("account.acc")});
}

// An account that cannot produce its text must not wipe the saved one, and
// with nobody logged in there is no user folder to write into.
void TestVCommonOperations::nothingToSaveKeepsTheFile_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("withPassword");
    QTest::newRow("logged out: no user name") << QString() << true;
    QTest::newRow("no password to seal with") << User << false;
}

void TestVCommonOperations::nothingToSaveKeepsTheFile()
{
    QFETCH(QString, user);
    QFETCH(bool, withPassword);

    // A first save with the valid account creates the file the later checks compare against.
    VCommonOperations::saveAccount(false);
    const QByteArray saved = readFile(accountFile());
    QVERIFY(!saved.isEmpty());

    QSharedPointer<OmbrixAccount> other(new OmbrixAccount);
    other->setUserName(user);
    if (withPassword)
        other->setPassword(Password);
    MainClass::instance()->setAccount(other);
    // The account has no user name or no password; the file must stay byte for byte as it was.
    VCommonOperations::saveAccount(true);

    QCOMPARE(readFile(accountFile()), saved);
    // With an empty user name the path would be the storage root plus account.acc; no file may
    // appear there.
    QVERIFY(!QFile::exists(PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/")) + "account.acc"));
}

// The stored time says which server copy the file matches; after a save the
// server did not take, the next login must still trust the file.
void TestVCommonOperations::failedUploadKeepsTheSaveTime()
{
    // A fixed time is stored first so the test can tell whether the save changes it.
    const QDateTime stored = QDateTime::fromSecsSinceEpoch(1300000000, Qt::UTC);
    PSettings::SetValue(VCommonOperations::lastSaveTimeKey(m_account->getUserName()), stored);
    m_account->setSetting(QStringLiteral("notes/text"), QByteArray("changed off-line"), true);

    // Off-line the server does not take this save; the file must still be written and the stored
    // time left unchanged.
    VCommonOperations::saveAccount(true);

    const QSharedPointer<OmbrixAccount> saved = openSaved(readFile(accountFile()), Password);
    QVERIFY(saved);
    QCOMPARE(saved->getSetting(QStringLiteral("notes/text")), QByteArray("changed off-line"));
    QCOMPARE(PSettings::GetValue(VCommonOperations::lastSaveTimeKey(m_account->getUserName())).toDateTime(), stored);
}

void TestVCommonOperations::setUserStatusOffline()
{
    QSignalSpy changed(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalUserStatusChanged);

    // The new status is expected on the account, as the setting text "3", in exactly one signal
    // and in the saved file.
    VCommonOperations::setUserStatus(3);

    QCOMPARE(m_account->getStatus(), 3);
    QCOMPARE(m_account->getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("3"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 3);
    // Off-line the server call fails, and the account is still saved locally.
    const QSharedPointer<OmbrixAccount> saved = openSaved(readFile(accountFile()), Password);
    QVERIFY(saved);
    QCOMPARE(saved->getSetting(QStringLiteral("settings/common/userStatus")), QByteArray("3"));
}

// Without the server's consent nothing changes: the account keeps opening
// with the old password and reconnects with it.
void TestVCommonOperations::refusedPasswordChangeKeepsTheAccount_data()
{
    QTest::addColumn<QString>("newPassword");
    QTest::newRow("no server") << QStringLiteral("second password");
    QTest::newRow("empty password") << QString();
}

void TestVCommonOperations::refusedPasswordChangeKeepsTheAccount()
{
    QFETCH(QString, newPassword);
    // tempPassword holds the old password, so the test can see that the refused change does not
    // replace it.
    m_account->setValue(QStringLiteral("tempPassword"), Password);
    // A copy taken before the call, compared with the value after it.
    const QByteArray passwordValue = m_account->getPasswordValue();

    QVERIFY(!VCommonOperations::setPassword(newPassword));

    QCOMPARE(m_account->getPasswordValue(), passwordValue);
    QCOMPARE(m_account->getValue(QStringLiteral("tempPassword")), Password);
    VCommonOperations::saveAccount(false);
    const QByteArray saved = readFile(accountFile());
    QVERIFY(openSaved(saved, Password));
    // An empty new password is not tried, since opening with it shows nothing.
    if (!newPassword.isEmpty())
        QVERIFY(!openSaved(saved, newPassword));
}

void TestVCommonOperations::hostInformationNeedsAnAnswer()
{
    // Without an answer from a server the call fails and no externalIp is recorded.
    QVERIFY(!VCommonOperations::sendHostInformation());
    QVERIFY(m_account->getSetting(QStringLiteral("externalIp")).isEmpty());

    // With no account at all the call must fail as well.
    MainClass::instance()->setAccount(QSharedPointer<OmbrixAccount>());
    QVERIFY(!VCommonOperations::sendHostInformation());
}

void TestVCommonOperations::listenerPort_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("port");

    // Each row but "set" expects the fallback 1500: a missing setting, zero, empty text, text that
    // is not a number, a negative number, and 70000, which is above the highest port 65535.
    QTest::newRow("missing") << false << QByteArray() << 1500;
    QTest::newRow("\"0\"") << true << QByteArray("0") << 1500;
    QTest::newRow("empty") << true << QByteArray("") << 1500;
    QTest::newRow("\"abc\"") << true << QByteArray("abc") << 1500;
    QTest::newRow("negative") << true << QByteArray("-5") << 1500;
    QTest::newRow("beyond the port range") << true << QByteArray("70000") << 1500;
    QTest::newRow("set") << true << QByteArray("1502") << 1502;
}

void TestVCommonOperations::listenerPort()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, setting);
    QFETCH(int, port);
    // In the missing row the fresh account from init has no port setting at all.
    if (present)
        m_account->setSetting(QStringLiteral("servers/tcpport"), setting, true);
    QCOMPARE(VCommonOperations::listenerPort(m_account), port);
}

void TestVCommonOperations::fillCountryCombo()
{
    QFile list(QStringLiteral(":/texts/Resources/countrycodes.csv"));
    QComboBox box;
    VCommonOperations::fillCountryCombo(&box);
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves an empty last piece after the final line break, which is why one is
    // taken off the count.
    const QList<QByteArray> lines = list.readAll().split('\n');
    QCOMPARE(box.count(), lines.size() - 1); // the last line ends in "\r\n" too

    QCOMPARE(box.itemText(0), QStringLiteral("Afghanistan"));
    QCOMPARE(box.itemData(0).toString(), QStringLiteral("AF"));
    // Every item's data must be a two-letter uppercase code.
    const QRegularExpression code(QStringLiteral("^[A-Z]{2}$"));
    for (int i = 0; i < box.count(); ++i) {
        const QString text = box.itemText(i);
        QVERIFY2(!text.isEmpty() && text == text.trimmed(), qPrintable(text));
        QVERIFY2(code.match(box.itemData(i).toString()).hasMatch(), qPrintable(text));
    }

    const int aland = box.findData(QStringLiteral("AX"));
    QVERIFY(aland >= 0);
    // "Åland Islands" checks that a name with a non-ASCII letter is read correctly from the list.
    QCOMPARE(box.itemText(aland), QStringLiteral("\u00c5land Islands"));
    // A null pixmap at size 16 means the item has no flag icon.
    QVERIFY(!box.itemIcon(box.findData(QStringLiteral("AF"))).pixmap(16).isNull());
    // Antarctica is listed but has no flag.
    QVERIFY(box.itemIcon(box.findData(QStringLiteral("AQ"))).pixmap(16).isNull());
}

DOVRECAN_ISOLATED_TEST_MAIN(TestVCommonOperations, QApplication)

#include "tst_vcommonoperations.moc"

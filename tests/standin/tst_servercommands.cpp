// The library's requests against the stand-in over real loopback links.

#include "ioservicethread.h"
#include "mainservercommands.h"
#include "mondreltimeouts.h"
#include "networkutilities.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "serverprotocol.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testmessages.h"
#include "udpconnection.h"
#include "vcryptography.h"
#include "vservercommands.h"
#include "vutilities.h"

#include <boost/asio/io_context_strand.hpp>

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtCrypto>
#include <QtEndian>
#include <QtTest>

#include <future>

namespace {

// Each user has a different password, so the "another user's password" login row fails for the
// password alone.
const QString AlicePassword = QStringLiteral("alice-pw");
const QString BobPassword = QStringLiteral("bob-pw");
const QString CarolPassword = QStringLiteral("carol-pw");

QJsonObject fixture()
{
    QJsonObject alice = StandinProcess::user(QStringLiteral("Alice"), AlicePassword, 1601);
    alice.insert(QStringLiteral("vcard"),
                 QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Alice \u00c5gren")},
                             {QStringLiteral("city"), QStringLiteral("Ume\u00e5")},
                             {QStringLiteral("country"), QStringLiteral("SE")},
                             {QStringLiteral("email"), QStringLiteral("alice@example.org")},
                             {QStringLiteral("avatarColor"), QStringLiteral("#ff0000")}});
    // getPrivacySettings must report "everyonecanseemyfollowers" as "1" for alice.
    alice.insert(QStringLiteral("privacy"), QJsonObject{{QStringLiteral("everyonecanseemyfollowers"), true},
                                                        {QStringLiteral("showprofileinserachresults"), true}});
    // These two are the users GetConnectedUsers must return for Alice.
    alice.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("bob"), QStringLiteral("carol")});
    // Alice follows bob, so bob's followers stream holds one entry: Alice, with this date in UTC.
    alice.insert(QStringLiteral("follows"),
                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("bob")},
                                        {QStringLiteral("date"), QStringLiteral("2011-03-04T05:06:07Z")}}});
    QJsonObject bob = StandinProcess::user(QStringLiteral("bob"), BobPassword, 1602);
    bob.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Bob Berg")},
                                                    {QStringLiteral("city"), QStringLiteral("Oslo")},
                                                    {QStringLiteral("country"), QStringLiteral("NO")}});
    // bob and carol both list Alice, so they get her status changes pushed to them.
    bob.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("Alice")});
    QJsonObject carol = StandinProcess::user(QStringLiteral("carol"), CarolPassword, 1603);
    carol.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("Alice")});
    // carol's "Berg" must not be found by findUser, because she is hidden from search results.
    carol.insert(QStringLiteral("privacy"), QJsonObject{{QStringLiteral("showprofileinserachresults"), false}});
    carol.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Carol Berg")}});
    // dave has no contacts and no vcard. The link tests connect him to Alice, and his followers
    // stream is empty.
    const QJsonObject dave = StandinProcess::user(QStringLiteral("dave"), QStringLiteral("dave-pw"), 1604);
    // For win32 there is one plugin, a client update at 1097 and pelidor at version 3. The "mac"
    // plugin must be filtered out. The empty "small" ad must still be listed. "/updates/big.exe"
    // holds 15 bytes of text, which the truncated web row uses.
    return QJsonObject{
        {QStringLiteral("users"), QJsonArray{alice, bob, carol, dave}},
        {QStringLiteral("plugins"),
         QJsonArray{QJsonObject{{QStringLiteral("Name"), QStringLiteral("Notes")},
                                {QStringLiteral("Description"), QStringLiteral("Shared notes")},
                                {QStringLiteral("Path"), QStringLiteral("{web}/plugins/libnotes.so")},
                                {QStringLiteral("platform"), QStringLiteral("win32")}},
                    QJsonObject{{QStringLiteral("Name"), QStringLiteral("Elsewhere")},
                                {QStringLiteral("Description"), QStringLiteral("Another platform")},
                                {QStringLiteral("Path"), QStringLiteral("{web}/plugins/libother.so")},
                                {QStringLiteral("platform"), QStringLiteral("mac")}}}},
        {QStringLiteral("updates"),
         QJsonObject{{QStringLiteral("client"),
                      QJsonArray{QJsonObject{{QStringLiteral("platform"), QStringLiteral("win32")},
                                             {QStringLiteral("version"), 1097},
                                             {QStringLiteral("address"), QStringLiteral("{web}/updates/setup1097.exe")}}}},
                     {QStringLiteral("plugins"),
                      QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("pelidor")},
                                             {QStringLiteral("platform"), QStringLiteral("win32")},
                                             {QStringLiteral("version"), 3},
                                             {QStringLiteral("address"), QStringLiteral("{web}/updates/pelidor3.so")}}}}}},
        {QStringLiteral("ads"), QJsonObject{{QStringLiteral("big"), QStringLiteral("{web}/ads/big.html")},
                                            {QStringLiteral("small"), QString()}}},
        {QStringLiteral("files"),
         QJsonObject{{QStringLiteral("/updates/setup1097.exe"), QJsonObject{{QStringLiteral("text"), QStringLiteral("x")}}},
                     {QStringLiteral("/updates/big.exe"),
                      QJsonObject{{QStringLiteral("text"), QStringLiteral("installer bytes")}}}}},
    };
}

// The requests of the table test, each used once with success and once refused.
enum Op {
    // The order must match the row() calls in requestAnsweredAndRefused_data. Values go through
    // the data table as int and are cast back to Op.
    OpLogin, OpPing, OpUpdateUserStatus, OpSendHostInformation, OpGetAccount, OpGetLastAccountSaveTime, OpSaveAccount,
    OpSetPassword, OpGetAuthenticationString, OpVerifyUser, OpGetUserHostInfo, OpGetExchangeCommands,
    OpGetConnectedUsers, OpUpdateVCard, OpGetFollowers, OpGetUserStatus, OpGetUserVCard, OpGetUserAvatar,
    OpFindUser, OpGetPrivacySettings, OpUpdatePrivacySettings, OpGetOmbrixPlugins, OpCheckOmbrixUpdate,
    OpCheckPluginUpdate, OpGetAds, OpGetUserIp, OpGetServerPublicKey, OpGetUserPublicKey, OpConnectToUser,
    OpDisconnectFromUser,
};

// The length counts the type byte too. For frame(0x42, "abc") the output is the bytes 00 00 00 04
// 42 followed by "abc".
QByteArray frame(quint8 type, const QByteArray& payload)
{
    QByteArray out(5, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(payload.size() + 1), out.data());
    out[4] = static_cast<char>(type);
    return out + payload;
}

// Latin-1 text of the serialized record, then Base64. postFileToUrl decodes in the reverse order
// to get the expected record back.
QByteArray conversationPost(const MtkConfig& record)
{
    return record.SerializeConfig().toLatin1().toBase64();
}

// What a link announced, recorded on the test's thread (the link emits on its io thread).
class SignalLog : public QObject
{
public:
    // The link emits on the io thread. Queued connections bring the calls to this object's thread,
    // so the lists only change while QTRY_ macros run the event loop.
    explicit SignalLog(MondrelConnection* link)
    {
        connect(link, &MondrelConnection::signalCommandReceived, this,
                [this](const QString& id, const QString& command) { received.append(qMakePair(id, command)); },
                Qt::QueuedConnection);
        connect(link, &MondrelConnection::signalConnectionEnded, this, [this] { ++ended; }, Qt::QueuedConnection);
    }
    QList<QPair<QString, QString>> received; // "ID", "command"
    // Counts signalConnectionEnded, so a test can check that a link ended exactly once.
    int ended = 0;
};

} // namespace

class TestServerCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void login_data();
    void login();
    void newLoginReplacesOlderSession();
    void droppedSessionIsSeenByClient();
    void nullAndClosedLinksFailAtOnce();
    void requestAnsweredAndRefused_data();
    void requestAnsweredAndRefused();
    void readOnlyRequestsWithoutLoginLink();
    void lookupsIgnoreCase();
    void directoryKeyPinnedOnFirstUse();
    void accountSaveTimeFollowsHook();
    void statusChangesArePushed();
    void exchangeStorePushAndFetch();
    void exchangeStoreFailsOnRequest();
    void sendServerCommand();
    void tunnelRelaysBothWays();
    void tunnelIdIsUsedOnce();
    void udpPeersMeetThroughTheServer();
    void followersStream();
    void postFileToUrl_data();
    void postFileToUrl();
    void tcpActiveIp_data();
    void tcpActiveIp();
    void timedOutReplyIsNotTakenLater();
    void badBytesCloseOnlyThatLink_data();
    void badBytesCloseOnlyThatLink();
    void hostileHttpRequests_data();
    void hostileHttpRequests();
    void webFilesAnswerAsHooked_data();
    void webFilesAnswerAsHooked();

private:
    QSharedPointer<TcpConnection> openLink();
    QSharedPointer<TcpConnection> logIn(const QString& user, const QString& password);
    QSharedPointer<OmbrixAccount> account(const QString& user, const QString& password);
    // The link is signed in as the account's user by signing the server's challenge, without a
    // password login.
    bool authenticate(TcpConnection* link, const QSharedPointer<OmbrixAccount>& account);
    // Returns true only when the answer matches the fixture. It is called three times per row:
    // answered, refused, then answered again.
    bool perform(Op op, const QSharedPointer<TcpConnection>& link);
    QByteArray rawHttp(const QByteArray& request);

    // The links' io thread lives longer than any link made on it.
    IoServiceThread m_io;
    // One strand for every TCP and UDP link of the test, all on the same io thread.
    boost::asio::io_context::strand m_strand{m_io.io()};
    StandinProcess m_standin;
    QSharedPointer<OmbrixAccount> m_alice;
};

QSharedPointer<TcpConnection> TestServerCommands::openLink()
{
    QSharedPointer<TcpConnection> link(new TcpConnection(m_io.io(), m_strand));
    if (!link->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey()))
        return QSharedPointer<TcpConnection>();
    return link;
}

QSharedPointer<TcpConnection> TestServerCommands::logIn(const QString& user, const QString& password)
{
    QSharedPointer<TcpConnection> link = openLink();
    // The null check comes first, so Login is never called on a failed link.
    if (!link || !VServerCommands::Login(user, password, link))
        return QSharedPointer<TcpConnection>();
    return link;
}

QSharedPointer<OmbrixAccount> TestServerCommands::account(const QString& user, const QString& password)
{
    // Taken from the stand-in's store: logging in here would replace the user's session.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        // Names are compared without case, so "Alice" matches however the caller writes it.
        if (entry.toObject().value(QStringLiteral("user")).toString().compare(user, Qt::CaseInsensitive) != 0)
            continue;
        QSharedPointer<OmbrixAccount> opened(new OmbrixAccount);
        // Only an entry that opens with the given password is returned. Otherwise the search goes
        // on and may end with a null pointer.
        if (opened->openAccount(entry.toObject().value(QStringLiteral("account")).toString(), password, true))
            return opened;
    }
    return QSharedPointer<OmbrixAccount>();
}

bool TestServerCommands::authenticate(TcpConnection* link, const QSharedPointer<OmbrixAccount>& account)
{
    // An empty challenge ends the check early, so VerifyUser is never sent without one.
    const QByteArray challenge = VServerCommands::GetAuthenticationString(link);
    return !challenge.isEmpty()
        && VServerCommands::VerifyUser(account->getUserName(),
                                       VCryptography::SignMessageRSASHA(account->getPrivateKey(), challenge), link);
}

void TestServerCommands::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    QVERIFY(VCryptography::isAvailable());
    QString error;
    // The 3000 ms heart-beat silence is the limit that badBytesCloseOnlyThatLink waits for when it
    // closes silent links.
    QVERIFY2(m_standin.start(fixture(), {QStringLiteral("--heart-beat-silence"), QStringLiteral("3000")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    // Taken from the store instead of by logging in, so no session is opened for Alice here.
    m_alice = account(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(m_alice);
    QCOMPARE(m_alice->getUserName(), QStringLiteral("Alice"));
}

void TestServerCommands::cleanupTestCase()
{
    m_standin.stop();
}

void TestServerCommands::init()
{
    m_standin.control().clearHooks();
    // A default-built MondrelTimeouts puts back the standard limits that
    // timedOutReplyIsNotTakenLater lowers.
    MondrelTimeouts::set(MondrelTimeouts());
    m_standin.pointClientAt();
}

void TestServerCommands::login_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The name matches without case but the password must match exactly: "alice-PW" differs from
    // AlicePassword only in case and is refused.
    QTest::newRow("exact name") << "Alice" << AlicePassword << true;
    QTest::newRow("name in lower case") << "alice" << AlicePassword << true;
    QTest::newRow("name in upper case") << "ALICE" << AlicePassword << true;
    QTest::newRow("wrong password") << "Alice" << "alice-PW" << false;
    QTest::newRow("another user's password") << "Alice" << BobPassword << false;
    QTest::newRow("empty password") << "Alice" << "" << false;
    // mallory is not in the fixture, so a good password for someone else does not help.
    QTest::newRow("unknown user") << "mallory" << AlicePassword << false;
}

void TestServerCommands::login()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    // A fresh link per row, so a refused login cannot affect the next row.
    const QSharedPointer<TcpConnection> link = openLink();
    QVERIFY(link);
    QCOMPARE(VServerCommands::Login(user, password, link), accepted);
    // Only a logged-in link may act for the user.
    QCOMPARE(!VServerCommands::getAccount(link).isEmpty(), accepted);
}

void TestServerCommands::newLoginReplacesOlderSession()
{
    // The older session must see, in order, a pushed "Local::Logout" and then the end of its link.
    const QSharedPointer<TcpConnection> older = logIn(QStringLiteral("bob"), BobPassword);
    QVERIFY(older);
    SignalLog log(older.data());
    // "BOB" is the same user as "bob", so this login replaces the older one.
    const QSharedPointer<TcpConnection> newer = logIn(QStringLiteral("BOB"), BobPassword);
    QVERIFY(newer);
    QTRY_COMPARE(log.received.size(), 1);
    QCOMPARE(log.received.at(0).second, QStringLiteral("Local::Logout"));
    QTRY_COMPARE(log.ended, 1);
    // The newer link keeps working after taking over.
    QVERIFY(VServerCommands::Ping(newer));
    QVERIFY(!VServerCommands::getAccount(newer).isEmpty());
}

void TestServerCommands::droppedSessionIsSeenByClient()
{
    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("carol"), CarolPassword);
    QVERIFY(link);
    SignalLog log(link.data());
    // One session is closed for "CAROL", although carol logged in with a lower-case name.
    QCOMPARE(m_standin.control().dropSession(QStringLiteral("CAROL")), 1);
    QTRY_COMPARE(log.ended, 1);
    QVERIFY(!link->isConnected());
    // Once the server has closed the link, a ping fails at once.
    QVERIFY(!VServerCommands::Ping(link));
    QTRY_COMPARE(m_standin.control().dropSession(QStringLiteral("carol")), 0);
}

void TestServerCommands::nullAndClosedLinksFailAtOnce()
{
    // Each request with a null link fails at once and returns its empty or invalid value, without
    // any network traffic.
    QVERIFY(!VServerCommands::Login(QStringLiteral("Alice"), AlicePassword, nullptr));
    QVERIFY(!VServerCommands::Ping(nullptr));
    QVERIFY(VServerCommands::getAccount(nullptr).isEmpty());
    QVERIFY(!VServerCommands::getLastAccountSaveTime(nullptr).isValid());
    QVERIFY(VServerCommands::GetAuthenticationString(nullptr).isEmpty());
    QVERIFY(VServerCommands::getExchangeCommands(nullptr).isEmpty());
    QVERIFY(!VServerCommands::InitTunnelConnection(QStringLiteral("Alice"), QStringLiteral("bob"), nullptr));

    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(link);
    // A link closed on the client side makes requests fail without waiting for a timeout.
    link->disconnectFromHost();
    QVERIFY(!VServerCommands::Ping(link));
    // An empty result means no address came back.
    QVERIFY(VServerCommands::SendHostInformation(QStringLiteral("127.0.0.1,"), 1601, link).isEmpty());
    QVERIFY(!VServerCommands::saveAccount(QStringLiteral("text"), link));
}

void TestServerCommands::requestAnsweredAndRefused_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("command");
    const auto row = [](Op op, const char* name, const char* command) {
        QTest::newRow(name) << int(op) << QString::fromLatin1(command);
    };
    row(OpLogin, "Login", "Server::Login");
    row(OpPing, "Ping", "ping");
    row(OpUpdateUserStatus, "UpdateUserStatus", "Server::UpdateUserStatus");
    row(OpSendHostInformation, "SendHostInformation", "Server::SendHostInformation");
    row(OpGetAccount, "getAccount", "Server::getAccount");
    row(OpGetLastAccountSaveTime, "getLastAccountSaveTime", "Server::getLastAccountSaveTime");
    row(OpSaveAccount, "saveAccount", "Server::saveAccount");
    row(OpSetPassword, "setPassword", "Server::setPassword");
    row(OpGetAuthenticationString, "GetAuthenticationString", "User::GetAuthenticationString");
    row(OpVerifyUser, "VerifyUser", "User::AuthenticateUser");
    row(OpGetUserHostInfo, "getUserHostInfo", "Server::getUserHostInfo");
    row(OpGetExchangeCommands, "getExchangeCommands", "Server::getExchangeCommands");
    row(OpGetConnectedUsers, "GetConnectedUsers", "Server::GetConnectedUsers");
    row(OpUpdateVCard, "updateVCard", "Server::updateVCard");
    row(OpGetFollowers, "getFollowers", "Server::getFollowers");
    row(OpGetUserStatus, "getUserStatus", "Server::getUserStatus");
    row(OpGetUserVCard, "getUserVCard", "Server::getUserVCard");
    row(OpGetUserAvatar, "getUserAvatar", "Server::getUserAvatar");
    row(OpFindUser, "findUser", "Server::findUser");
    row(OpGetPrivacySettings, "getPrivacySettings", "Server::getPrivacySettings");
    row(OpUpdatePrivacySettings, "updatePrivacySettings", "Server::updatePrivacySettings");
    row(OpGetOmbrixPlugins, "getOmbrixPlugins", "Server::getOmbrixPlugins");
    row(OpCheckOmbrixUpdate, "checkOmbrixUpdate", "Server::checkOmbrixUpdate");
    row(OpCheckPluginUpdate, "checkPluginUpdate", "Server::checkPluginUpdate");
    row(OpGetAds, "getAds", "Server::getAds");
    row(OpGetUserIp, "getUserIp", "Server::getUserIp");
    row(OpGetServerPublicKey, "getServerPublicKey", "Server::getServerPublicKey");
    row(OpGetUserPublicKey, "getUserPublicKey", "Server::getUserPublicKey");
    row(OpConnectToUser, "ConnectToUser", "Server::ConnectToUser");
    row(OpDisconnectFromUser, "DisconnectFromUser", "Server::DisconnectFromUser");
}

bool TestServerCommands::perform(Op op, const QSharedPointer<TcpConnection>& link)
{
    const StandinControl& control = m_standin.control();
    switch (op) {
    case OpLogin:
        // Uses a new link, so a refused login does not touch the row's link.
        return VServerCommands::Login(QStringLiteral("alice"), AlicePassword, openLink());
    case OpPing:
        return VServerCommands::Ping(link);
    case OpUpdateUserStatus:
        return VServerCommands::UpdateUserStatus(1, link);
    case OpSendHostInformation:
        // The answer must parse as an address; QHostAddress is null for an empty or unparsable
        // string.
        return !QHostAddress(VServerCommands::SendHostInformation(QStringLiteral("127.0.0.9,"), 1601, link)).isNull();
    case OpGetAccount: {
        OmbrixAccount opened;
        // The returned text counts only if it opens as an account with Alice's password.
        return opened.openAccount(VServerCommands::getAccount(link), AlicePassword, true);
    }
    case OpGetLastAccountSaveTime:
        return VServerCommands::getLastAccountSaveTime(link).isValid();
    case OpSaveAccount:
        return VServerCommands::saveAccount(m_alice->saveAccount(), link);
    case OpSetPassword:
        return VServerCommands::setPassword(m_alice->getPasswordValue(), link);
    case OpGetAuthenticationString:
        // A challenge counts only at the exact size VCryptography expects.
        return VServerCommands::GetAuthenticationString(link).size() == VCryptography::ChallengeSize;
    case OpVerifyUser:
        return authenticate(link.data(), m_alice);
    case OpGetUserHostInfo: {
        // Publishes two addresses first. The record read back must have exactly two fields, and
        // the addresses keep their trailing comma.
        VServerCommands::SendHostInformation(QStringLiteral("127.0.0.9,127.0.0.10,"), 1601, link);
        // Looked up as "alice" to check Alice's entry without caring about case.
        const MtkConfig info = VServerCommands::getUserHostInfo(QStringLiteral("alice"));
        return info.size() == 2 && info.gv(QStringLiteral("addresses")) == QLatin1String("127.0.0.9,127.0.0.10,")
            && info.gv(QStringLiteral("tcpPort")) == QLatin1String("1601");
    }
    case OpGetExchangeCommands: {
        // A refused call takes nothing: the record is still there for the next.
        MtkConfig stored;
        stored.SetID();
        stored.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"));
        if (!control.storeExchange(QStringLiteral("Alice"), stored))
            return false;
        const QList<MtkConfig> records = VServerCommands::getExchangeCommands(link);
        // The fetched list ends with the record stored just before, which shows that this call
        // took it.
        return !records.isEmpty() && records.last() == stored;
    }
    case OpGetConnectedUsers: {
        QStringList users = VServerCommands::GetConnectedUsers(link);
        // Sorted because the server does not promise an order.
        users.sort();
        return users == QStringList({QStringLiteral("bob"), QStringLiteral("carol")});
    }
    case OpUpdateVCard:
        return VServerCommands::updateVCard(m_alice->getVCard()->SerializeStructure(), link);
    case OpGetFollowers:
        return !VServerCommands::getFollowers(QStringLiteral("alice")).isEmpty();
    case OpGetUserStatus:
        // "alice,bob," gives exactly two keys. The trailing comma does not add an empty name.
        return MainServerCommands::getUserStatus(QStringLiteral("alice,bob,")).keys()
            == QStringList({QStringLiteral("user::alice"), QStringLiteral("user::bob")});
    case OpGetUserVCard: {
        const VDataStructurePtr vcard = MainServerCommands::getUserVCard(QStringLiteral("bob"));
        return vcard && vcard->gv(QStringLiteral("fullName")) == QLatin1String("Bob Berg");
    }
    case OpGetUserAvatar:
        return MainServerCommands::getUserAvatar(QStringLiteral("Alice")).startsWith("\x89PNG");
    case OpFindUser: {
        // carol hid herself from searches.
        const QList<MtkConfig> found = MainServerCommands::findUser(QStringLiteral("BERG"));
        // Of the two users named Berg, only bob is found, and his country comes with him.
        return found.size() == 1 && found.first().gv(QStringLiteral("username")) == QLatin1String("bob")
            && found.first().gv(QStringLiteral("country")) == QLatin1String("NO");
    }
    case OpGetPrivacySettings: {
        const QMap<QString, VDataStructurePtr> settings =
            MainServerCommands::getPrivacySettings({QStringLiteral("alice"), QStringLiteral("nobody")});
        return settings.keys() == QStringList({QStringLiteral("alice")})
            && settings.value(QStringLiteral("alice"))->GetValue(QStringLiteral("everyonecanseemyfollowers")) == "1";
    }
    case OpUpdatePrivacySettings:
        // Sends Alice's own privacy settings back, so the stored values stay the same across rows.
        return MainServerCommands::updatePrivacySettings(QStringLiteral("alice"), m_alice->serializePrivacySettings());
    case OpGetOmbrixPlugins: {
        const VDataStructurePtr plugins = MainServerCommands::getOmbrixPlugins(QStringLiteral("win32"));
        return plugins && plugins->count() == 1
            && plugins->GetStructureByPos(0)->gv(QStringLiteral("Path")) == m_standin.webBase() + "/plugins/libnotes.so";
    }
    case OpCheckOmbrixUpdate:
        // Version 1096 is below the 1097 entry, so its address is returned.
        return MainServerCommands::checkOmbrixUpdate(QStringLiteral("win32"), 1096)
            == m_standin.webBase() + "/updates/setup1097.exe";
    case OpCheckPluginUpdate:
        // Version 2 of pelidor is below 3, so its update address is returned.
        return MainServerCommands::checkPluginUpdate(QStringLiteral("pelidor"), QStringLiteral("win32"), 2)
            == m_standin.webBase() + "/updates/pelidor3.so";
    case OpGetAds: {
        const QMap<QString, QString> ads = MainServerCommands::getAds();
        return ads.value(QStringLiteral("big")) == m_standin.webBase() + "/ads/big.html"
            && ads.contains(QStringLiteral("small"));
    }
    case OpGetUserIp:
        return VUtilities::getUserIp(QStringLiteral("bob")) == m_standin.address();
    case OpGetServerPublicKey:
        return VUtilities::getServerPublicKey(QStringLiteral("bob")) == m_standin.serverKey();
    case OpGetUserPublicKey:
        return VUtilities::getUserPublicKey(QStringLiteral("Alice")) == m_alice->getPublicKey();
    case OpConnectToUser:
        // Arguments are given as (dave, Alice). readOnlyRequestsWithoutLoginLink checks that this
        // stores a link from Alice to dave.
        return VServerCommands::ConnectToUser(QStringLiteral("dave"), QStringLiteral("Alice"));
    case OpDisconnectFromUser:
        // Made first, so the disconnect has a link to remove in each of the three calls.
        VServerCommands::ConnectToUser(QStringLiteral("dave"), QStringLiteral("Alice"));
        return VServerCommands::DisconnectFromUser(QStringLiteral("dave"), QStringLiteral("Alice"));
    }
    // Only reached for an int outside the Op values.
    return false;
}

void TestServerCommands::requestAnsweredAndRefused()
{
    QFETCH(int, op);
    QFETCH(QString, command);
    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(link);
    // Alice's session link is made per row and used by every case that needs a link.
    QVERIFY2(perform(Op(op), link), "answered");
    // refuse with no count blocks only the next request of this command.
    m_standin.control().refuse(command);
    QVERIFY2(!perform(Op(op), link), "refused");
    // The refusal was for one request only.
    QVERIFY2(perform(Op(op), link), "answered again");
    // Removes any link the ConnectToUser rows left, because a later disconnect test checks that a
    // second disconnect fails.
    VServerCommands::DisconnectFromUser(QStringLiteral("dave"), QStringLiteral("Alice"));
}

void TestServerCommands::readOnlyRequestsWithoutLoginLink()
{
    {
        const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("Alice"), AlicePassword);
        QVERIFY(link);
        // Disconnected inside the block, so Alice has no session while the read-only requests
        // below run.
        link->disconnectFromHost();
    }
    // Read-only requests open links of their own; acting for the user needs a login.
    QCOMPARE(VUtilities::getUserIp(QStringLiteral("bob")), m_standin.address());
    QVERIFY(MainServerCommands::getUserVCard(QStringLiteral("bob")));
    QVERIFY(!VServerCommands::getFollowers(QStringLiteral("bob")).isEmpty());
    // Acting for Alice fails without a logged-in link, even though the read-only requests above
    // worked.
    QVERIFY(!VServerCommands::ConnectToUser(QStringLiteral("dave"), QStringLiteral("Alice")));
    QVERIFY(!MainServerCommands::updatePrivacySettings(QStringLiteral("Alice"), m_alice->serializePrivacySettings()));

    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("alice"), AlicePassword);
    QVERIFY(link);
    QVERIFY(VServerCommands::ConnectToUser(QStringLiteral("dave"), QStringLiteral("Alice")));
    // Only for the logged-in user.
    QVERIFY(!VServerCommands::ConnectToUser(QStringLiteral("dave"), QStringLiteral("bob")));
    bool linked = false;
    for (const QJsonValue& l : m_standin.control().show(QStringLiteral("links"))) {
        linked |= l.toObject().value(QStringLiteral("from")).toString() == QLatin1String("Alice")
            && l.toObject().value(QStringLiteral("to")).toString() == QLatin1String("dave");
    }
    QVERIFY(linked);
    QVERIFY(VServerCommands::DisconnectFromUser(QStringLiteral("dave"), QStringLiteral("alice")));
    // The link is already gone, so a second disconnect fails.
    QVERIFY(!VServerCommands::DisconnectFromUser(QStringLiteral("dave"), QStringLiteral("alice")));
}

void TestServerCommands::lookupsIgnoreCase()
{
    const QByteArray key = VUtilities::getUserPublicKey(QStringLiteral("alice"));
    QVERIFY(!key.isEmpty());
    QCOMPARE(VUtilities::getUserPublicKey(QStringLiteral("ALICE")), key);
    QCOMPARE(VUtilities::getUserIp(QStringLiteral("BoB")), m_standin.address());
    QCOMPARE(VUtilities::getServerPublicKey(QStringLiteral("CAROL")), m_standin.serverKey());
    QVERIFY(VUtilities::getUserIp(QStringLiteral("nobody")).isEmpty());
    QVERIFY(VUtilities::getUserPublicKey(QStringLiteral("nobody")).isEmpty());
    QVERIFY(VUtilities::getServerPublicKey(QStringLiteral("nobody")).isEmpty());
    // An empty name finds no address.
    QVERIFY(VUtilities::getUserIp(QString()).isEmpty());

    const QSharedPointer<TcpConnection> bob = logIn(QStringLiteral("bob"), BobPassword);
    QVERIFY(bob);
    // A non-empty answer shows that bob's host information was stored.
    QVERIFY(!VServerCommands::SendHostInformation(QStringLiteral("127.0.0.5,"), 1602, bob).isEmpty());
    QCOMPARE(VServerCommands::getUserHostInfo(QStringLiteral("BOB")).gv(QStringLiteral("addresses")),
             QStringLiteral("127.0.0.5,"));
    // The status key repeats the name as it was asked, "user::BOB", and "1" is the value while bob
    // is logged in.
    QCOMPARE(MainServerCommands::getUserStatus(QStringLiteral("BOB")).gv(QStringLiteral("user::BOB")),
             QStringLiteral("1"));
    // Off-line users have no host information and show as "0".
    bob->disconnectFromHost();
    QTRY_VERIFY(VServerCommands::getUserHostInfo(QStringLiteral("bob")).isEmpty());
    // A name the service does not know still gets a key, with "0".
    QCOMPARE(MainServerCommands::getUserStatus(QStringLiteral("bob,nobody,")).gv(QStringLiteral("user::nobody")),
             QStringLiteral("0"));
    QCOMPARE(MainServerCommands::getUserStatus(QStringLiteral("bob")).gv(QStringLiteral("user::bob")),
             QStringLiteral("0"));
}

void TestServerCommands::directoryKeyPinnedOnFirstUse()
{
    // No login link: look-ups go to the directory itself.
    if (const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("dave"), QStringLiteral("dave-pw")))
        link->disconnectFromHost();
    // Both pinned values are cleared, so the next look-up is the first use.
    PSettings::SetValue(QStringLiteral("mainserverkey"), QString());
    PSettings::SetValue(QStringLiteral("mainserverkeyaddress"), QString());
    // On first use the key is pinned and the look-up works. The server's key and address are then
    // saved in the settings.
    QCOMPARE(VUtilities::getUserIp(QStringLiteral("bob")), m_standin.address());
    QCOMPARE(PSettings::GetValue(QStringLiteral("mainserverkey")).toString().toLatin1(), m_standin.serverKey());
    QCOMPARE(PSettings::GetValue(QStringLiteral("mainserverkeyaddress")).toString(), m_standin.address());

    // A pinned key the directory does not hold: nothing is believed.
    QByteArray otherPrivate;
    QByteArray otherPublic;
    QVERIFY(VCryptography::GenerateKeyPair(&otherPrivate, &otherPublic));
    // A newly made key is pinned in place of the server's.
    PSettings::SetValue(QStringLiteral("mainserverkey"), QString::fromLatin1(otherPublic));
    QVERIFY(VUtilities::getUserIp(QStringLiteral("bob")).isEmpty());
    QVERIFY(MainServerCommands::getUserVCard(QStringLiteral("bob")).isNull());
    // The failed look-ups leave the wrong pin as it was; the server's key is not put back.
    QCOMPARE(PSettings::GetValue(QStringLiteral("mainserverkey")).toString().toLatin1(), otherPublic);
}

void TestServerCommands::accountSaveTimeFollowsHook()
{
    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(link);
    const QDateTime before = VServerCommands::getLastAccountSaveTime(link);
    QVERIFY(before.isValid());
    // The time includes 123 ms, so the checks below show that milliseconds are kept.
    const QDateTime set(QDate(2012, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
    QCOMPARE(m_standin.control().setSaveTime(QStringLiteral("Alice"), set), set);
    QCOMPARE(VServerCommands::getLastAccountSaveTime(link), set);
    // shiftSaveTime moves the time by -60 s and returns the new time, so the time read before it
    // is 60000 ms later.
    QCOMPARE(VServerCommands::getLastAccountSaveTime(link).msecsTo(m_standin.control().shiftSaveTime(QStringLiteral("alice"), -60)),
             qint64(-60000));
    // A save replaces the text whole and is newer than any time before it.
    const QString text = m_alice->saveAccount();
    QVERIFY(VServerCommands::saveAccount(text, link));
    // The saved text is read back exactly, and its time is later than the 2012 time set above.
    QVERIFY(VServerCommands::getLastAccountSaveTime(link) > set);
    QCOMPARE(VServerCommands::getAccount(link), text);
}

void TestServerCommands::statusChangesArePushed()
{
    const QSharedPointer<TcpConnection> carol = logIn(QStringLiteral("carol"), CarolPassword);
    const QSharedPointer<TcpConnection> alice = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(carol && alice);
    // carol lists Alice as a contact, so Alice's status changes are pushed to carol's link.
    SignalLog log(carol.data());
    QVERIFY(VServerCommands::UpdateUserStatus(2, alice));
    QTRY_COMPARE(log.received.size(), 1);
    // The notice is read by the ID that the signal gave.
    MtkConfig notice = carol->getCommand(log.received.at(0).first, 0);
    QCOMPARE(notice.gv(QStringLiteral("command")), QStringLiteral("Local::userStatusChanged"));
    QCOMPARE(notice.gv(QStringLiteral("username")), QStringLiteral("Alice"));
    QCOMPARE(notice.gv(QStringLiteral("status")), QStringLiteral("2"));
    QCOMPARE(MainServerCommands::getUserStatus(QStringLiteral("Alice,carol,")).gv(QStringLiteral("user::Alice")),
             QStringLiteral("2"));
    // A status of 7 is refused.
    QVERIFY(!VServerCommands::UpdateUserStatus(7, alice));

    // A dropped session shows as off-line to those linked to it.
    m_standin.control().dropSession(QStringLiteral("alice"));
    // Closing Alice's session sends carol a second notice, with status "0".
    QTRY_COMPARE(log.received.size(), 2);
    notice = carol->getCommand(log.received.at(1).first, 0);
    QCOMPARE(notice.gv(QStringLiteral("command")), QStringLiteral("Local::userStatusChanged"));
    QCOMPARE(notice.gv(QStringLiteral("status")), QStringLiteral("0"));
    const QSharedPointer<TcpConnection> again = logIn(QStringLiteral("Alice"), AlicePassword);
    // Alice logs in again and ends the test with status 1.
    QVERIFY(VServerCommands::UpdateUserStatus(1, again));
}

void TestServerCommands::exchangeStorePushAndFetch()
{
    const QSharedPointer<TcpConnection> carol = logIn(QStringLiteral("carol"), CarolPassword);
    QVERIFY(carol);
    SignalLog log(carol.data());
    // Each fetch returns at most two records, so the three records sent come back in batches of 2
    // and 1.
    m_standin.control().setExchangeBatch(2);

    QList<MtkConfig> sent;
    for (int i = 0; i < 3; ++i) {
        MtkConfig record;
        record.SetID();
        record.sv(QStringLiteral("command"), QStringLiteral("notes:::text"));
        // Each payload has a different size and fill byte, so a mix-up between records would be
        // seen. The three are 70000, 70001 and 70002 bytes.
        record.SetValue(QStringLiteral("payload"), QByteArray(70000 + i, char('a' + i)));
        // The sender cannot speak for someone else.
        record.sv(QStringLiteral("Ombrix::sender"), QStringLiteral("mallory"));
        // "CAROL" finds carol, and each send is signed with Alice's account.
        QVERIFY(VServerCommands::sendExchangeCommand(QStringLiteral("CAROL"), record, m_alice));
        sent.append(record);
    }
    // Each stored record is announced to carol's link on its own.
    QTRY_COMPARE(log.received.size(), 3);
    for (const auto& announced : qAsConst(log.received))
        QCOMPARE(announced.second, QStringLiteral("Local::ExchangeMessageAvailable"));

    // Fetched over a link signed in as carol, as the client does it.
    const QSharedPointer<OmbrixAccount> carolAccount = account(QStringLiteral("carol"), CarolPassword);
    QVERIFY(carolAccount);
    // A second link for carol, so the records are fetched on a link signed in as her, not on her
    // login link.
    const QSharedPointer<TcpConnection> fetcher = openLink();
    QVERIFY(fetcher);
    // Before it is signed in, the link gets nothing, even though carol has records waiting.
    QVERIFY(VServerCommands::getExchangeCommands(fetcher).isEmpty());
    QVERIFY(authenticate(fetcher.data(), carolAccount));
    QList<MtkConfig> fetched;
    // At most five calls, so a store that never empties cannot loop forever. An empty batch ends
    // the loop.
    for (int call = 0; call < 5; ++call) {
        const QList<MtkConfig> batch = VServerCommands::getExchangeCommands(fetcher);
        QVERIFY(batch.size() <= 2);
        if (batch.isEmpty())
            break;
        fetched += batch;
    }
    QCOMPARE(fetched.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(fetched.at(i).gv(QStringLiteral("ID")), sent.at(i).gv(QStringLiteral("ID")));
        QCOMPARE(fetched.at(i).GetValue(QStringLiteral("payload")), sent.at(i).GetValue(QStringLiteral("payload")));
        // The "mallory" written by the sender was replaced with the signed-in sender's name.
        QCOMPARE(fetched.at(i).gv(QStringLiteral("Ombrix::sender")), QStringLiteral("Alice"));
    }
    QVERIFY(VServerCommands::getExchangeCommands(fetcher).isEmpty());

    // A trigger announces a non-empty store only.
    MtkConfig trigger;
    trigger.SetID();
    trigger.sv(QStringLiteral("command"), QStringLiteral("User::GetExchangeCommandTrigger"));
    MtkConfig stored;
    stored.SetID();
    stored.sv(QStringLiteral("command"), QStringLiteral("Local::Logout"));
    // One record is stored, so the first trigger has something to announce.
    QVERIFY(m_standin.control().storeExchange(QStringLiteral("carol"), stored));
    carol->pushCommand(trigger);
    QTRY_COMPARE(log.received.size(), 4);
    // The fetch empties the store again, so the second trigger finds nothing.
    QCOMPARE(VServerCommands::getExchangeCommands(fetcher).size(), 1);
    trigger.SetID();
    carol->pushCommand(trigger);
    // Handled in order: once the ping is answered, the trigger was seen.
    QVERIFY(VServerCommands::Ping(carol));
    // Delivers any queued signal before the count is checked, so a late fourth announcement would
    // be seen.
    QCoreApplication::processEvents();
    QCOMPARE(log.received.size(), 4);

    // Unknown receivers and unsigned senders are refused.
    QVERIFY(!VServerCommands::sendExchangeCommand(QStringLiteral("nobody"), stored, m_alice));
    // A null account and an empty account are both refused as unsigned.
    QVERIFY(!VServerCommands::sendExchangeCommand(QStringLiteral("carol"), stored, QSharedPointer<OmbrixAccount>()));
    QVERIFY(!VServerCommands::sendExchangeCommand(QStringLiteral("carol"), stored,
                                                  QSharedPointer<OmbrixAccount>(new OmbrixAccount)));
}

void TestServerCommands::exchangeStoreFailsOnRequest()
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Local::vcardupdate"));
    record.sv(QStringLiteral("username"), QStringLiteral("Alice"));
    // The next two stores fail and the third succeeds, so dave ends with exactly one record.
    m_standin.control().failStores(2);
    QVERIFY(!VServerCommands::sendExchangeCommand(QStringLiteral("dave"), record, m_alice));
    QVERIFY(!VServerCommands::sendExchangeCommand(QStringLiteral("dave"), record, m_alice));
    QVERIFY(VServerCommands::sendExchangeCommand(QStringLiteral("dave"), record, m_alice));
    int stored = 0;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() == QLatin1String("dave"))
            stored = entry.toObject().value(QStringLiteral("records")).toArray().size();
    }
    QCOMPARE(stored, 1);
}

void TestServerCommands::sendServerCommand()
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Local::RemoveUserFromFollowers"));
    record.sv(QStringLiteral("username"), QStringLiteral("Alice"));
    // Wraps the record for bob, signed with Alice's account. An empty result means the wrapping
    // failed.
    MtkConfig wrapped = VServerCommands::prepareExchangeCommand(QStringLiteral("bob"), record, m_alice);
    QVERIFY(wrapped.size() > 0);
    // The buffered sender's key comes and goes; the server ignores it anyway.
    wrapped.sv(QStringLiteral("bufferedmessagerecepient"), QStringLiteral("bob"));
    const MtkConfig reply = NetworkUtilities::SendServerCommand(wrapped, m_standin.address(), QStringLiteral("2004"),
                                                                true, m_alice);
    // The reply carries the request's ID, so it can be matched to the request.
    QCOMPARE(reply.gv(QStringLiteral("ID")), wrapped.gv(QStringLiteral("ID")));
    QVERIFY(reply.checkResult());
    bool found = false;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() != QLatin1String("bob"))
            continue;
        for (const QJsonValue& r : entry.toObject().value(QStringLiteral("records")).toArray()) {
            const MtkConfig storedRecord = StandinControl::recordFromJson(r.toObject());
            found |= storedRecord.gv(QStringLiteral("ID")) == record.gv(QStringLiteral("ID"))
                && storedRecord.gv(QStringLiteral("Ombrix::sender")) == QLatin1String("Alice");
        }
    }
    QVERIFY(found);

    MtkConfig unknown = ServerProtocol::request(QStringLiteral("noSuchThing"));
    const MtkConfig refused = NetworkUtilities::SendServerCommand(unknown, m_standin.address(), QStringLiteral("2004"),
                                                                  true, m_alice);
    QCOMPARE(refused.gv(QStringLiteral("ID")), unknown.gv(QStringLiteral("ID")));
    QVERIFY(!refused.checkResult());
    // Without signing in, nobody may store.
    wrapped.SetID();
    // With the fourth argument false and no account, the command cannot be signed and the server
    // refuses to store it.
    QVERIFY(!NetworkUtilities::SendServerCommand(wrapped, m_standin.address(), QStringLiteral("2004"), false,
                                                 QSharedPointer<OmbrixAccount>())
                 .checkResult());
    // No server known at that address.
    QVERIFY(NetworkUtilities::SendServerCommand(wrapped, QStringLiteral("127.0.0.1"), QStringLiteral("2004"), true,
                                                m_alice)
                .isEmpty());
}

// The opener signs in as Alice and asks for a tunnel to bob. bob's main link is told, with a
// tunnel ID, and a second link accepts with that ID. After that, records pass between the opener
// and the acceptor through the server.
void TestServerCommands::tunnelRelaysBothWays()
{
    const QSharedPointer<TcpConnection> bobMain = logIn(QStringLiteral("bob"), BobPassword);
    QVERIFY(bobMain);
    SignalLog pushed(bobMain.data());
    const QSharedPointer<TcpConnection> opener = openLink();
    QVERIFY(opener);
    SignalLog atOpener(opener.data());
    QVERIFY(authenticate(opener.data(), m_alice));
    // InitTunnelConnection only returns once the other side has accepted, so it runs on another
    // thread while this thread reads bob's notice and accepts.
    std::future<bool> opened = std::async(std::launch::async, [opener] {
        return VServerCommands::InitTunnelConnection(QStringLiteral("Alice"), QStringLiteral("bob"), opener);
    });
    QTRY_COMPARE(pushed.received.size(), 1);
    const MtkConfig notice = bobMain->getCommand(pushed.received.at(0).first, 0);
    QCOMPARE(notice.gv(QStringLiteral("command")), QStringLiteral("Local::InitTunnelConnection"));
    QCOMPARE(notice.gv(QStringLiteral("sender")), QStringLiteral("Alice"));
    // The key is spelled "tunelid" in the notice, and is read with that spelling.
    const QString tunnelId = notice.gv(QStringLiteral("tunelid"));
    QVERIFY(!tunnelId.isEmpty());

    const QSharedPointer<TcpConnection> acceptor = openLink();
    QVERIFY(acceptor);
    SignalLog atAcceptor(acceptor.data());
    QVERIFY(VServerCommands::AcceptTunnelConnection(tunnelId, acceptor));
    // The opener's call ends true once the acceptor is in.
    QVERIFY(opened.get());

    // Whole records, "ID" kept, each way; a request on one end is answered by the other.
    MtkConfig toBob;
    toBob.SetID();
    toBob.sv(QStringLiteral("command"), QStringLiteral("chat:::message"));
    // A 200000-byte value, to check that large records pass the tunnel whole.
    toBob.SetValue(QStringLiteral("data"), QByteArray(200000, 'x'));
    opener->pushCommand(toBob);
    QTRY_COMPARE(atAcceptor.received.size(), 1);
    // The record is read by its ID and must equal the one sent, field for field.
    QCOMPARE(acceptor->getCommand(toBob.gv(QStringLiteral("ID")), 0), toBob);

    // sendCommand waits up to 10000 ms for its answer, so it runs on another thread while this
    // thread answers from the opener.
    std::future<MtkConfig> answered = std::async(std::launch::async, [acceptor] {
        MtkConfig ping;
        ping.SetID();
        ping.sv(QStringLiteral("command"), QStringLiteral("ping"));
        return acceptor->sendCommand(ping, 10000);
    });
    QTRY_COMPARE(atOpener.received.size(), 1);
    const MtkConfig ping = opener->getCommand(atOpener.received.at(0).first, 0);
    QCOMPARE(ping.gv(QStringLiteral("command")), QStringLiteral("ping"));
    MtkConfig pong;
    // The pong takes the ping's ID, which is how sendCommand on the acceptor matches it as its
    // answer.
    pong.SetValue(QStringLiteral("ID"), ping.GetValue(QStringLiteral("ID")));
    pong.sv(QStringLiteral("command"), QStringLiteral("pong"));
    pong.SetResult(true);
    opener->pushCommand(pong);
    QCOMPARE(answered.get(), pong);

    // One end closing closes the other.
    opener->disconnectFromHost();
    // The acceptor's link ends once, after the opener disconnects.
    QTRY_COMPARE(atAcceptor.ended, 1);
}

void TestServerCommands::tunnelIdIsUsedOnce()
{
    const QSharedPointer<TcpConnection> bobMain = logIn(QStringLiteral("bob"), BobPassword);
    QVERIFY(bobMain);
    SignalLog pushed(bobMain.data());
    // Only a signed-in link may open one, and only to an on-line peer.
    const QSharedPointer<TcpConnection> anonymous = openLink();
    // A link that is not signed in cannot open a tunnel.
    QVERIFY(!VServerCommands::InitTunnelConnection(QStringLiteral("Alice"), QStringLiteral("bob"), anonymous));
    const QSharedPointer<TcpConnection> opener = openLink();
    QVERIFY(authenticate(opener.data(), m_alice));
    // dave is not logged in, so no tunnel to him can be opened.
    QVERIFY(!VServerCommands::InitTunnelConnection(QStringLiteral("Alice"), QStringLiteral("dave"), opener));
    // An ID the server never gave is refused.
    QVERIFY(!VServerCommands::AcceptTunnelConnection(QStringLiteral("0123456789abcdef"), openLink()));

    std::future<bool> opened = std::async(std::launch::async, [opener] {
        return VServerCommands::InitTunnelConnection(QStringLiteral("Alice"), QStringLiteral("bob"), opener);
    });
    QTRY_COMPARE(pushed.received.size(), 1);
    const QString tunnelId = bobMain->getCommand(pushed.received.at(0).first, 0).gv(QStringLiteral("tunelid"));
    QVERIFY(VServerCommands::AcceptTunnelConnection(tunnelId, openLink()));
    QVERIFY(opened.get());
    // The ID was already used by the accept above, so a second accept is refused.
    QVERIFY(!VServerCommands::AcceptTunnelConnection(tunnelId, openLink()));
}

void TestServerCommands::udpPeersMeetThroughTheServer()
{
    const QSharedPointer<OmbrixAccount> bob = account(QStringLiteral("bob"), BobPassword);
    QVERIFY(bob);
    const QSharedPointer<TcpConnection> bobMain = logIn(QStringLiteral("bob"), BobPassword);
    QVERIFY(bobMain);
    SignalLog pushed(bobMain.data());

    // The opener looks up bob's public key and a new session ID, then waits in connectToHost until
    // bob's side joins, so it runs on another thread.
    QSharedPointer<UdpConnection> opener(new UdpConnection(m_io.io(), m_strand));
    const QString session = QUuid::createUuid().toString();
    const QString address = m_standin.address();
    const QByteArray bobKey = VUtilities::getUserPublicKey(QStringLiteral("bob"));
    std::future<bool> opened = std::async(std::launch::async, [=] {
        return opener->connectToHost(session, address, QStringLiteral("Alice"), QStringLiteral("bob"), bobKey, false);
    });
    QTRY_COMPARE(pushed.received.size(), 1);
    const MtkConfig notice = bobMain->getCommand(pushed.received.at(0).first, 0);
    QCOMPARE(notice.gv(QStringLiteral("command")), QStringLiteral("Local::InitUdpConnection"));
    QCOMPARE(notice.gv(QStringLiteral("sender")), QStringLiteral("Alice"));

    QSharedPointer<UdpConnection> acceptor(new UdpConnection(m_io.io(), m_strand));
    SignalLog atAcceptor(acceptor.data());
    // The acceptor gets bob's keys from his account so it can join as bob.
    acceptor->setKeys(bob->getPrivateKey(), bob->getPublicKey());
    // Joins using the sender and session ID from the notice pushed to bob's main link.
    QVERIFY(acceptor->connectToHost(notice.gv(QStringLiteral("sender")), address, QStringLiteral("bob"),
                                    notice.gv(QStringLiteral("sessionid"))));
    QVERIFY(opened.get());
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("chat:::message"));
    // A 100000-byte value, to check that a large record passes whole.
    record.SetValue(QStringLiteral("data"), QByteArray(100000, 'u'));
    opener->pushCommand(record);
    QTRY_COMPARE(atAcceptor.received.size(), 1);
    QCOMPARE(acceptor->getCommand(record.gv(QStringLiteral("ID")), 0), record);

    // Nobody to meet: refused.
    QSharedPointer<UdpConnection> lonely(new UdpConnection(m_io.io(), m_strand));
    // dave is not logged in, so nobody can answer the request and connectToHost fails.
    QVERIFY(!lonely->connectToHost(QUuid::createUuid().toString(), address, QStringLiteral("Alice"),
                                   QStringLiteral("dave"), VUtilities::getUserPublicKey(QStringLiteral("dave")), false));
}

void TestServerCommands::followersStream()
{
    // "BOB" is looked up without case. The stream is a QDataStream in Qt 4.6 format: a count, then
    // a name and a date for each follower.
    const QByteArray stream = VServerCommands::getFollowers(QStringLiteral("BOB"));
    QDataStream in(stream);
    in.setVersion(QDataStream::Qt_4_6);
    qint32 count = 0;
    QString name;
    QDateTime date;
    in >> count >> name >> date;
    QCOMPARE(in.status(), QDataStream::Ok);
    // atEnd shows that nothing follows the one entry.
    QVERIFY(in.atEnd());
    QCOMPARE(count, 1);
    QCOMPARE(name, QStringLiteral("Alice"));
    QCOMPARE(date, QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7), Qt::UTC));
    QVERIFY(VServerCommands::getFollowers(QStringLiteral("nobody")).isEmpty());
    // An unknown user and a user nobody follows both give an empty stream, not a stream with a
    // count of zero.
    QVERIFY(VServerCommands::getFollowers(QStringLiteral("dave")).isEmpty());
}

void TestServerCommands::postFileToUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("hook");
    QTest::addColumn<bool>("accepted");
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("web:::note"));
    // Non-ASCII text and characters that mean something in Base64 and URLs, to check that the body
    // is not changed on the way.
    record.sv(QStringLiteral("text"), QStringLiteral("caf\u00e9 + 1/2 = ?"));
    // Five bytes, given with their length so the NUL is kept.
    record.SetValue(QStringLiteral("bytes"), QByteArray("\0\xff+/=", 5));
    const QByteArray post = conversationPost(record);
    const QString page = QStringLiteral("/webconversation/conversationcommands.aspx");
    QTest::newRow("record") << page << post << QString() << true;
    // Text that is not Base64 is refused.
    QTest::newRow("not Base64") << page << QByteArray("%%%") << QString() << false;
    // Valid Base64 whose bytes do not form a record is refused.
    QTest::newRow("not a record") << page << QByteArray("aGVsbG8=") << QString() << false;
    // The "404", "302" and "error" hooks make the page answer that way, and each is counted as a
    // failed post.
    QTest::newRow("answered 404") << page << post << QStringLiteral("404") << false;
    QTest::newRow("answered 302") << page << post << QStringLiteral("302") << false;
    QTest::newRow("answered 500") << page << post << QStringLiteral("error") << false;
    QTest::newRow("no such page") << QStringLiteral("/nothing.aspx") << post << QString() << false;
}

void TestServerCommands::postFileToUrl()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, data);
    QFETCH(QString, hook);
    QFETCH(bool, accepted);
    // A hook is set only for rows that have one. init clears it before the next row.
    if (!hook.isEmpty())
        m_standin.control().setWebMode(path, hook);
    // The number of posts before this one, so a post accepted here must add exactly one.
    const int before = m_standin.control().show(QStringLiteral("posts")).size();
    QCOMPARE(NetworkUtilities::postFileToUrl(m_standin.webBase() + path, data, QStringLiteral("command")), accepted);
    if (!accepted)
        return;
    const QJsonArray posts = m_standin.control().show(QStringLiteral("posts"));
    QCOMPARE(posts.size(), before + 1);
    MtkConfig expected;
    // The expected record is decoded from the row's data, the same way conversationPost built it.
    QVERIFY(expected.DeserializeConfig(QString::fromLatin1(QByteArray::fromBase64(data))));
    QCOMPARE(StandinControl::recordFromJson(posts.last().toObject().value(QStringLiteral("record")).toObject()),
             expected);
}

void TestServerCommands::tcpActiveIp_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("found");
    // {open} is an address with a listener; {closed} one without.
    QTest::newRow("first closed") << "{closed},{open}," << true;
    QTest::newRow("first open") << "{open},{closed}," << true;
    // A single address with no trailing comma still counts.
    QTest::newRow("bare, no comma") << "{open}" << true;
    // Entries that are not addresses are skipped, not treated as an error.
    QTest::newRow("names are skipped") << "localhost,not an address,{open}," << true;
    QTest::newRow("all closed") << "{closed}," << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("commas only") << ",,," << false;
}

void TestServerCommands::tcpActiveIp()
{
    QFETCH(QString, list);
    QFETCH(bool, found);
    // A port of our own on the stand-in's address; nothing listens on it at the next address.
    QTcpServer listener;
    // Port 0 lets the system pick a free port, which is then used as the port to probe.
    QVERIFY(listener.listen(QHostAddress(m_standin.address()), 0));
    const QString port = QString::number(listener.serverPort());
    const QStringList parts = m_standin.address().split(QLatin1Char('.'));
    const QString closed = QStringLiteral("127.0.0.%1").arg(parts.last().toInt() % 250 + 1);
    list.replace(QLatin1String("{open}"), m_standin.address()).replace(QLatin1String("{closed}"), closed);
    QCOMPARE(NetworkUtilities::getTcpActiveIp(list, port), found ? m_standin.address() : QString());
    // A port that is not a number finds nothing, even on the open address.
    QVERIFY(NetworkUtilities::getTcpActiveIp(m_standin.address(), QStringLiteral("no port")).isEmpty());
}

void TestServerCommands::timedOutReplyIsNotTakenLater()
{
    const QSharedPointer<TcpConnection> link = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(link);
    const QDateTime saved = VServerCommands::getLastAccountSaveTime(link);
    QVERIFY(saved.isValid());
    MondrelTimeouts timeouts;
    timeouts.request = 3000;
    // The request limit is cut to 3000 ms for this test only. init and the end of the test put
    // back the defaults.
    MondrelTimeouts::set(timeouts);
    // The first reply comes while the second request waits for its own,
    // which has half its limit to spare on a loaded machine.
    m_standin.control().delay(QStringLiteral("Server::getAccount"), 3500);
    m_standin.control().delay(QStringLiteral("Server::getLastAccountSaveTime"), 1500);
    // getAccount is delayed 3500 ms, so it fails at about 3000 ms, and its reply arrives about 500
    // ms later. The second request, sent then, waits until about 4500 ms and must take its own
    // answer, not the late one.
    QVERIFY(VServerCommands::getAccount(link).isEmpty());
    QCOMPARE(VServerCommands::getLastAccountSaveTime(link), saved);
    // Nothing answers at all: the request ends with the limit.
    m_standin.control().dropRequests(QStringLiteral("ping"));
    QVERIFY(!VServerCommands::Ping(link));
    MondrelTimeouts::set(MondrelTimeouts());
    // With the default limits, the same link still answers, so the timeouts did not close it.
    QVERIFY(VServerCommands::Ping(link));
    QVERIFY(!VServerCommands::getAccount(link).isEmpty());
}

void TestServerCommands::badBytesCloseOnlyThatLink_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Text that is not a frame at all.
    QTest::newRow("garbage") << QByteArray("GET / HTTP/1.0\r\n\r\n garbage garbage garbage");
    QTest::newRow("oversized frame") << QByteArray("\x7f\xff\xff\xff\x01", 5);
    QTest::newRow("empty frame") << QByteArray("\0\0\0\0", 4);
    QTest::newRow("unknown frame type") << frame(0x42, "abc");
    // A type 1 frame whose payload is not a valid record.
    QTest::newRow("damaged record") << frame(1, "\x4d\x54\x4b\x43\x01\x7f\xff\xff\xff");
    // A heart-beat frame is type 2 and must have no payload.
    QTest::newRow("heart-beat with payload") << frame(2, "x");
    // Nothing is written, so this link is closed only when the silence limit runs out.
    QTest::newRow("half-open, silent") << QByteArray();
}

void TestServerCommands::badBytesCloseOnlyThatLink()
{
    QFETCH(QByteArray, bytes);
    const QSharedPointer<TcpConnection> good = logIn(QStringLiteral("Alice"), AlicePassword);
    QVERIFY(good);
    QTcpSocket bad;
    bad.connectToHost(QHostAddress(m_standin.address()), 2004);
    // Connects straight to the same port openLink uses, without the library, so any bytes can be
    // sent.
    QVERIFY(bad.waitForConnected(5000));
    if (!bytes.isEmpty())
        bad.write(bytes);
    bad.flush();
    // The stand-in was started with a 3 s silence limit.
    QTRY_VERIFY_WITH_TIMEOUT(bad.state() == QAbstractSocket::UnconnectedState, 15000);
    QVERIFY(good->isConnected());
    QVERIFY(VServerCommands::Ping(good));
    QVERIFY(!VServerCommands::getAccount(good).isEmpty());
}

QByteArray TestServerCommands::rawHttp(const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(m_standin.address()), m_standin.httpPort());
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Reads in 200 ms waits until the server closes the socket or 10 s have passed.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    // The final read collects any bytes that arrived as the close was seen.
    return answer + socket.readAll();
}

void TestServerCommands::hostileHttpRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    // Ten bytes given with their length so that the embedded NUL is kept. Bytes that are not an
    // HTTP request get a 400.
    QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01\x02\x00\x01\r\n\r\n", 10) << QByteArray("400");
    // A length far too large is refused with 413, and a negative length with 400.
    QTest::newRow("huge length") << QByteArray("POST /backend/crashreport.aspx HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n")
                                 << QByteArray("413");
    QTest::newRow("negative length") << QByteArray("POST /backend/crashreport.aspx HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                     << QByteArray("400");
    // Chunked bodies are refused with 411, so every body needs a length given in advance.
    QTest::newRow("chunked") << QByteArray("POST /backend/crashreport.aspx HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                             << QByteArray("411");
    // A 20000-byte header value gets a 431.
    QTest::newRow("endless header") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a') << QByteArray("431");
    // Builds a POST whose Content-Length is the real size of its body.
    const auto post = [](const QByteArray& path, const QByteArray& body) {
        return "POST " + path + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTest::newRow("binary conversation body")
        << post("/webconversation/conversationcommands.aspx", QByteArray("command=\xff\x00\x80%", 12))
        << QByteArray("400");
    QTest::newRow("crash report") << post("/backend/crashreport.aspx", "dumpdata=AAEC{p}w==&ver=1.0096&platform=dovrecan")
                                  << QByteArray("200");
    QTest::newRow("simple page") << QByteArray("GET /pages/registeruser.aspx HTTP/1.1\r\n\r\n") << QByteArray("200");
}

void TestServerCommands::hostileHttpRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    const QByteArray answer = rawHttp(request);
    // The first 80 bytes of the answer are shown if the status line is wrong.
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(80).constData());
    // For the accepted crash report, the answer body must be "ok", and the last stored post must
    // hold the form fields as sent.
    if (request.contains("crashreport") && status == "200") {
        QVERIFY(answer.endsWith("\r\n\r\nok"));
        const QJsonObject fields = m_standin.control().show(QStringLiteral("posts")).last().toObject()
                                       .value(QStringLiteral("fields")).toObject();
        QCOMPARE(fields.value(QStringLiteral("dumpdata")).toString(), QStringLiteral("AAEC{p}w=="));
        QCOMPARE(fields.value(QStringLiteral("platform")).toString(), QStringLiteral("dovrecan"));
    }
    // Still serving.
    QVERIFY(rawHttp("GET /pages/help/help.aspx HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 200"));
}

void TestServerCommands::webFilesAnswerAsHooked_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain") << QString() << QByteArray("200") << QByteArray("installer bytes");
    // Each hook gives its own status and body. A 302 also needs a Location header.
    QTest::newRow("404") << "404" << QByteArray("404") << QByteArray("not found\n");
    QTest::newRow("302") << "302" << QByteArray("302") << QByteArray("moved\n");
    // "install" is the first 7 of the file's 15 bytes, while the header still gives the full
    // length.
    QTest::newRow("truncated") << "truncated" << QByteArray("200") << QByteArray("install");
    // A slow answer still arrives whole within rawHttp's 10 s.
    QTest::newRow("slow") << "slow:200" << QByteArray("200") << QByteArray("installer bytes");
}

void TestServerCommands::webFilesAnswerAsHooked()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    const QString path = QStringLiteral("/updates/big.exe");
    if (!mode.isEmpty())
        m_standin.control().setWebMode(path, mode);
    const QByteArray answer = rawHttp("GET " + path.toLatin1() + " HTTP/1.1\r\n\r\n");
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(80).constData());
    // The body is everything after the first empty line that ends the headers.
    QCOMPARE(answer.mid(answer.indexOf("\r\n\r\n") + 4), body);
    if (mode == QLatin1String("302"))
        QVERIFY(answer.contains("\r\nLocation: "));
    // Announced whole, cut short.
    if (mode == QLatin1String("truncated"))
        QVERIFY(answer.contains("\r\nContent-Length: 15\r\n"));
}

int main(int argc, char** argv)
{
    // The process exits with 1 if no temporary folder can be made, before any test runs.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QCoreApplication and the tests, so all settings and files go under the temporary
    // folder, which is removed when main returns.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    // Kept alive until qExec returns, so QCA stays set up for all of the test's cryptography.
    QCA::Initializer qca;
    TestServerCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_servercommands.moc"

#include "cfollowers.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"
#include "standincontrol.h"
#include "vservercommands.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

QJsonObject user(const QString& name, const QJsonObject& privacy, const QJsonArray& follows = QJsonArray())
{
    QJsonObject entry = StandinProcess::user(name, QStringLiteral("secret"));
    entry.insert(QStringLiteral("privacy"), privacy);
    entry.insert(QStringLiteral("follows"), follows);
    return entry;
}

// A follows list with one entry for alice; the date is what the model later reports through
// AddDateRole.
QJsonArray followsAlice(const QString& date)
{
    return QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("alice")}, {QStringLiteral("date"), date}}};
}

} // namespace

// The followers list and the privacy settings as the server hands them out.
class TestCFollowersServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void followersFromTheServer_data();
    void followersFromTheServer();

private:
    StandinProcess m_standin;
};

void TestCFollowersServer::initTestCase()
{
    // alice lets contacts see her followers; bob and d'arcy show their profile in other users
    // while carl sets nothing; dora follows no one and is the outside viewer.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{user(QStringLiteral("alice"), {{QStringLiteral("contactscanseemyfollowers"), true}}),
                    user(QStringLiteral("bob"), {{QStringLiteral("showprofileinotherusers"), true}},
                         followsAlice(QStringLiteral("2012-01-01T10:00:00Z"))),
                    user(QStringLiteral("carl"), {}, followsAlice(QStringLiteral("2012-02-01T10:00:00Z"))),
                    user(QStringLiteral("d'arcy"), {{QStringLiteral("showprofileinotherusers"), true}},
                         followsAlice(QStringLiteral("2012-03-01T10:00:00Z"))),
                    user(QStringLiteral("dora"), {})}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
}

void TestCFollowersServer::cleanupTestCase()
{
    m_standin.stop();
}

void TestCFollowersServer::followersFromTheServer_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("shown");

    // Newest first by follow date: d'arcy (March), carl (February), bob (January).
    QTest::newRow("own list, newest first") << "alice" << false << QStringList{"d'arcy", "carl", "bob"};
    // carl is missing because his privacy object does not show his profile in other users.
    QTest::newRow("a contact alice accepted") << "dora" << true << QStringList{"d'arcy", "bob"};
    QTest::newRow("not accepted") << "dora" << false << QStringList{};
}

void TestCFollowersServer::followersFromTheServer()
{
    QFETCH(QString, viewer);
    QFETCH(bool, accepted);
    QFETCH(QStringList, shown);

    TemporaryDatabase database;
    QVERIFY(database.isOpen());
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(viewer);
    // The "accepted/alice" setting makes dora count as a contact alice accepted; without it she
    // sees no one.
    if (accepted)
        account->setSetting(QStringLiteral("accepted/alice"), "1");
    const CModelEnvironment environment(
        [account] { return account; }, [] { return nullptr; },
        [](const QString& user) { return VServerCommands::getFollowers(user); },
        DatabaseOperations::serverPrivacyFetcher());
    CFollowers model(environment);
    watch(&model);

    model.load(QStringLiteral("alice"));
    // The last row is the oldest follower, bob, followed at 2012-01-01T10:00:00Z; an empty list
    // has no row to check.
    QCOMPARE(column(model, CFollowers::UserNameRole), shown);
    if (!shown.isEmpty()) {
        QCOMPARE(model.index(shown.size() - 1, 0).data(CFollowers::AddDateRole).toDateTime(),
                 QDateTime(QDate(2012, 1, 1), QTime(10, 0), Qt::UTC));
    }
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCFollowersServer, QApplication)

#include "tst_cfollowers_server.moc"

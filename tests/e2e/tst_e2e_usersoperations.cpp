// The pages' operations seen from a second client: alice is this test's own
// hub, logged in as the program logs in, and bob a separate program process
// with the test plug-in.
#include "clientprocess.h"
#include "cusersoperations.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "standincontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QtTest>

namespace {

// The one password both users are created with; bob's process and alice's in-process login both
// use it.
const QString Password = QStringLiteral("pw");

} // namespace

class TestE2eUsersOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void personalDataReachesTheOtherClient();
    void removedFollowerNoLongerFollows();

private:
    // Fetched anew from the MainClass singleton on each call; it is only usable after initTestCase
    // has loaded alice's data.
    CUsersOperations* operations() { return MainClass::instance()->qmlObjects()->usersOperations(); }
    // True when the service's "links" table holds an entry with exactly this from and to, read at
    // the moment of the call.
    bool linked(const QString& from, const QString& to) const;

    StandinProcess m_standin;
    ClientProcess m_bob;
};

bool TestE2eUsersOperations::linked(const QString& from, const QString& to) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("links"))) {
        const QJsonObject link = entry.toObject();
        if (link.value(QStringLiteral("from")).toString() == from && link.value(QStringLiteral("to")).toString() == to)
            return true;
    }
    return false;
}

void TestE2eUsersOperations::initTestCase()
{
    // Each user gets a port from ClientProcess::freeTcpPort; alice starts with a full name that
    // the first test replaces, and the two list each other as contacts.
    QJsonObject alice = StandinProcess::user(QStringLiteral("alice"), Password, ClientProcess::freeTcpPort());
    alice.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Alice Before")}});
    alice.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("bob")});
    QJsonObject bob = StandinProcess::user(QStringLiteral("bob"), Password, ClientProcess::freeTcpPort());
    bob.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("alice")});
    // bob's follow record for alice is what removedFollowerNoLongerFollows first finds as a
    // bob-to-alice link.
    bob.insert(QStringLiteral("follows"),
               QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("alice")},
                                      {QStringLiteral("date"), QStringLiteral("2012-01-01T10:00:00Z")}}});
    QString error;
    QVERIFY2(m_standin.start(QJsonObject{{QStringLiteral("users"), QJsonArray{alice, bob}}},
                             {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();

    QVERIFY(m_bob.pointAt(m_standin));
    // bob has logged in and reported "login ok" before alice's data loads, so he is on-line when
    // her changes go out.
    QVERIFY(m_bob.start(QStringLiteral("bob"), Password));
    QVERIFY(m_bob.waitForReport(QStringLiteral("login ok")));

    // Set before loadUserData, which logs alice in the way the program does.
    MainClass::setSessionTimings(200, 300);
    QVERIFY(MainClass::instance()->loadUserData(QStringLiteral("alice"), Password));
    // Every question the operations ask is answered yes and every notice is dropped, so no step
    // waits on a dialog.
    operations()->setQuestion([](const QString&, const QString&) { return true; });
    operations()->setNotice([](const QString&, const QString&) {});
}

void TestE2eUsersOperations::cleanupTestCase()
{
    // Unloads alice, quits bob, and stops the service last, after both clients are done with it.
    MainClass::instance()->unloadUserData();
    QVERIFY(m_bob.quit());
    m_standin.stop();
}

// alice's save reaches bob, whose client fetches her new vCard and tells its
// plug-ins the contact changed.
void TestE2eUsersOperations::personalDataReachesTheOtherClient()
{
    // A count rather than a yes/no: edits for alice that bob logged before the save are taken
    // first and subtracted out by comparing against editedBefore.
    const auto aliceEdited = [this] {
        int count = 0;
        for (const QJsonObject& entry : m_bob.log(QStringLiteral("signalReceived"))) {
            count += entry.value(QStringLiteral("event")).toString() == QLatin1String("signalContactEdited")
                && entry.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("username")).toString()
                    == QLatin1String("alice");
        }
        return count;
    };
    // Gives the fullName of alice's vCard as the service stores it, or an empty string when the
    // "vcards" table has no entry for her.
    const auto storedFullName = [this] {
        for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("vcards"))) {
            if (entry.toObject().value(QStringLiteral("user")).toString() == QLatin1String("alice"))
                return StandinControl::recordFromJson(entry.toObject().value(QStringLiteral("vcard")).toObject())
                    .gv(QStringLiteral("fullName"));
        }
        return QString();
    };
    const int editedBefore = aliceEdited();
    operations()->updatePersonalData(QStringList{"Alice After", "0", "Oslo", "NO", "", "avatar:/alice/200/"});
    // First the service holds the new name, then bob's count of contact-edited signals for alice
    // must rise above the one taken before the save.
    QVERIFY(ClientProcess::waitUntil([&] { return storedFullName() == QLatin1String("Alice After"); }));
    QVERIFY(ClientProcess::waitUntil([&] { return aliceEdited() > editedBefore; }));
}

// bob follows alice until she removes him: the server forgets the link and
// bob's client drops alice from the people it follows and saves that.
void TestE2eUsersOperations::removedFollowerNoLongerFollows()
{
    QVERIFY(linked(QStringLiteral("bob"), QStringLiteral("alice")));
    QVERIFY(operations()->removeUserFromFollowers(QStringLiteral("bob")));
    // Checked with no wait: the link must already be gone once removeUserFromFollowers has
    // returned true.
    QVERIFY(!linked(QStringLiteral("bob"), QStringLiteral("alice")));
    const auto bobFollowsAlice = [this] {
        // A null stored account counts as still following, so the wait below ends only when an
        // account is stored and its followed list lacks alice.
        const QSharedPointer<OmbrixAccount> saved = m_standin.control().storedAccount(QStringLiteral("bob"), Password);
        return !saved || saved->getPeopleYouFollow().contains(QStringLiteral("alice"));
    };
    QVERIFY(bobFollowsAlice());
    QVERIFY(ClientProcess::waitUntil([&] { return !bobFollowsAlice(); }));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestE2eUsersOperations, QApplication)
#include "tst_e2e_usersoperations.moc"

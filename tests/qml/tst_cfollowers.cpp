/*
 * Tests the CFollowers and CYouFollow models. init gives every test a fresh temporary database, a
 * TestWorld and a CFollowers built from the world's environment, and cleanup tears them down in
 * reverse order. The world supplies the privacy switches, a follower byte stream per user and the
 * account. load(user) turns that stream into rows, subject to the privacy rules, and filterResults
 * holds back the rows that do not match and brings them back later. The pool-thread tests check
 * that loads started off the GUI thread still change the model on it.
 */
#include "cfollowers.h"
#include "cyoufollow.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"

#include <QtTest>

#include <limits>
#include <memory>

// Name and date pairs as handed to followersStream.
typedef QList<QPair<QString, QDateTime>> Followers;

namespace {

// Everyone and Contacts are set on the list's owner; ShowProfile is set on each follower.
const QString Everyone = QStringLiteral("everyonecanseemyfollowers");
const QString Contacts = QStringLiteral("contactscanseemyfollowers");
const QString ShowProfile = QStringLiteral("showprofileinotherusers");

// Same month and time in UTC for every value, so a higher d is strictly a later date.
QDateTime day(int d)
{
    return QDateTime(QDate(2012, 3, d), QTime(10, 0), Qt::UTC);
}

// Values above 127, such as 0xff, become the char with that bit pattern through static_cast.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values)
        data.append(static_cast<char>(v));
    return data;
}

} // namespace

class TestCFollowers : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void visibility_data();
    void visibility();
    void newestFirstAndLaterDateWins();
    void filterHidesAndRestores();
    void loadDropsRowsHeldBackFromTheLastList();
    void namesAreShownAndFoundAsTheyAre_data();
    void namesAreShownAndFoundAsTheyAre();
    void brokenStreamsEndWithWhatWasRead_data();
    void brokenStreamsEndWithWhatWasRead();
    void addAndRemoveFollower();
    void loadFromAPoolThreadRunsOnTheGuiThread();

    void youFollow_data();
    void youFollow();
    void youFollowFromAPoolThreadRunsOnTheGuiThread();

private:
    std::unique_ptr<TemporaryDatabase> m_database;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CFollowers> m_model;
};

void TestCFollowers::init()
{
    // The privacy cache lives in the user's database.
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());
    m_world.reset(new TestWorld);
    m_model.reset(new CFollowers(m_world->environment()));
    watch(m_model.get());
}

void TestCFollowers::cleanup()
{
    // The model goes first since it was built from the world's environment, and the database last
    // because the world's data lives in it.
    m_model.reset();
    m_world.reset();
    m_database.reset();
}

void TestCFollowers::visibility_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("userSwitches");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("shown");

    // bob allows being shown among other users' followers, carl does not.
    QTest::newRow("own list: everyone") << "alice" << QStringList{} << false << QStringList{"bob", "carl"};
    QTest::newRow("everyone may see") << "dora" << QStringList{Everyone} << false << QStringList{"bob"};
    QTest::newRow("contacts may see, accepted") << "dora" << QStringList{Contacts} << true << QStringList{"bob"};
    QTest::newRow("contacts may see, not accepted") << "dora" << QStringList{Contacts} << false << QStringList{};
    QTest::newRow("nobody may see") << "dora" << QStringList{} << true << QStringList{};
    // alice's own list shows both followers regardless of carl's switch. Another user's list needs
    // Everyone, or Contacts plus the accepted setting, and then only followers with ShowProfile
    // show. "Alice" differs in case, so it counts as another user and has no switches.
    QTest::newRow("own name in another case is not own") << "Alice" << QStringList{} << true << QStringList{};
}

void TestCFollowers::visibility()
{
    QFETCH(QString, user);
    QFETCH(QStringList, userSwitches);
    QFETCH(bool, accepted);
    QFETCH(QStringList, shown);

    m_world->setPrivacy(user, userSwitches);
    m_world->setPrivacy("bob", {ShowProfile});
    m_world->setPrivacy("carl", {});
    m_world->followerStreams.insert(user, followersStream({{"bob", day(1)}, {"carl", day(2)}}));
    // Acceptance is stored as the account setting accepted/<user> with the value 1.
    if (accepted)
        m_world->account->setSetting(QStringLiteral("accepted/") + user, "1");

    m_model->load(user);
    QStringList names = column(*m_model, CFollowers::UserNameRole);
    // Sorted before comparing, so only which rows are shown is tested here, not their order.
    names.sort();
    QCOMPARE(names, shown);
}

void TestCFollowers::newestFirstAndLaterDateWins()
{
    m_world->followerStreams.insert(
        "alice", followersStream({{"bob", day(1)}, {"carl", day(5)}, {"bob", day(9)}, {"dora", day(3)}}));
    m_model->load("alice");
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"bob", "carl", "dora"}));
    const QModelIndex bob = m_model->index(0, 0);
    QCOMPARE(bob.data(CFollowers::AddDateRole).toDateTime(), day(9));
    // The display text is the date as seconds since the epoch.
    QCOMPARE(bob.data(Qt::DisplayRole).toString(), QString::number(day(9).toSecsSinceEpoch()));
}

void TestCFollowers::filterHidesAndRestores()
{
    m_world->followerStreams.insert("alice", followersStream({{"Bob", day(1)}, {"carl", day(5)}, {"bobby", day(3)}}));
    m_model->load("alice");
    // Matching ignores case: "BO" keeps Bob and bobby, listed oldest first (Bob day 1, bobby day
    // 3).
    m_model->filterResults("BO");
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"Bob", "bobby"}));
    m_model->filterResults("nobody");
    QCOMPARE(m_model->rowCount(), 0);
    // No row matches, so all three rows are held back.
    QCOMPARE(m_model->heldBackCount(), 3);
    // Back again, oldest first after a filter.
    m_model->filterResults(QString());
    // Restored rows run oldest first by date: Bob 1, bobby 3, carl 5.
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"Bob", "bobby", "carl"}));
    QCOMPARE(m_model->heldBackCount(), 0);
}

// Rows a filter held back from one user's list must not turn up in the next
// user's list.
void TestCFollowers::loadDropsRowsHeldBackFromTheLastList()
{
    m_world->setPrivacy("dora", {Everyone});
    m_world->setPrivacy("erik", {ShowProfile});
    m_world->followerStreams.insert("alice", followersStream({{"bob", day(1)}, {"carl", day(2)}}));
    m_world->followerStreams.insert("dora", followersStream({{"erik", day(3)}}));

    m_model->load("alice");
    // Both of alice's rows are held back. Loading dora must discard them, so clearing the filter
    // shows only erik, whom dora's Everyone and erik's ShowProfile allow.
    m_model->filterResults("zzz");
    m_model->load("dora");
    m_model->filterResults(QString());
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"erik"}));
}

void TestCFollowers::namesAreShownAndFoundAsTheyAre_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");

    QTest::newRow("quote") << "o'brien" << "O'B";
    // Names with quotes, SQL-looking text or non-ASCII letters must keep their privacy lookup and
    // match case-insensitively, including the Polish letters in the non-ASCII row.
    QTest::newRow("sql text") << "x'); DELETE FROM UsersPrivacySettings;--" << "delete from";
    QTest::newRow("non-ASCII") << "Żółw Łukasz" << "żÓŁW";
    QTest::newRow("double quote") << "say \"hi\"" << "\"HI\"";
}

void TestCFollowers::namesAreShownAndFoundAsTheyAre()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);

    // Another user's list, so the follower's own stored settings decide.
    m_world->setPrivacy("dora", {Everyone});
    // The switch is stored under the exact name, so both rows showing proves it was looked up as
    // given.
    m_world->setPrivacy(name, {ShowProfile});
    m_world->followerStreams.insert("dora", followersStream({{name, day(1)}, {"plain", day(2)}}));
    m_world->setPrivacy("plain", {ShowProfile});
    m_model->load("dora");
    QCOMPARE(m_model->rowCount(), 2);
    m_model->filterResults(filter);
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), QStringList{name});
}

void TestCFollowers::brokenStreamsEndWithWhatWasRead_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("shown");

    const Followers two{{"bob", day(1)}, {"carl", day(2)}};
    const QByteArray whole = followersStream(two);
    QTest::newRow("empty") << QByteArray() << QStringList{};
    // A count of 5 with no pairs after it gives no rows.
    QTest::newRow("count only") << followersStream({}, 5) << QStringList{};
    // The count promises 4 pairs but only 2 follow; both are kept, newest first.
    QTest::newRow("short: count above the pairs") << followersStream(two, 4) << QStringList{"carl", "bob"};
    QTest::newRow("huge count") << followersStream(two, std::numeric_limits<qint32>::max())
                                << QStringList{"carl", "bob"};
    // A negative count gives no rows even though two valid pairs follow.
    QTest::newRow("negative count") << followersStream(two, -2) << QStringList{};
    // Dropping the last 3 bytes breaks the second pair, so only bob survives.
    QTest::newRow("cut inside the second pair") << whole.left(whole.size() - 3) << QStringList{"bob"};
    // Two bytes cannot hold the four-byte count.
    QTest::newRow("cut inside the count") << whole.left(2) << QStringList{};
    // The first four bytes give a count of 1 and the next four a string length of 3.
    QTest::newRow("odd string length") << bytes({0, 0, 0, 1, 0, 0, 0, 3, 0, 'a', 0}) << QStringList{};
    // The length field is far larger than the two bytes that remain.
    QTest::newRow("string longer than the data") << bytes({0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xf0, 0, 'a'})
                                                 << QStringList{};
    // A length of all 0xff bytes yields a null name, and that row is dropped.
    QTest::newRow("null name dropped") << bytes({0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 1})
                                       << QStringList{};
    QByteArray garbage;
    // Deterministic filler; its content is unpredictable, so the test only bounds the row count.
    for (int i = 0; i < 4096; ++i)
        garbage.append(static_cast<char>((i * 7919) % 251));
    QTest::newRow("garbage") << garbage << QStringList();
    // Bytes after the last pair are ignored.
    QTest::newRow("extra bytes after the pairs") << whole + QByteArray(100, 'x') << QStringList{"carl", "bob"};
}

void TestCFollowers::brokenStreamsEndWithWhatWasRead()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, shown);

    m_world->followerStreams.insert("alice", stream);
    m_model->load("alice");
    if (QTest::currentDataTag() == QLatin1String("garbage"))
        QVERIFY(m_model->rowCount() < 4096);
    else
        QCOMPARE(column(*m_model, CFollowers::UserNameRole), shown);
}

void TestCFollowers::addAndRemoveFollower()
{
    m_world->followerStreams.insert("alice", followersStream({{"bob", day(1)}, {"carl", day(2)}}));
    m_model->load("alice");
    // dora's day(3) is the newest date, so she is put first.
    m_model->addFollower("dora", day(3));
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"dora", "carl", "bob"}));
    m_model->filterResults("carl");
    // Removed also from the rows the filter holds back.
    m_model->removeFollower("bob");
    m_model->filterResults(QString());
    // bob is gone from both the shown and the held-back rows, and the rest come back oldest first:
    // carl 2, dora 3.
    QCOMPARE(column(*m_model, CFollowers::UserNameRole), (QStringList{"carl", "dora"}));
}

void TestCFollowers::loadFromAPoolThreadRunsOnTheGuiThread()
{
    m_world->followerStreams.insert("alice", followersStream({{"bob", day(1)}}));
    ChangeThreads threads(m_model.get());
    onPoolThread([&] { m_model->load("alice"); });
    // Nothing has changed when onPoolThread returns; QTRY then waits for the row, and allOn
    // compares each recorded thread with the test's own thread.
    QCOMPARE(threads.count(), 0);
    QTRY_COMPARE(m_model->rowCount(), 1);
    QVERIFY(threads.allOn(thread()));
    onPoolThread([&] { m_model->filterResults("x"); });
    QTRY_COMPARE(m_model->rowCount(), 0);
    QVERIFY(threads.allOn(thread()));
}

void TestCFollowers::youFollow_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    // The listed order differs from the follow order used below.
    QTest::newRow("empty lists everyone") << "" << QStringList{"Zed", "anna", "o'hara", "Ćwik"};
    // "A" matches anna and o'hara case-insensitively; Zed and Ćwik contain no a.
    QTest::newRow("case folded") << "A" << QStringList{"anna", "o'hara"};
    QTest::newRow("quote") << "'h" << QStringList{"o'hara"};
    // A lowercase ć finds Ćwik, so case folding covers non-ASCII letters.
    QTest::newRow("non-ASCII") << "ć" << QStringList{"Ćwik"};
    QTest::newRow("nothing") << "q" << QStringList{};
}

void TestCFollowers::youFollow()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);

    for (const char* name : {"anna", "Ćwik", "Zed", "o'hara"})
        QVERIFY(m_world->account->followUser(QString::fromUtf8(name)));
    CYouFollow model(m_world->environment());
    watch(&model);
    model.load();
    QCOMPARE(model.rowCount(), 4);
    model.filterResults(filter);
    QCOMPARE(column(model, CYouFollow::UserNameRole), shown);
    // The display text equals the user name.
    QCOMPARE(column(model, Qt::DisplayRole), shown);
}

void TestCFollowers::youFollowFromAPoolThreadRunsOnTheGuiThread()
{
    CYouFollow model(m_world->environment());
    watch(&model);
    ChangeThreads threads(&model);
    onPoolThread([&] {
        // Both the follow and the load run on the pool thread; the row count is still 0 right
        // after, and only later reaches 1.
        m_world->account->followUser("bob");
        model.load();
    });
    QCOMPARE(model.rowCount(), 0);
    QTRY_COMPARE(model.rowCount(), 1);
    QVERIFY(threads.allOn(thread()));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCFollowers, QApplication)

#include "tst_cfollowers.moc"

/*
 * Tests the command tower's two mailboxes, input and output, which hold records keyed by their
 * "ID" value. takeById fills a mailbox and then takes by ID, where an ID not held yields an empty
 * record. In announcementsReachTheReceiversThread, each put is announced by a signal, and a
 * MailboxReader living on a WorkingThread answers it by taking the record out. The test checks
 * that the handling thread is the reader's own, whether the put ran on the test thread or on a
 * pool thread. clearEmptiesBothMailboxes checks that clear drops what both mailboxes hold and that
 * the tower still takes records afterwards.
 */
#include "iocommandstower.h"
#include "workingthread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {
// Marks a record put without an "ID" key in the tables below.
const QString NoId = QStringLiteral("<none>");

// Builds a record whose tag names it, so takeById can tell which put came back. For NoId the "ID"
// key is left out entirely, which is not the same as an empty ID value.
MtkConfig record(const QString& id, const QString& tag)
{
    MtkConfig r;
    if (id != NoId)
        r.sv(QStringLiteral("ID"), id);
    r.sv(QStringLiteral("command"), QStringLiteral("Local::test"));
    r.sv(QStringLiteral("tag"), tag);
    return r;
}
} // namespace

// Handles the tower's announcements the way the connection pool and the
// host-command handler do: takes the announced record out on its own thread.
class MailboxReader : public QObject
{
    Q_OBJECT

public:
    // One handled announcement: the thread that ran the slot, the signal's arguments as strings,
    // and the tag of the record the slot took out.
    struct Seen
    {
        QThread* thread = nullptr;
        QStringList arguments;
        QString takenTag;
    };

    explicit MailboxReader(IOCommandsTower* tower)
        : m_tower(tower)
    {
    }

    // Returns a copy under the mutex, because the slots append on the reader's thread while the
    // test thread polls this through QTRY_COMPARE.
    QList<Seen> seen()
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }

public slots:
    // Takes the record inside the slot, so the announced record must still be in the mailbox when
    // the queued call runs. The bool becomes "true" or "false" so all four arguments compare as
    // one string list.
    void onOutput(QString id, QString receiver, bool kind, QString connectionId)
    {
        const QString tag = m_tower->takeOutputCommand(id).gv(QStringLiteral("tag"));
        add({QThread::currentThread(), {id, receiver, kind ? QStringLiteral("true") : QStringLiteral("false"), connectionId}, tag});
    }

    void onInput(QString id, QString command)
    {
        const QString tag = m_tower->takeInputCommand(id).gv(QStringLiteral("tag"));
        add({QThread::currentThread(), {id, command}, tag});
    }

private:
    void add(const Seen& s)
    {
        QMutexLocker locker(&m_mutex);
        m_seen.append(s);
    }

    IOCommandsTower* m_tower;
    QMutex m_mutex;
    QList<Seen> m_seen;
};

class TestIOCommandsTower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void takeById_data();
    void takeById();
    void announcementsReachTheReceiversThread_data();
    void announcementsReachTheReceiversThread();
    void clearEmptiesBothMailboxes();

private:
    QTemporaryDir m_home;
};

void TestIOCommandsTower::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points the XDG data and config paths into the temporary directory, so nothing resolved
    // through them lands in the real user's folders.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
}

void TestIOCommandsTower::takeById_data()
{
    QTest::addColumn<bool>("input");
    QTest::addColumn<QStringList>("put");      // IDs, tagged r0, r1, ... in order
    QTest::addColumn<QStringList>("take");     // IDs asked for, in order
    QTest::addColumn<QStringList>("expected"); // tags that came back, "" for an empty record

    struct Row
    {
        const char* name;
        QStringList put, take, expected;
    };
    // Worked row "same id twice, earlier first": puts a→r0 and a→r1, then takes a three times and
    // gets r0, r1, "". The earlier record leaves first, and the third take finds nothing.
    const QList<Row> rows = {
        {"put then take", {"a"}, {"a"}, {"r0"}},
        {"take twice", {"a"}, {"a", "a"}, {"r0", ""}},
        {"unknown id", {"a"}, {"b", "a"}, {"", "r0"}},
        {"empty mailbox", {}, {"a"}, {""}},
        {"same id twice, earlier first", {"a", "a"}, {"a", "a", "a"}, {"r0", "r1", ""}},
        {"ids match exactly", {"Abc"}, {"abc", "Abc ", "Abc"}, {"", "", "r0"}},
        {"others stay in place", {"a", "b", "c"}, {"b", "c", "a"}, {"r1", "r2", "r0"}},
        {"no ID is taken by the empty id", {NoId}, {"", ""}, {"r0", ""}},
    };
    // Each row runs once per mailbox and is named "output: …" or "input: …", so a fault shows
    // which mailbox broke.
    for (bool input : {false, true}) {
        for (const Row& row : rows) {
            QTest::addRow("%s: %s", input ? "input" : "output", row.name)
                << input << row.put << row.take << row.expected;
        }
    }
}

void TestIOCommandsTower::takeById()
{
    QFETCH(bool, input);
    QFETCH(QStringList, put);
    QFETCH(QStringList, take);
    QFETCH(QStringList, expected);

    IOCommandsTower tower;
    for (int i = 0; i < put.size(); ++i) {
        const MtkConfig r = record(put.at(i), QStringLiteral("r%1").arg(i));
        // The receiver, kind and connection id given to the output put play no part in taking by
        // ID.
        if (input)
            tower.putInputCommand(r);
        else
            tower.putOutputCommand(r, QStringLiteral("bob"), false, QString());
    }
    QStringList taken;
    for (const QString& id : take) {
        const MtkConfig r = input ? tower.takeInputCommand(id) : tower.takeOutputCommand(id);
        // Ties an empty record to an empty tag. A record that came back with keys but without its
        // tag fails here instead of passing as "".
        QCOMPARE(r.size() == 0, r.gv(QStringLiteral("tag")).isEmpty());
        taken << r.gv(QStringLiteral("tag"));
    }
    QCOMPARE(taken, expected);
}

void TestIOCommandsTower::announcementsReachTheReceiversThread_data()
{
    QTest::addColumn<bool>("fromPool");
    QTest::newRow("put on the caller's thread") << false;
    QTest::newRow("put on a pool thread") << true;
}

void TestIOCommandsTower::announcementsReachTheReceiversThread()
{
    QFETCH(bool, fromPool);

    // As the hub wires them: output handled on A, the tower and the input
    // handler on B. Threads are declared last so they stop first.
    IOCommandsTower tower;
    MailboxReader outputReader(&tower);
    MailboxReader inputReader(&tower);
    WorkingThread a;
    WorkingThread b;
    a.start();
    b.start();
    // The objects are moved after the threads start. The connections below use automatic type, so
    // emissions from the test or pool thread are queued to each reader's thread.
    outputReader.moveToThread(&a);
    inputReader.moveToThread(&b);
    tower.moveToThread(&b);
    connect(&tower, &IOCommandsTower::signalOutputCommandReceived, &outputReader, &MailboxReader::onOutput);
    connect(&tower, &IOCommandsTower::signalInputCommandReceived, &inputReader, &MailboxReader::onInput);

    auto put = [&tower] {
        MtkConfig out = record(QStringLiteral("{out-1}"), QStringLiteral("sent"));
        tower.putOutputCommand(out, QStringLiteral("bob"), true, QStringLiteral("conn-7"));
        MtkConfig in = record(QStringLiteral("{in-1}"), QStringLiteral("received"));
        in.sv(QStringLiteral("command"), QStringLiteral("WebLocal::hello"));
        tower.putInputCommand(in);
    };
    if (fromPool)
        QtConcurrent::run(put).waitForFinished();
    else
        put();

    // Polls until each reader has handled its one announcement; with the wrong thread or a lost
    // signal it times out.
    QTRY_COMPARE(outputReader.seen().size(), 1);
    QTRY_COMPARE(inputReader.seen().size(), 1);
    const MailboxReader::Seen out = outputReader.seen().first();
    QCOMPARE(out.thread, &a);
    QCOMPARE(out.arguments, QStringList({"{out-1}", "bob", "true", "conn-7"}));
    QCOMPARE(out.takenTag, QStringLiteral("sent"));
    const MailboxReader::Seen in = inputReader.seen().first();
    QCOMPARE(in.thread, &b);
    QCOMPARE(in.arguments, QStringList({"{in-1}", "WebLocal::hello"}));
    QCOMPARE(in.takenTag, QStringLiteral("received"));

    // Back to this thread before the objects die with the threads stopped.
    a.quit();
    b.quit();
    a.wait();
    b.wait();
}

void TestIOCommandsTower::clearEmptiesBothMailboxes()
{
    IOCommandsTower tower;
    tower.putInputCommand(record(QStringLiteral("in"), QStringLiteral("previous user")));
    tower.putOutputCommand(record(QStringLiteral("out"), QStringLiteral("previous user")), QStringLiteral("bob"), false, QString());
    tower.clear();
    QVERIFY(!tower.hasInputCommand(QStringLiteral("in")));
    QCOMPARE(tower.takeInputCommand(QStringLiteral("in")).size(), 0);
    QCOMPARE(tower.takeOutputCommand(QStringLiteral("out")).size(), 0);

    // Reusing an ID after clear shows clear left no stale entry that could shadow the next user's
    // record.
    tower.putInputCommand(record(QStringLiteral("in"), QStringLiteral("next user")));
    QVERIFY(tower.hasInputCommand(QStringLiteral("in")));
    QCOMPARE(tower.takeInputCommand(QStringLiteral("in")).gv(QStringLiteral("tag")), QStringLiteral("next user"));
}

QTEST_GUILESS_MAIN(TestIOCommandsTower)
#include "tst_iocommandstower.moc"

// The outgoing queues and their file: what a change saves, what binding
// reads, removal from the queues held and from another user's file, and a
// damaged file.

#include "outgoingqueues.h"

#include "commandrecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList commands(const QList<MtkConfig>& queue)
{
    QStringList out;
    for (const MtkConfig& item : queue)
        out << item.gv(QStringLiteral("command"));
    return out;
}

} // namespace

class TestOutgoingQueues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyChangeIsSavedAndReadBack();
    void removalFromTheQueuesHeldOrAnotherUsersFile();
    void damagedFileKeepsWhatCameBefore();
    void statesWrittenLateNeverUndoNewerOnes();
    void aRecordGoesOutWhileItsStateIsWritten();
    void whatAKilledSaveLeftIsRemoved();

private:
    QTemporaryDir m_home;
};

void TestOutgoingQueues::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
}

void TestOutgoingQueues::everyChangeIsSavedAndReadBack()
{
    OutgoingQueues queues;
    queues.bind(QStringLiteral("alice"));
    QCOMPARE(queues.user(), QStringLiteral("alice"));
    QVERIFY(queues.all().isEmpty());
    MtkConfig head;
    QVERIFY(!queues.head(QStringLiteral("bob"), &head));
    queues.append(QStringLiteral("bob"), commandRecord(QStringLiteral("P:::one")));
    queues.append(QStringLiteral("bob"), commandRecord(QStringLiteral("P:::two")));
    queues.append(QStringLiteral("carol"), commandRecord(QStringLiteral("P:::three")));

    OutgoingQueues again;
    again.bind(QStringLiteral("alice"));
    QCOMPARE(again.all().keys(), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    QCOMPARE(commands(again.all().value(QStringLiteral("bob"))), (QStringList{"P:::one", "P:::two"}));
    QVERIFY(again.head(QStringLiteral("bob"), &head));
    QCOMPARE(head.gv(QStringLiteral("command")), QStringLiteral("P:::one"));

    // Letting go holds nothing and leaves the file be.
    again.clear();
    QVERIFY(again.user().isEmpty() && again.all().isEmpty());
    queues.bind(QStringLiteral("alice"));
    QCOMPARE(queues.all().size(), 2);
    QVERIFY(queues.remove(QStringLiteral("alice"), QStringLiteral("carol"), queues.all().value("carol").first()));
    QVERIFY(queues.remove(QStringLiteral("alice"), QStringLiteral("bob"), queues.all().value("bob").first()));
    QVERIFY(queues.remove(QStringLiteral("alice"), QStringLiteral("bob"), queues.all().value("bob").first()));
    again.bind(QStringLiteral("alice"));
    QVERIFY(again.all().isEmpty());
}

void TestOutgoingQueues::removalFromTheQueuesHeldOrAnotherUsersFile()
{
    const MtkConfig first = commandRecord(QStringLiteral("P:::first"));
    const MtkConfig second = commandRecord(QStringLiteral("P:::second"));
    OutgoingQueues queues;
    queues.bind(QStringLiteral("alice"));
    queues.append(QStringLiteral("dave"), first);
    queues.append(QStringLiteral("dave"), second);

    // Bob logs in while alice's first record is on its way.
    queues.bind(QStringLiteral("bob"));
    queues.append(QStringLiteral("dave"), first);
    QVERIFY(queues.remove(QStringLiteral("alice"), QStringLiteral("dave"), first));
    QVERIFY(!queues.remove(QStringLiteral("alice"), QStringLiteral("dave"), first));
    QVERIFY(!queues.remove(QStringLiteral("alice"), QStringLiteral("erin"), second));
    QCOMPARE(commands(queues.all().value(QStringLiteral("dave"))), QStringList{"P:::first"});

    OutgoingQueues alice;
    alice.bind(QStringLiteral("alice"));
    QCOMPARE(commands(alice.all().value(QStringLiteral("dave"))), QStringList{"P:::second"});
    QVERIFY(alice.remove(QStringLiteral("alice"), QStringLiteral("dave"), second));
    QVERIFY(queues.remove(QStringLiteral("bob"), QStringLiteral("dave"), first));
}

void TestOutgoingQueues::damagedFileKeepsWhatCameBefore()
{
    OutgoingQueues queues;
    queues.bind(QStringLiteral("alice"));
    queues.append(QStringLiteral("bob"), commandRecord(QStringLiteral("P:::kept")));
    const QString path = OutgoingQueues::fileName(QStringLiteral("alice"));
    {
        // A second receiver announced, and then the file ends.
        OutgoingQueues::Queues two = queues.all();
        two.insert(QStringLiteral("carol"), {commandRecord(QStringLiteral("P:::lost"))});
        const QByteArray whole = OutgoingQueues::serialize(two);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(whole.left(whole.size() - 5));
    }
    OutgoingQueues read;
    read.bind(QStringLiteral("alice"));
    QCOMPARE(commands(read.all().value(QStringLiteral("bob"))), QStringList{"P:::kept"});
    QVERIFY(!read.all().contains(QStringLiteral("carol")));
    QVERIFY(QFile::exists(path + QStringLiteral(".damaged")));
}

// The sender adds a record and writes its state of the file outside its
// lock; a later change (another record, or the delivered one taken out) may
// reach the disk first. The older state then must not overwrite it.
void TestOutgoingQueues::statesWrittenLateNeverUndoNewerOnes()
{
    const MtkConfig first = commandRecord(QStringLiteral("P:::first"));
    const MtkConfig second = commandRecord(QStringLiteral("P:::second"));
    OutgoingQueues queues;
    queues.bind(QStringLiteral("carol"));
    const OutgoingQueues::Save withFirst = queues.appendLater(QStringLiteral("dave"), first,
                                                              first.SerializeConfigBinary());
    const OutgoingQueues::Save withBoth = queues.appendLater(QStringLiteral("dave"), second,
                                                             second.SerializeConfigBinary());
    queues.place(withBoth);
    queues.place(withFirst);
    OutgoingQueues read;
    read.bind(QStringLiteral("carol"));
    QCOMPARE(commands(read.all().value(QStringLiteral("dave"))), (QStringList{"P:::first", "P:::second"}));

    // Delivered and taken out before the state that added it was written.
    const MtkConfig third = commandRecord(QStringLiteral("P:::third"));
    const OutgoingQueues::Save withThird = queues.appendLater(QStringLiteral("erin"), third,
                                                              third.SerializeConfigBinary());
    QVERIFY(queues.remove(QStringLiteral("carol"), QStringLiteral("erin"), third));
    queues.place(withThird);
    read.bind(QStringLiteral("carol"));
    QVERIFY(!read.all().contains(QStringLiteral("erin")));
    QCOMPARE(read.all().value(QStringLiteral("dave")).size(), 2);
}

// The record may travel while its state is written; once that state is
// placed, a sender killed mid-transfer finds it again at the next start.
void TestOutgoingQueues::aRecordGoesOutWhileItsStateIsWritten()
{
    const MtkConfig record = commandRecord(QStringLiteral("P:::big"));
    OutgoingQueues queues;
    queues.bind(QStringLiteral("frank"));
    const OutgoingQueues::Save state = queues.appendLater(QStringLiteral("gina"), record,
                                                          record.SerializeConfigBinary());
    MtkConfig head;
    QByteArray bytes;
    QVERIFY(queues.head(QStringLiteral("gina"), &head, &bytes));
    QCOMPARE(head, record);
    QCOMPARE(bytes, record.SerializeConfigBinary());
    queues.place(state);
    OutgoingQueues read;
    read.bind(QStringLiteral("frank"));
    QCOMPARE(commands(read.all().value(QStringLiteral("gina"))), QStringList{"P:::big"});
    queues.sync(state);
}

// A sender killed while it wrote a large state leaves the temporary file
// beside the queue file; the next start removes it, and only it.
void TestOutgoingQueues::whatAKilledSaveLeftIsRemoved()
{
    OutgoingQueues queues;
    queues.bind(QStringLiteral("hank"));
    queues.append(QStringLiteral("ivy"), commandRecord(QStringLiteral("P:::kept")));
    const QString path = OutgoingQueues::fileName(QStringLiteral("hank"));
    const QStringList beside{path + QStringLiteral(".aB3xY9"), path + QStringLiteral(".damaged"),
                             path + QStringLiteral(".aB3xY9z")};
    for (const QString& name : beside) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    OutgoingQueues again;
    again.bind(QStringLiteral("hank"));
    QVERIFY(!QFile::exists(beside[0]));
    QVERIFY(QFile::exists(beside[1]));
    QVERIFY(QFile::exists(beside[2]));
    QCOMPARE(commands(again.all().value(QStringLiteral("ivy"))), QStringList{"P:::kept"});
}

QTEST_GUILESS_MAIN(TestOutgoingQueues)
#include "tst_outgoingqueues.moc"

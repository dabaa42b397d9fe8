// The queues of records waiting for a link: one job per receiver and kind,
// the order kept, and the hand-over between a draining job and a new one.

#include "pendingsends.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>

namespace {

// Checks PendingSends, which keeps one queue and one job per receiver and kind. enqueue returns
// true only when no job is pending for that queue, and the caller must then start a job. takeBatch
// hands the job every record queued so far, in order. An empty batch ends the job, so the next
// enqueue returns true again. The first two tests walk this hand-over by hand. The third runs four
// producers against a thread pool and checks three things: jobs never overlap, every record is
// drained exactly once, and each producer's order survives.
PendingSends::Send send(const QString& id)
{
    // Every record gets the same connection id, so a test can check that this field survives the
    // trip through a batch.
    return PendingSends::Send{id, QStringLiteral("{link}")};
}

// Reduces a batch to its ids in batch order, so one QCOMPARE checks both content and order; an
// empty batch gives an empty list.
QStringList ids(const QList<PendingSends::Send>& batch)
{
    QStringList out;
    for (const PendingSends::Send& item : batch)
        out << item.id;
    return out;
}

} // namespace

class TestPendingSends : public QObject
{
    Q_OBJECT

private slots:
    void firstRecordStartsTheJob();
    void batchesKeepTheOrderUntilTheQueueEnds();
    void everyRecordDrainedOnceByOneJobAtATime();
};

void TestPendingSends::firstRecordStartsTheJob()
{
    PendingSends sends;
    QVERIFY(!sends.isWaiting(QStringLiteral("bob"), false));
    // The first record finds no job, so enqueue returns true and the caller now owns the job for
    // bob's false-kind queue.
    QVERIFY(sends.enqueue(QStringLiteral("bob"), false, send(QStringLiteral("1"))));
    QVERIFY(sends.isWaiting(QStringLiteral("bob"), false));
    // While that job is pending, further records only join the queue and enqueue returns false, so
    // no second job is started.
    QVERIFY(!sends.enqueue(QStringLiteral("bob"), false, send(QStringLiteral("2"))));
    // Each receiver and each kind has a queue and a job of its own.
    QVERIFY(!sends.isWaiting(QStringLiteral("bob"), true));
    // Bob with kind true and carol are separate queues, so each first enqueue returns true even
    // though bob/false is already waiting.
    QVERIFY(sends.enqueue(QStringLiteral("bob"), true, send(QStringLiteral("3"))));
    QVERIFY(sends.enqueue(QStringLiteral("carol"), false, send(QStringLiteral("4"))));
    QCOMPARE(ids(sends.takeBatch(QStringLiteral("bob"), true)), QStringList{QStringLiteral("3")});
    // A receiver that never queued anything yields an empty batch rather than an error.
    QCOMPARE(sends.takeBatch(QStringLiteral("dave"), false).size(), 0);
}

void TestPendingSends::batchesKeepTheOrderUntilTheQueueEnds()
{
    PendingSends sends;
    const QString bob = QStringLiteral("bob");
    sends.enqueue(bob, false, send(QStringLiteral("a")));
    sends.enqueue(bob, false, send(QStringLiteral("b")));
    // One takeBatch drains everything queued so far: here a, then b, in enqueue order.
    const QList<PendingSends::Send> first = sends.takeBatch(bob, false);
    QCOMPARE(ids(first), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(first.at(0).connectionId, QStringLiteral("{link}"));

    // While the job works on a batch, new records join its queue.
    QVERIFY(sends.isWaiting(bob, false));
    // The job has not yet seen an empty batch, so it still counts as running: c joins its queue
    // and enqueue returns false.
    QVERIFY(!sends.enqueue(bob, false, send(QStringLiteral("c"))));
    QCOMPARE(ids(sends.takeBatch(bob, false)), QStringList{QStringLiteral("c")});

    // Nothing left: the queue ends, and the next record starts a new job.
    QVERIFY(sends.takeBatch(bob, false).isEmpty());
    // The empty batch just taken is what ended the job, so isWaiting is false and the next record
    // starts a fresh job.
    QVERIFY(!sends.isWaiting(bob, false));
    QVERIFY(sends.enqueue(bob, false, send(QStringLiteral("d"))));
}

void TestPendingSends::everyRecordDrainedOnceByOneJobAtATime()
{
    // 4 producers × 500 records gives 2000 ids, each of the form "p:i", which the final loop
    // splits to check per-producer order.
    const int producers = 4;
    const int perProducer = 500;
    const QString bob = QStringLiteral("bob");
    PendingSends sends;
    QThreadPool jobs;
    // The pool has more threads than there are producers, so if the queue ever handed out two jobs
    // at once they could really run side by side and be caught.
    jobs.setMaxThreadCount(8);
    QMutex drainedLock;
    QStringList drained;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> started{0};

    const auto drain = [&] {
        // fetch_add returns the previous count, so any value other than 0 means another drain job
        // was inside at the same moment.
        if (running.fetch_add(1) != 0)
            overlapped = true;
        for (;;) {
            // Loops until takeBatch returns empty, because only that ends the job; stopping
            // earlier would leave records that no job would ever drain.
            const QList<PendingSends::Send> batch = sends.takeBatch(bob, false);
            if (batch.isEmpty())
                break;
            // drained is appended from whichever pool thread runs the job, so it is locked even
            // though jobs should never overlap.
            QMutexLocker locker(&drainedLock);
            drained << ids(batch);
        }
        running.fetch_sub(1);
    };
    QList<QFuture<void>> producing;
    for (int p = 0; p < producers; ++p) {
        producing << QtConcurrent::run([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                // Only the enqueue that returns true starts a job; every other record rides on the
                // job already queued or running.
                if (sends.enqueue(bob, false, send(QStringLiteral("%1:%2").arg(p).arg(i)))) {
                    ++started;
                    jobs.start(drain);
                }
            }
        });
    }
    // Producers finish first, so no job can be started after waitForDone has returned; the lambdas
    // capture locals by reference and must not outlive them.
    for (QFuture<void>& future : producing)
        future.waitForFinished();
    jobs.waitForDone();

    QVERIFY(!overlapped);
    // More than one job is allowed, because a job may empty the queue before the next record
    // comes.
    QVERIFY(started.load() >= 1);
    QVERIFY(!sends.isWaiting(bob, false));
    QCOMPARE(drained.size(), producers * perProducer);
    // next[p] is the index expected from producer p. For example, after "2:0" and "2:1" have been
    // seen, next[2] is 2 and "2:2" must come next, while records of different producers may
    // interleave freely.
    QVector<int> next(producers, 0);
    for (const QString& id : qAsConst(drained)) {
        const int producer = id.section(QLatin1Char(':'), 0, 0).toInt();
        const int index = id.section(QLatin1Char(':'), 1).toInt();
        QCOMPARE(index, next[producer]);
        ++next[producer];
    }
}

QTEST_GUILESS_MAIN(TestPendingSends)
#include "tst_pendingsends.moc"

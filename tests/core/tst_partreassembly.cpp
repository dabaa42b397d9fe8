// Records rebuilt from the parts a peer sends: the order, a transfer that
// starts again, peers apart, bytes that are not a record, and every kind of
// part a sender of ours never sends.

#include "mtkconfig.h"
#include "partreassembly.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

const int Slice = PartReassembly::PartSize;

PartReassembly::Part part(int index, int last, const QByteArray& data, const QString& commandId = QStringLiteral("c1"))
{
    PartReassembly::Part made;
    made.index = index;
    made.last = last;
    made.commandId = commandId;
    made.data = data;
    return made;
}

// A record whose binary form is size bytes: 9 of header, 16 of the entry
// "data" around its value, the value patterned by seed.
MtkConfig recordOf(int size, int seed)
{
    QByteArray value(size - 25, Qt::Uninitialized);
    for (int i = 0; i < value.size(); ++i)
        value[i] = static_cast<char>((i + seed) * 31 % 251);
    MtkConfig record;
    record.SetValue(QStringLiteral("data"), value);
    return record;
}

// The record's binary form in the slices a sender sends.
QList<QByteArray> cut(const MtkConfig& record)
{
    const QByteArray bytes = record.SerializeConfigBinary();
    QList<QByteArray> out;
    for (int at = 0; at < bytes.size(); at += Slice)
        out << bytes.mid(at, Slice);
    return out;
}

// Three parts: two full slices and a short last one.
MtkConfig threeParts()
{
    return recordOf(2 * Slice + 10, 1);
}

} // namespace

Q_DECLARE_METATYPE(PartReassembly::Part)

class TestPartReassembly : public QObject
{
    Q_OBJECT

private slots:
    void partsInOrderMakeTheRecord();
    void outOfTurn_data();
    void outOfTurn();
    void firstPartStartsAgain();
    void peersApart();
    void damaged_data();
    void damaged();
    void malformed_data();
    void malformed();
};

void TestPartReassembly::partsInOrderMakeTheRecord()
{
    PartReassembly reassembly;
    const QList<QByteArray> data = cut(threeParts());
    QCOMPARE(data.size(), 3);
    MtkConfig rebuilt;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &rebuilt), PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &rebuilt), PartReassembly::Result::Taken);
    QVERIFY(rebuilt.isEmpty());
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(2, 2, data[2]), &rebuilt), PartReassembly::Result::Complete);
    QCOMPARE(rebuilt, threeParts());

    // A record of one part; the finished transfer is gone, so a next part alone is refused.
    const MtkConfig small = recordOf(30, 2);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 0, cut(small)[0], QStringLiteral("c2")), &rebuilt),
             PartReassembly::Result::Complete);
    QCOMPARE(rebuilt, small);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &rebuilt), PartReassembly::Result::Refused);
}

void TestPartReassembly::outOfTurn_data()
{
    QTest::addColumn<PartReassembly::Part>("wrong");
    QTest::addColumn<bool>("transferKept");
    const QList<QByteArray> data = cut(threeParts());
    QTest::newRow("skips a part") << part(2, 2, data[2]) << false;
    QTest::newRow("another length") << part(1, 3, data[1]) << false;
    QTest::newRow("another record") << part(1, 2, data[1], QStringLiteral("c9")) << true;
}

void TestPartReassembly::outOfTurn()
{
    QFETCH(PartReassembly::Part, wrong);
    QFETCH(bool, transferKept);
    PartReassembly reassembly;
    const QList<QByteArray> data = cut(threeParts());
    MtkConfig rebuilt;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &rebuilt), PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), wrong, &rebuilt), PartReassembly::Result::Refused);
    // A refused part of the same record ends its transfer; one of another record leaves it be.
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &rebuilt),
             transferKept ? PartReassembly::Result::Taken : PartReassembly::Result::Refused);
}

void TestPartReassembly::firstPartStartsAgain()
{
    PartReassembly reassembly;
    const QList<QByteArray> data = cut(threeParts());
    MtkConfig rebuilt;
    reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &rebuilt);
    reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &rebuilt);
    // The sender began again, with a record of two parts: nothing of the first stays.
    const MtkConfig two = recordOf(Slice + 10, 3);
    const QList<QByteArray> again = cut(two);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 1, again[0], QStringLiteral("c2")), &rebuilt),
             PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 1, again[1], QStringLiteral("c2")), &rebuilt),
             PartReassembly::Result::Complete);
    QCOMPARE(rebuilt, two);
}

void TestPartReassembly::peersApart()
{
    PartReassembly reassembly;
    const MtkConfig forBob = recordOf(Slice + 10, 4);
    const MtkConfig forCarol = recordOf(Slice + 20, 5);
    MtkConfig rebuilt;
    reassembly.take(QStringLiteral("bob"), part(0, 1, cut(forBob)[0]), &rebuilt);
    reassembly.take(QStringLiteral("carol"), part(0, 1, cut(forCarol)[0]), &rebuilt);
    QCOMPARE(reassembly.take(QStringLiteral("carol"), part(1, 1, cut(forCarol)[1]), &rebuilt),
             PartReassembly::Result::Complete);
    QCOMPARE(rebuilt, forCarol);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 1, cut(forBob)[1]), &rebuilt),
             PartReassembly::Result::Complete);
    QCOMPARE(rebuilt, forBob);
}

// Bytes that are not a record end the transfer at the part that shows it.
void TestPartReassembly::damaged_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<int>("shownAt");
    const QList<QByteArray> data = cut(threeParts());
    QTest::newRow("not a record from the first byte") << QList<QByteArray>{QByteArray(Slice, 'a'), data[1], data[2]} << 0;
    QTest::newRow("cut short") << QList<QByteArray>{data[0], data[1], data[2].left(9)} << 2;
    QTest::newRow("bytes after the record") << QList<QByteArray>{data[0], data[1], data[2] + 'x'} << 2;
}

void TestPartReassembly::damaged()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(int, shownAt);
    PartReassembly reassembly;
    MtkConfig rebuilt;
    QString why;
    for (int i = 0; i < shownAt; ++i)
        QCOMPARE(reassembly.take(QStringLiteral("bob"), part(i, 2, parts[i]), &rebuilt), PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(shownAt, 2, parts[shownAt]), &rebuilt, &why),
             PartReassembly::Result::Damaged);
    QVERIFY(!why.isEmpty());
    QVERIFY(rebuilt.isEmpty());
    if (shownAt < 2)
        QCOMPARE(reassembly.take(QStringLiteral("bob"), part(shownAt + 1, 2, parts[shownAt + 1]), &rebuilt),
                 PartReassembly::Result::Refused);
}

void TestPartReassembly::malformed_data()
{
    QTest::addColumn<PartReassembly::Part>("bad");
    const int maxLast = MtkConfig::MaxSerializedSize / Slice - 1;
    QTest::newRow("negative index") << part(-1, 2, QByteArray(Slice, 'a'));
    QTest::newRow("negative last") << part(0, -1, "x");
    QTest::newRow("index past the last") << part(3, 2, "x");
    QTest::newRow("longer than a record can be") << part(0, maxLast + 1, QByteArray(Slice, 'a'));
    QTest::newRow("no data") << part(0, 0, QByteArray());
    QTest::newRow("more than a slice") << part(0, 0, QByteArray(Slice + 1, 'a'));
    QTest::newRow("short slice before the last") << part(0, 1, QByteArray(Slice - 1, 'a'));
}

void TestPartReassembly::malformed()
{
    QFETCH(PartReassembly::Part, bad);
    QVERIFY(!PartReassembly::isWellFormed(bad));
    PartReassembly reassembly;
    MtkConfig rebuilt;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), bad, &rebuilt), PartReassembly::Result::Refused);
    QVERIFY(rebuilt.isEmpty());
    // The longest record that can be rebuilt is still taken.
    QVERIFY(PartReassembly::isWellFormed(part(0, MtkConfig::MaxSerializedSize / Slice - 1, QByteArray(Slice, 'a'))));
}

QTEST_GUILESS_MAIN(TestPartReassembly)
#include "tst_partreassembly.moc"

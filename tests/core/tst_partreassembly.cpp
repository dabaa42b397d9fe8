// Records rebuilt from the parts a peer sends: the order, a transfer that
// starts again, peers apart, and every kind of part a sender of ours never sends.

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

// Three parts of distinct content: two full slices and a short last one.
QList<QByteArray> slices()
{
    return {QByteArray(Slice, 'a'), QByteArray(Slice, 'b'), QByteArray(10, 'c')};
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
    void malformed_data();
    void malformed();
};

void TestPartReassembly::partsInOrderMakeTheRecord()
{
    PartReassembly reassembly;
    const QList<QByteArray> data = slices();
    QByteArray whole;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &whole), PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &whole), PartReassembly::Result::Taken);
    QVERIFY(whole.isEmpty());
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(2, 2, data[2]), &whole), PartReassembly::Result::Complete);
    QCOMPARE(whole, data[0] + data[1] + data[2]);

    // A record of one part; the finished transfer is gone, so a next part alone is refused.
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 0, "x", QStringLiteral("c2")), &whole),
             PartReassembly::Result::Complete);
    QCOMPARE(whole, QByteArray("x"));
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &whole), PartReassembly::Result::Refused);
}

void TestPartReassembly::outOfTurn_data()
{
    QTest::addColumn<PartReassembly::Part>("wrong");
    QTest::addColumn<bool>("transferKept");
    const QList<QByteArray> data = slices();
    QTest::newRow("skips a part") << part(2, 2, data[2]) << false;
    QTest::newRow("another length") << part(1, 3, data[1]) << false;
    QTest::newRow("another record") << part(1, 2, data[1], QStringLiteral("c9")) << true;
}

void TestPartReassembly::outOfTurn()
{
    QFETCH(PartReassembly::Part, wrong);
    QFETCH(bool, transferKept);
    PartReassembly reassembly;
    const QList<QByteArray> data = slices();
    QByteArray whole;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &whole), PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), wrong, &whole), PartReassembly::Result::Refused);
    // A refused part of the same record ends its transfer; one of another record leaves it be.
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &whole),
             transferKept ? PartReassembly::Result::Taken : PartReassembly::Result::Refused);
}

void TestPartReassembly::firstPartStartsAgain()
{
    PartReassembly reassembly;
    const QList<QByteArray> data = slices();
    QByteArray whole;
    reassembly.take(QStringLiteral("bob"), part(0, 2, data[0]), &whole);
    reassembly.take(QStringLiteral("bob"), part(1, 2, data[1]), &whole);
    // The sender began again, with a record of two parts: nothing of the first stays.
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(0, 1, data[1], QStringLiteral("c2")), &whole),
             PartReassembly::Result::Taken);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 1, data[2], QStringLiteral("c2")), &whole),
             PartReassembly::Result::Complete);
    QCOMPARE(whole, data[1] + data[2]);
}

void TestPartReassembly::peersApart()
{
    PartReassembly reassembly;
    const QList<QByteArray> data = slices();
    QByteArray whole;
    reassembly.take(QStringLiteral("bob"), part(0, 1, data[0]), &whole);
    reassembly.take(QStringLiteral("carol"), part(0, 1, data[1]), &whole);
    QCOMPARE(reassembly.take(QStringLiteral("carol"), part(1, 1, data[2]), &whole), PartReassembly::Result::Complete);
    QCOMPARE(whole, data[1] + data[2]);
    QCOMPARE(reassembly.take(QStringLiteral("bob"), part(1, 1, data[2]), &whole), PartReassembly::Result::Complete);
    QCOMPARE(whole, data[0] + data[2]);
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
    QByteArray whole;
    QCOMPARE(reassembly.take(QStringLiteral("bob"), bad, &whole), PartReassembly::Result::Refused);
    QVERIFY(whole.isEmpty());
    // The longest record that can be rebuilt is still taken.
    QVERIFY(PartReassembly::isWellFormed(part(0, MtkConfig::MaxSerializedSize / Slice - 1, QByteArray(Slice, 'a'))));
}

QTEST_GUILESS_MAIN(TestPartReassembly)
#include "tst_partreassembly.moc"

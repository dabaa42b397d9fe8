/*
 * Tests MtkConfig, an ordered record of keys to byte values, along with MtkConfigAssembler, which
 * rebuilds a record from bytes fed in pieces. The tests cover key order, look-ups, setters,
 * copies, and passing records between threads. They also check round trips in the binary and text
 * forms, a fixed binary layout, and that bad input is rejected. Helpers build sample records and
 * write the binary layout by hand as big-endian lengths, so the serializer is checked against
 * bytes it did not produce. addRecordRows feeds both round-trip tests. Every rejection test
 * requires a failed parse to leave the record empty.
 */
#include "mtkconfig.h"

#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <QVariant>
#include <QtTest>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

using Setter = std::function<void(MtkConfig&, bool flag)>;
using Mutator = std::function<void(MtkConfig&)>;
// Lets these std::function types serve as data-table columns, since QTest::addColumn needs a
// metatype for each column type.
Q_DECLARE_METATYPE(Setter)
Q_DECLARE_METATYPE(Mutator)

namespace {

// A record shaped like the ones that travel: ID and command first, text
// with non-ASCII characters and quotes, raw bytes, an empty value, a number.
MtkConfig sample()
{
    MtkConfig r;
    r.sv(QStringLiteral("ID"), QStringLiteral("{6f1c2a7e-2b0d-4a51-9a3e-0c5d8e1f2a3b}"));
    r.sv(QStringLiteral("command"), QStringLiteral("User::bufferedCommand"));
    r.sv(QStringLiteral("fullName"), QStringLiteral("Zo\u00eb \"Q\" O'Brien \u6771\u4eac \U0001F600"));
    // The pointer-and-length constructor keeps the embedded NUL bytes; a plain literal constructor
    // would stop at the first NUL.
    r.SetValue(QStringLiteral("data"), QByteArray("\0\1\2\xff\0", 5));
    r.sv(QStringLiteral("empty"), QString());
    // An int is stored as its decimal text, so this value reads back as "2", which
    // missingAndRemovedKeys and copiesAcrossThreads rely on.
    r.SetValue(QStringLiteral("gender"), 2);
    return r;
}

// Something to be overwritten, so a parse that merges instead of replacing shows.
MtkConfig prefilled()
{
    MtkConfig r;
    // Parsed records start from this key, so a successful parse must drop it for equality to hold,
    // and a failed one must drop it for the size-0 checks.
    r.sv(QStringLiteral("stale"), QStringLiteral("left over"));
    return r;
}

// Writes v most significant byte first, the byte order QDataStream uses by default; for example, 3
// becomes the bytes 00 00 00 03.
QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    out[0] = char(v >> 24);
    out[1] = char(v >> 16);
    out[2] = char(v >> 8);
    out[3] = char(v);
    return out;
}

// The binary layout written by hand: 'MTKC', version 1, key count, then
// QDataStream (Qt_4_6) QString keys and QByteArray values.
QByteArray header(quint32 count, quint8 version = 1)
{
    // The version is a single byte between magic and count, so header(0, 2) differs from a valid
    // empty record only in that byte.
    return QByteArray("MTKC") + char(version) + be32(count);
}

QByteArray key(const QString& s)
{
    // QDataStream prefixes a QString with its byte length, two per UTF-16 unit, then writes each
    // unit high byte first; "k" gives length 2 and two bytes.
    QByteArray out = be32(quint32(s.size() * 2));
    for (const QChar c : s) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out;
}

QByteArray value(const QByteArray& b)
{
    // Written as length then raw bytes, like QDataStream's QByteArray output; size() is never the
    // null marker, so this helper only ever writes non-null values.
    return be32(quint32(b.size())) + b;
}

QByteArray patterned(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    // fillRange writes size/4 whole 32-bit words, so only sizes that are multiples of 4 are fully
    // filled; 64 KiB and 1 MiB both are. The fixed seed makes each row repeat exactly.
    gen.fillRange(reinterpret_cast<quint32*>(out.data()), size / 4);
    return out;
}

// The layout as QDataStream (Qt_4_6) writes it, field by field.
QByteArray streamed(const MtkConfig& r)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Writes the layout through QDataStream itself, independent of MtkConfig's serializer, so null
    // keys and values get QDataStream's own null encoding.
    s.setVersion(QDataStream::Qt_4_6);
    // writeRawData puts the magic in with no length prefix, whereas << on a char array would add
    // one.
    s.writeRawData("MTKC", 4);
    s << quint8(1) << quint32(r.size());
    for (int i = 0; i < r.size(); ++i)
        s << r.GetKey(i) << r.GetValue(i);
    return out;
}

// The bytes fed to an assembler in pieces of 1 to 13 bytes, the way parts
// of a record arrive; true when they made a record.
bool assembled(const QByteArray& bytes, MtkConfig* record)
{
    MtkConfigAssembler assembler;
    int piece = 1;
    // Piece sizes run 1, 2, ..., 13 and then back to 1, because 13 % 13 + 1 is 1. The offsets go
    // 0, 1, 3, 6, ..., so split points fall inside the header, the lengths and the payloads. qMin
    // shortens the last piece to the bytes that remain.
    for (int at = 0; at < bytes.size(); at += piece, piece = piece % 13 + 1) {
        // The first rejected piece ends the attempt; finish then never runs.
        if (!assembler.feed(bytes.constData() + at, qMin(piece, bytes.size() - at)))
            return false;
    }
    // finish alone decides whether the fed bytes made a whole record, so a prefix that every feed
    // accepted can still fail here.
    return assembler.finish(record);
}

void addRecordRows()
{
    // Both binaryRoundTrip_data and textRoundTrip_data call this, so each row is checked in both
    // forms.
    QTest::addColumn<MtkConfig>("record");

    QTest::newRow("empty record") << MtkConfig();

    MtkConfig empties;
    empties.sv(QStringLiteral("text"), QString());
    // A null and an empty QByteArray compare equal with ==, so only the byte comparisons in
    // binaryRoundTrip can tell whether each kept its kind.
    empties.SetValue(QStringLiteral("null bytes"), QByteArray());
    empties.SetValue(QStringLiteral("empty bytes"), QByteArray(""));
    // A null QString used as a key checks that an empty key is stored and serialized like any
    // other.
    empties.sv(QString(), QStringLiteral("empty key"));
    QTest::newRow("empty values and key") << empties;

    QTest::newRow("typical command") << sample();

    MtkConfig nonAscii;
    nonAscii.sv(QStringLiteral("J\u00fcrgen"), QStringLiteral("M\u00fcller"));
    nonAscii.sv(QStringLiteral("\u6771\u4eac"), QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430"));
    nonAscii.sv(QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600"));
    QTest::newRow("non-ASCII keys") << nonAscii;

    MtkConfig nulChars;
    // The NUL inside the key must not cut it short, or "a\0b" would collide with the plain "a" key
    // set next.
    nulChars.sv(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QChar(0) + QStringLiteral("text"));
    nulChars.sv(QStringLiteral("a"), QStringLiteral("must stay apart from a\\0b"));
    QTest::newRow("NUL characters in key and text") << nulChars;

    // UTF-8 has no form for a lone surrogate: each of these keys must stay
    // itself, and apart from "?" and from the others.
    MtkConfig surrogates;
    surrogates.sv(QStringLiteral("?"), QStringLiteral("question mark"));
    surrogates.sv(QString(QChar(0xD800)), QStringLiteral("lone high"));
    surrogates.sv(QString(QChar(0xDFFF)), QStringLiteral("lone low"));
    surrogates.sv(QStringLiteral("a") + QChar(0xDBFF), QStringLiteral("high at the end"));
    surrogates.sv(QString(QChar(0xDC00)) + QChar(0xD800), QStringLiteral("low before high"));
    // A valid pair followed by a lone low surrogate and a NUL, so an encoder must not take the
    // lone half as part of the pair.
    surrogates.sv(QStringLiteral("\U0001F600") + QChar(0xDE00) + QChar(0) + QStringLiteral("x"),
                  QStringLiteral("pair, lone low, NUL"));
    QTest::newRow("lone surrogates in keys") << surrogates;

    QByteArray allBytes;
    // 512 bytes, so every byte value 0 to 255 appears twice.
    for (int i = 0; i < 512; ++i)
        allBytes += char(i & 0xff);
    MtkConfig binary;
    binary.SetValue(QStringLiteral("nul"), QByteArray(1, '\0'));
    // NUL bytes at both ends check that neither the start nor the end of a value is trimmed.
    binary.SetValue(QStringLiteral("all"), QByteArray(1, '\0') + allBytes + QByteArray(3, '\0'));
    QTest::newRow("binary values with NUL bytes") << binary;

    MtkConfig k64;
    // SetID adds an "ID" key holding a fresh braced UUID, as setIdGivesFreshBracedUuid checks.
    k64.SetID();
    k64.SetValue(QStringLiteral("data"), patterned(64 * 1024, 1));
    QTest::newRow("64 KiB value") << k64;

    MtkConfig m1;
    m1.SetID();
    m1.SetValue(QStringLiteral("data"), patterned(1024 * 1024, 2));
    m1.sv(QStringLiteral("after"), QStringLiteral("tail"));
    QTest::newRow("1 MiB value") << m1;

    MtkConfig most;
    // Exactly MaxKeys entries, the largest count allowed; the rejection tests add one more.
    for (int i = 0; i < MtkConfig::MaxKeys; ++i)
        most.SetValue(QStringLiteral("k%1").arg(i), i);
    QTest::newRow("as many keys as allowed") << most;
}

} // namespace

// Only carries signals, emitted from a worker thread in passesThroughQueuedCallsBetweenThreads.
class Relay : public QObject
{
    Q_OBJECT
signals:
    void record(const MtkConfig& r);
    void records(const QList<MtkConfig>& list);
};

// Created on the test thread and never moved, so its queued slots run there once the event loop
// turns. received collects every record in arrival order, and threads records the thread each slot
// call ran on.
class Sink : public QObject
{
    Q_OBJECT
public:
    QList<MtkConfig> received;
    QList<QThread*> threads;
public slots:
    void take(const MtkConfig& r)
    {
        received.append(r);
        threads.append(QThread::currentThread());
    }
    void takeList(const QList<MtkConfig>& list)
    {
        received += list;
        threads.append(QThread::currentThread());
    }
};

// QtTest runs the private slots in declaration order, and each _data function fills the table for
// the test of the same name.
class TestMtkConfig : public QObject
{
    Q_OBJECT

private slots:
    // First, before anything in this process has used the types by template.
    void metatypesRegisteredByLibrary();
    void passesThroughQueuedCallsBetweenThreads();

    void orderKept();
    void positionsOutOfRange_data();
    void positionsOutOfRange();
    void textIsUtf8_data();
    void textIsUtf8();
    void settersStoreWhateverTheFlag_data();
    void settersStoreWhateverTheFlag();
    void missingAndRemovedKeys();
    void shortAndLongRecordsFindAlike();
    void setIdGivesFreshBracedUuid();
    void resultFlag();
    void copiesAreIndependent_data();
    void copiesAreIndependent();
    void copiesAcrossThreads();

    void binaryRoundTrip_data();
    void binaryRoundTrip();
    void textRoundTrip_data();
    void textRoundTrip();
    void binaryLayoutIsStable_data();
    void binaryLayoutIsStable();

    void hostileBinary_data();
    void hostileBinary();
    void hostileText_data();
    void hostileText();
    void truncatedInputRejected();
    void randomInputNeverCrashes();
};

void TestMtkConfig::metatypesRegisteredByLibrary()
{
    // Callers pass records through meta-object slots by name, without registering them.
    const int single = QMetaType::type("MtkConfig");
    // QMetaType::type by name only finds types already registered. Because this test runs first,
    // before any QFETCH or addColumn of MtkConfig, a non-Unknown id means registration happened
    // when the library loaded.
    const int list = QMetaType::type("QList<MtkConfig>");
    QVERIFY(single != QMetaType::UnknownType);
    QVERIFY(list != QMetaType::UnknownType);
    QCOMPARE(single, qMetaTypeId<MtkConfig>());
    QCOMPARE(list, qMetaTypeId<QList<MtkConfig>>());

    const MtkConfig r = sample();
    // The QVariant round trip needs the registered id along with copying and equality of records.
    const QVariant v = QVariant::fromValue(r);
    QCOMPARE(v.userType(), single);
    QCOMPARE(v.value<MtkConfig>(), r);
}

void TestMtkConfig::passesThroughQueuedCallsBetweenThreads()
{
    Relay relay;
    Sink sink;
    // String-based connections check by name that the arguments can be queued.
    QVERIFY(QObject::connect(&relay, SIGNAL(record(MtkConfig)), &sink, SLOT(take(MtkConfig)),
                             Qt::QueuedConnection));
    // As with record, a connect failure here would mean QList<MtkConfig> cannot be queued by name.
    QVERIFY(QObject::connect(&relay, SIGNAL(records(QList<MtkConfig>)), &sink,
                             SLOT(takeList(QList<MtkConfig>)), Qt::QueuedConnection));

    const MtkConfig original = sample();
    MtkConfig second;
    second.SetID();
    // QThread::create runs the lambda on a new thread. The captured references stay valid because
    // the test waits for the thread before it returns.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The sender keeps changing its copy after the call; the receiver must not see that.
        MtkConfig local = original;
        // A queued emit copies the arguments into the posted call, so changing local on the next
        // line must not reach the record already queued.
        emit relay.record(local);
        local.sv(QStringLiteral("command"), QStringLiteral("changed"));
        emit relay.records(QList<MtkConfig>{second, local});
        // invokeMethod by name with Q_ARG also needs the type to be known by name in order to
        // queue it.
        QMetaObject::invokeMethod(&sink, "take", Qt::QueuedConnection, Q_ARG(MtkConfig, original));
    }));
    worker->start();
    // While the test thread waits, no queued call is delivered, because its event loop is not
    // running; all four arrive at QTRY_COMPARE.
    QVERIFY(worker->wait(30000));

    // QTRY_COMPARE spins the event loop until the count is reached or it times out. The count of
    // four is one take, two records from the list, and the final invokeMethod take.
    QTRY_COMPARE(sink.received.size(), 4);
    QCOMPARE(sink.received.at(0), original);
    QCOMPARE(sink.received.at(1), second);
    // The third record is local after its "command" change, since that change came before records
    // was emitted.
    QCOMPARE(sink.received.at(2).gv(QStringLiteral("command")), QStringLiteral("changed"));
    QCOMPARE(sink.received.at(3), original);
    // Three slot calls ran, and each must have run on the thread that owns sink, not on the
    // worker.
    for (QThread* t : qAsConst(sink.threads))
        QCOMPARE(t, QThread::currentThread());
}

void TestMtkConfig::orderKept()
{
    MtkConfig r;
    r.sv(QStringLiteral("ID"), QStringLiteral("1"));
    r.sv(QStringLiteral("command"), QStringLiteral("c"));
    r.SetValue(QStringLiteral("gender"), 1);
    r.sv(QStringLiteral("username"), QStringLiteral("alice"));
    // Re-setting, through any setter, keeps the first place.
    r.sv(QStringLiteral("ID"), QStringLiteral("2"));
    r.SetValue(QStringLiteral("gender"), 3);
    // A QByteArray setter overwriting a key first set as text keeps its place as well.
    r.SetValue(QStringLiteral("command"), QByteArray("d"));

    const QStringList expected{"ID", "command", "gender", "username"};
    QCOMPARE(r.size(), 4);
    QCOMPARE(r.keys(), expected);
    // gender was set with int 3, so its stored bytes are the text "3".
    const QList<QByteArray> values{"2", "d", "3", "alice"};
    for (int i = 0; i < r.size(); ++i) {
        QCOMPARE(r.GetKey(i), expected.at(i));
        QCOMPARE(r.GetValue(i), values.at(i));
    }

    // Removing shifts later keys down; look-ups by name still find them.
    r.RemoveKey(QStringLiteral("command"));
    QCOMPARE(r.keys(), (QStringList{"ID", "gender", "username"}));
    // After removing "command", "username" moves from position 3 to position 2.
    QCOMPARE(r.GetValue(2), QByteArray("alice"));
    QCOMPARE(r.gv(QStringLiteral("username")), QStringLiteral("alice"));
    QCOMPARE(r.gv(QStringLiteral("gender")), QStringLiteral("3"));

    // A removed key that comes back goes to the end.
    r.sv(QStringLiteral("command"), QStringLiteral("e"));
    QCOMPARE(r.keys(), (QStringList{"ID", "gender", "username", "command"}));
    QCOMPARE(r.GetValue(3), QByteArray("e"));
    r.sv(QStringLiteral("username"), QStringLiteral("bob"));
    // Overwriting an existing key does not move it to the end the way a returning removed key
    // does.
    QCOMPARE(r.GetValue(2), QByteArray("bob"));
}

void TestMtkConfig::positionsOutOfRange_data()
{
    QTest::addColumn<MtkConfig>("record");
    QTest::addColumn<int>("position");
    QTest::newRow("empty, 0") << MtkConfig() << 0;
    QTest::newRow("negative") << sample() << -1;
    // size() is the first index past the end; INT_MAX and INT_MIN probe sign handling and extreme
    // values in the bounds check.
    QTest::newRow("size") << sample() << sample().size();
    QTest::newRow("INT_MAX") << sample() << INT_MAX;
    QTest::newRow("INT_MIN") << sample() << INT_MIN;
}

void TestMtkConfig::positionsOutOfRange()
{
    QFETCH(MtkConfig, record);
    QFETCH(int, position);
    // QString == treats null and empty alike, so this only checks that no key text comes back.
    QCOMPARE(record.GetKey(position), QString());
    QCOMPARE(record.GetValue(position), QByteArray());
}

void TestMtkConfig::textIsUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << QStringLiteral("alice");
    QTest::newRow("Latin-1 range") << QStringLiteral("J\u00fcrgen M\u00fcller \u00e6\u00f8\u00e5");
    QTest::newRow("Cyrillic") << QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430");
    QTest::newRow("CJK") << QStringLiteral("\u6771\u4eac\u90fd");
    QTest::newRow("surrogate pair") << QStringLiteral("smile \U0001F600");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" and 'bye'");
    QTest::newRow("backslash, colon, line breaks") << QStringLiteral("C:\\dir\\a:b\nc\r\nd");
    QTest::newRow("NUL character") << QString(QChar(0)) + QStringLiteral("x");
    QTest::newRow("empty") << QString();
}

void TestMtkConfig::textIsUtf8()
{
    QFETCH(QString, text);
    MtkConfig r;
    r.sv(QStringLiteral("fullName"), text);
    QCOMPARE(r.gv(QStringLiteral("fullName")), text);
    // operator[] and GetValue(key) both return the stored bytes, which are the UTF-8 encoding of
    // the text.
    QCOMPARE(r[QStringLiteral("fullName")], text.toUtf8());
    QCOMPARE(r.GetValue(QStringLiteral("fullName")), text.toUtf8());

    // Callers write UTF-8 bytes and read them back as text.
    r.SetValue(QStringLiteral("city"), text.toUtf8());
    QCOMPARE(r.gv(QStringLiteral("city")), text);
    r.SetValue(QStringLiteral("country"), text);
    QCOMPARE(r.GetValue(QStringLiteral("country")), text.toUtf8());

    // The same text works as a key.
    r.sv(text, QStringLiteral("v"));
    QVERIFY(r.CheckKeyExist(text));
    QCOMPARE(r.gv(text), QStringLiteral("v"));
    // The keys so far are fullName, city and country, so the text key takes position 3; no row's
    // text matches one of those three.
    QCOMPARE(r.GetKey(3), text);
}

void TestMtkConfig::settersStoreWhateverTheFlag_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<QByteArray>("expected");

    const QString k = QStringLiteral("v");
    // Each case pairs a setter call with the exact bytes it must store; the loop below turns every
    // case into two rows, one per flag value.
    const struct
    {
        const char* name;
        Setter set;
        QByteArray expected;
    } cases[] = {
        {"sv text", [k](MtkConfig& r, bool f) { r.sv(k, QStringLiteral("h\u00e9"), f); }, "h\xc3\xa9"},
        {"sv empty text", [k](MtkConfig& r, bool f) { r.sv(k, QString(), f); }, ""},
        {"QString", [k](MtkConfig& r, bool f) { r.SetValue(k, QStringLiteral("\u00fc"), f); }, "\xc3\xbc"},
        {"QByteArray with NUL", [k](MtkConfig& r, bool f) { r.SetValue(k, QByteArray("a\0b", 3), f); },
         QByteArray("a\0b", 3)},
        // A literal must be stored as its text, not converted to bool.
        {"literal", [k](MtkConfig& r, bool f) { r.SetValue(k, "hello", f); }, "hello"},
        {"literal \"false\"", [k](MtkConfig& r, bool f) { r.SetValue(k, "false", f); }, "false"},
        {"empty literal", [k](MtkConfig& r, bool f) { r.SetValue(k, "", f); }, ""},
        {"int 0", [k](MtkConfig& r, bool f) { r.SetValue(k, 0, f); }, "0"},
        {"int gender", [k](MtkConfig& r, bool f) { r.SetValue(k, 2, f); }, "2"},
        {"int negative", [k](MtkConfig& r, bool f) { r.SetValue(k, -42, f); }, "-42"},
        {"INT_MAX", [k](MtkConfig& r, bool f) { r.SetValue(k, INT_MAX, f); }, "2147483647"},
        {"INT_MIN", [k](MtkConfig& r, bool f) { r.SetValue(k, INT_MIN, f); }, "-2147483648"},
        {"bool true", [k](MtkConfig& r, bool f) { r.SetValue(k, true, f); }, "true"},
        {"bool false", [k](MtkConfig& r, bool f) { r.SetValue(k, false, f); }, "false"},
    };
    for (const auto& c : cases) {
        for (const bool flag : {true, false})
            QTest::addRow("%s, flag %s", c.name, flag ? "true" : "false") << c.set << flag << c.expected;
    }
}

void TestMtkConfig::settersStoreWhateverTheFlag()
{
    QFETCH(Setter, set);
    QFETCH(bool, flag);
    QFETCH(QByteArray, expected);

    MtkConfig fresh;
    set(fresh, flag);
    QVERIFY(fresh.CheckKeyExist(QStringLiteral("v")));
    QCOMPARE(fresh.size(), 1);
    QCOMPARE(fresh.GetValue(QStringLiteral("v")), expected);
    // fromUtf8 with an explicit size keeps the embedded NUL of the "a\0b" case, matching gv's
    // decoding of the stored bytes.
    QCOMPARE(fresh.gv(QStringLiteral("v")), QString::fromUtf8(expected.constData(), expected.size()));

    // Overwriting an existing value behaves the same.
    MtkConfig existing;
    existing.sv(QStringLiteral("v"), QStringLiteral("old value"));
    existing.sv(QStringLiteral("w"), QStringLiteral("other"));
    set(existing, flag);
    QCOMPARE(existing.GetValue(QStringLiteral("v")), expected);
    // Overwriting must keep "v" at position 0 and must not add a duplicate; a size of 2 rules that
    // out.
    QCOMPARE(existing.GetKey(0), QStringLiteral("v"));
    QCOMPARE(existing.size(), 2);
}

// Short records are searched key by key, long ones through an index: records
// growing and shrinking across that length answer every look-up as a plain
// list of pairs does.
void TestMtkConfig::shortAndLongRecordsFindAlike()
{
    QList<QPair<QString, QByteArray>> reference;
    MtkConfig r;
    // Checks every position's key, the value found by name, and that the key exists, then checks
    // that an absent key gives a null value, not just an empty one.
    auto agree = [&] {
        if (r.size() != reference.size())
            return false;
        for (int i = 0; i < reference.size(); ++i) {
            const QString& key = reference.at(i).first;
            if (r.GetKey(i) != key || r.GetValue(key) != reference.at(i).second || !r.CheckKeyExist(key))
                return false;
        }
        return !r.CheckKeyExist(QStringLiteral("absent")) && r.GetValue(QStringLiteral("absent")).isNull();
    };
    // The record grows to 40 keys, one at a time, and every look-up is checked after each step.
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        r.SetValue(key, QByteArray::number(i));
        reference.append({key, QByteArray::number(i)});
        QVERIFY2(agree(), qPrintable(QStringLiteral("after adding %1").arg(key)));
        // Setting again, early and late keys alike, keeps the place.
        const int again = i / 2;
        r.SetValue(reference.at(again).first, QByteArray::number(-i));
        reference[again].second = QByteArray::number(-i);
        QVERIFY2(agree(), qPrintable(QStringLiteral("after setting %1").arg(reference.at(again).first)));
    }
    bool cameBack = false;
    while (!reference.isEmpty()) {
        // Takes the key a third of the way in; with 40 keys, that is position 13. Removals
        // therefore hit the middle more than either end.
        const QString key = reference.takeAt(reference.size() / 3).first;
        r.RemoveKey(key);
        QVERIFY2(agree(), qPrintable(QStringLiteral("after removing %1").arg(key)));
        // A removed key that comes back goes to the end.
        cameBack = !cameBack && reference.size() % 7 == 3;
        if (cameBack) {
            r.SetValue(key, "back");
            reference.append({key, "back"});
            QVERIFY2(agree(), qPrintable(QStringLiteral("after %1 came back").arg(key)));
        }
    }
}

void TestMtkConfig::missingAndRemovedKeys()
{
    MtkConfig r = sample();
    const MtkConfig before = r;
    const QString missing = QStringLiteral("nope");
    QVERIFY(!r.CheckKeyExist(missing));
    QCOMPARE(r.gv(missing), QString());
    QCOMPARE(r[missing], QByteArray());
    // A missing key gives an empty result from all three getters, not an error.
    QCOMPARE(r.GetValue(missing), QByteArray());
    // Keys are exact: callers rely on "ID" as spelt.
    QVERIFY(!r.CheckKeyExist(QStringLiteral("id")));
    QVERIFY(!r.CheckKeyExist(QStringLiteral("ID ")));

    r.RemoveKey(missing);
    // Removing a missing key leaves the record equal to its earlier copy, order included.
    QCOMPARE(r, before);

    // A key with an empty value exists.
    QVERIFY(r.CheckKeyExist(QStringLiteral("empty")));
    r.RemoveKey(QStringLiteral("empty"));
    QVERIFY(!r.CheckKeyExist(QStringLiteral("empty")));
    QCOMPARE(r.size(), before.size() - 1);
    r.RemoveKey(QStringLiteral("empty"));
    QCOMPARE(r.size(), before.size() - 1);

    MtkConfig empty;
    empty.RemoveKey(missing);
    QCOMPARE(empty.size(), 0);
    QVERIFY(empty.isEmpty());

    // Removing every key leaves "nothing".
    for (const QString& k : before.keys())
        r.RemoveKey(k);
    QCOMPARE(r.size(), 0);
    // A record emptied key by key must equal a default-made one, so equality does not depend on
    // history.
    QCOMPARE(r, MtkConfig());
}

void TestMtkConfig::setIdGivesFreshBracedUuid()
{
    MtkConfig r;
    r.sv(QStringLiteral("command"), QStringLiteral("c"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        // SetID both stores the new ID and returns it.
        const QString id = r.SetID();
        QCOMPARE(r.gv(QStringLiteral("ID")), id);
        // 38 characters is 32 hex digits, 4 hyphens and 2 braces.
        QCOMPARE(id.size(), 38);
        QVERIFY(id.startsWith(QLatin1Char('{')) && id.endsWith(QLatin1Char('}')));
        QVERIFY(!QUuid(id).isNull());
        // QUuid::toString gives the braced lowercase form, so an exact match fixes the case and
        // punctuation of the stored ID.
        QCOMPARE(QUuid(id).toString(), id);
        QVERIFY2(!seen.contains(id), qPrintable(id));
        seen.insert(id);
    }
    // Re-issuing replaces the ID in place.
    QCOMPARE(r.size(), 2);
    // "command" was set first, so "ID" sits at position 1 after all 1000 re-issues.
    QCOMPARE(r.GetKey(1), QStringLiteral("ID"));

    // Copies of one record get IDs of their own.
    MtkConfig a = r;
    MtkConfig b = r;
    QVERIFY(a.SetID() != b.SetID());
}

void TestMtkConfig::resultFlag()
{
    MtkConfig r;
    QVERIFY(!r.checkResult());
    r.SetResult(true);
    QVERIFY(r.checkResult());
    // SetResult adds exactly one key, and setting it again in either direction keeps the size at
    // 1.
    QCOMPARE(r.size(), 1);
    r.SetResult(false);
    QVERIFY(!r.checkResult());
    QCOMPARE(r.size(), 1);

    // The flag travels with the record.
    MtkConfig reply = sample();
    reply.SetResult(true);
    MtkConfig viaBinary, viaText;
    QVERIFY(viaBinary.DeserializeConfigBinary(reply.SerializeConfigBinary()));
    QVERIFY(viaText.DeserializeConfig(reply.SerializeConfig()));
    QVERIFY(viaBinary.checkResult());
    QVERIFY(viaText.checkResult());

    // Callers' own keys do not pass for the flag.
    MtkConfig lookalike;
    lookalike.sv(QStringLiteral("result"), QStringLiteral("true"));
    lookalike.SetValue(QStringLiteral("ok"), true);
    // The flag is not stored under "result" or "ok", and a stored "true" in either key does not
    // set it.
    QVERIFY(!lookalike.checkResult());
}

void TestMtkConfig::copiesAreIndependent_data()
{
    QTest::addColumn<Mutator>("mutate");
    QTest::newRow("sv new key") << Mutator([](MtkConfig& r) { r.sv(QStringLiteral("new"), QStringLiteral("x")); });
    QTest::newRow("sv existing key")
        << Mutator([](MtkConfig& r) { r.sv(QStringLiteral("command"), QStringLiteral("other")); });
    QTest::newRow("SetValue int") << Mutator([](MtkConfig& r) { r.SetValue(QStringLiteral("gender"), 7); });
    QTest::newRow("RemoveKey") << Mutator([](MtkConfig& r) { r.RemoveKey(QStringLiteral("fullName")); });
    QTest::newRow("SetID") << Mutator([](MtkConfig& r) { r.SetID(); });
    QTest::newRow("SetResult") << Mutator([](MtkConfig& r) { r.SetResult(true); });
    QTest::newRow("clear") << Mutator([](MtkConfig& r) { r.clear(); });
    // A failed binary parse empties the record, so the copy ends up differing from the reference.
    QTest::newRow("failed binary parse") << Mutator([](MtkConfig& r) { r.DeserializeConfigBinary("junk"); });
    QTest::newRow("text parse") << Mutator([](MtkConfig& r) {
        MtkConfig other;
        other.sv(QStringLiteral("a"), QStringLiteral("b"));
        // A successful text parse replaces the copy's contents with the single entry "a" = "b".
        r.DeserializeConfig(other.SerializeConfig());
    });
}

void TestMtkConfig::copiesAreIndependent()
{
    QFETCH(Mutator, mutate);
    const MtkConfig reference = sample();

    MtkConfig original = sample();
    MtkConfig copy(original);
    mutate(copy);
    // The copy must really have changed; otherwise the check on original below would prove
    // nothing.
    QVERIFY(copy != reference);
    QCOMPARE(original, reference);
    // Byte equality also catches differences that == may overlook, such as a null value turning
    // into an empty one.
    QCOMPARE(original.SerializeConfigBinary(), reference.SerializeConfigBinary());

    MtkConfig assigned;
    assigned.sv(QStringLiteral("x"), QStringLiteral("y"));
    // Assignment over a record that already has a key, then mutating the source, checks that
    // sharing does not run backwards.
    assigned = original;
    mutate(original);
    QVERIFY(original != reference);
    QCOMPARE(assigned, reference);
}

void TestMtkConfig::copiesAcrossThreads()
{
    // One record shared read-only by several threads that each change their copies.
    const MtkConfig shared = sample();
    const QByteArray before = shared.SerializeConfigBinary();
    QAtomicInt mismatches;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t) {
        // Eight threads each copy the shared record 2000 times, change their copy, and copy it
        // again. Any change leaking into shared, or between copies, counts as a mismatch.
        threads.emplace_back(QThread::create([&shared, &mismatches, t] {
            for (int i = 0; i < 2000; ++i) {
                MtkConfig mine = shared;
                mine.SetValue(QStringLiteral("thread"), t);
                mine.RemoveKey(QStringLiteral("data"));
                const MtkConfig again = mine;
                if (again.gv(QStringLiteral("thread")).toInt() != t || again.CheckKeyExist(QStringLiteral("data"))
                    || shared.gv(QStringLiteral("gender")) != QLatin1String("2"))
                    mismatches.fetchAndAddRelaxed(1);
            }
        }));
        threads.back()->start();
    }
    for (auto& t : threads)
        QVERIFY(t->wait(60000));
    // Relaxed loads are enough here because every thread has been joined by wait before the count
    // is read.
    QCOMPARE(mismatches.loadRelaxed(), 0);
    QCOMPARE(shared.SerializeConfigBinary(), before);
}

void TestMtkConfig::binaryRoundTrip_data()
{
    addRecordRows();
}

void TestMtkConfig::binaryRoundTrip()
{
    QFETCH(MtkConfig, record);
    const QByteArray bytes = record.SerializeConfigBinary();
    // Null keys and values included, the bytes are QDataStream's.
    QCOMPARE(bytes, streamed(record));
    // Starting from prefilled shows any parse that merges into old contents, since the stale key
    // would remain.
    MtkConfig parsed = prefilled();
    QVERIFY(parsed.DeserializeConfigBinary(bytes));
    QCOMPARE(parsed.size(), record.size());
    QCOMPARE(parsed.keys(), record.keys());
    QCOMPARE(parsed, record);
    for (int i = 0; i < record.size(); ++i)
        QCOMPARE(parsed.GetValue(i), record.GetValue(i));
    // Stored files are rewritten from parsed records: the bytes must not drift.
    QCOMPARE(parsed.SerializeConfigBinary(), bytes);
    // Rebuilt from pieces, the same record.
    MtkConfig pieced;
    QVERIFY(assembled(bytes, &pieced));
    QCOMPARE(pieced, record);
    QCOMPARE(pieced.SerializeConfigBinary(), bytes);
}

void TestMtkConfig::textRoundTrip_data()
{
    addRecordRows();
}

void TestMtkConfig::textRoundTrip()
{
    QFETCH(MtkConfig, record);
    const QString text = record.SerializeConfig();
    // Posted as Latin-1 bytes: only printable ASCII and line breaks survive every hop.
    for (const QChar c : text)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() < 0x7f),
                 qPrintable(QStringLiteral("character U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))));

    MtkConfig parsed = prefilled();
    QVERIFY(parsed.DeserializeConfig(QString::fromLatin1(text.toLatin1())));
    QCOMPARE(parsed.keys(), record.keys());
    QCOMPARE(parsed, record);
    // Re-serializing a parsed record must reproduce the text exactly, not just an equal record.
    QCOMPARE(parsed.SerializeConfig(), text);
}

void TestMtkConfig::binaryLayoutIsStable_data()
{
    QTest::addColumn<MtkConfig>("record");
    QTest::addColumn<QByteArray>("hex");

    // The expected bytes are written out in hex so the format stays pinned even if the serializer
    // changes.
    QTest::newRow("empty record") << MtkConfig() << QByteArray("4d544b43" "01" "00000000");

    MtkConfig small;
    small.sv(QStringLiteral("ID"), QStringLiteral("42"));
    small.SetValue(QStringLiteral("n\u00e9"), QByteArray("\x00\xff", 2));
    // QByteArray("") is empty but not null, so it is written with a length of zero rather than the
    // null marker.
    small.SetValue(QStringLiteral("e"), QByteArray(""));
    QTest::newRow("small record") << small
                                  << QByteArray("4d544b43" "01" "00000003"
                                                "00000004" "00490044" "00000002" "3432"
                                                "00000004" "006e00e9" "00000002" "00ff"
                                                "00000002" "0065" "00000000");
}

void TestMtkConfig::binaryLayoutIsStable()
{
    QFETCH(MtkConfig, record);
    QFETCH(QByteArray, hex);
    const QByteArray fixed = QByteArray::fromHex(hex);
    // Comparing hex on both sides makes a failure print readable byte strings.
    QCOMPARE(record.SerializeConfigBinary().toHex(), fixed.toHex());
    // Files written earlier keep opening.
    MtkConfig parsed;
    QVERIFY(parsed.DeserializeConfigBinary(fixed));
    QCOMPARE(parsed, record);
}

void TestMtkConfig::hostileBinary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // A well-formed record, used below for the trailing-byte and back-to-back rows.
    const QByteArray valid = sample().SerializeConfigBinary();

    QTest::newRow("no bytes") << QByteArray();
    QTest::newRow("magic cut short") << QByteArray("MTK");
    QTest::newRow("wrong magic") << QByteArray("MTKD") + char(1) + be32(0);
    QTest::newRow("wrong version") << header(0, 2);
    QTest::newRow("no key count") << QByteArray("MTKC") + char(1);
    // The count claims far more entries than the bytes hold, so the parse must fail on running out
    // of input.
    QTest::newRow("key count 0xffffffff") << header(0xffffffffu) + key("k") + value("v");
    QTest::newRow("key count beyond the entries present") << header(3) + key("k") + value("v");

    // All MaxKeys + 1 entries are present, so only the key limit can cause the rejection.
    QByteArray tooMany = header(MtkConfig::MaxKeys + 1);
    for (int i = 0; i <= MtkConfig::MaxKeys; ++i)
        tooMany += key(QStringLiteral("k%1").arg(i)) + value("v");
    QTest::newRow("more keys than allowed, all present") << tooMany;

    // Claimed key lengths near and beyond INT_MAX, with only 16 bytes behind them.
    QTest::newRow("key length 0x7ffffffe") << header(1) + be32(0x7ffffffeu) + QByteArray(16, 'a');
    QTest::newRow("key length 0xfffffffe") << header(1) + be32(0xfffffffeu) + QByteArray(16, 'a');
    // MaxKeyLength + 1 UTF-16 units with every byte present, so only the length limit can cause
    // the rejection.
    QTest::newRow("key longer than allowed, bytes present")
        << header(1) + be32(quint32(MtkConfig::MaxKeyLength + 1) * 2)
               + QByteArray((MtkConfig::MaxKeyLength + 1) * 2, 'a') + value("v");
    // Three bytes cannot be whole UTF-16 units, each of which takes two bytes.
    QTest::newRow("odd key byte length") << header(1) + be32(3) + "abc" + value("v");
    QTest::newRow("value length 0xfffffff0") << header(1) + key("k") + be32(0xfffffff0u) + "abc";
    QTest::newRow("value length 0x7fffffff") << header(1) + key("k") + be32(0x7fffffffu) + "abc";
    // The length says 4 but only 3 bytes follow.
    QTest::newRow("value one byte past the end") << header(1) + key("k") + be32(4) + "abc";
    QTest::newRow("trailing byte") << valid + '\0';
    // Any bytes after one complete record, even a second valid record, make the whole input
    // invalid.
    QTest::newRow("two records back to back") << valid + valid;
    QTest::newRow("text form") << sample().SerializeConfig().toLatin1();
}

void TestMtkConfig::hostileBinary()
{
    QFETCH(QByteArray, bytes);
    MtkConfig r = sample();
    QVERIFY(!r.DeserializeConfigBinary(bytes));
    // r started as sample(), so a size of 0 shows that a failed parse clears the record instead of
    // leaving it as it was.
    QCOMPARE(r.size(), 0);
    QCOMPARE(r, MtkConfig());
    QVERIFY(!assembled(bytes, &r));
    QCOMPARE(r, MtkConfig());
}

void TestMtkConfig::hostileText_data()
{
    QTest::addColumn<QString>("text");
    const QString valid = sample().SerializeConfig();
    // The index just past the header line's break, where the rows below splice in bad entries.
    const int firstEntry = valid.indexOf(QLatin1Char('\n')) + 1;
    // Searching backwards from the second-to-last character skips the final break. For
    // "h\nA\nB\n", it finds index 3, so lastLine is 4 and left(4) drops the last line "B\n".
    const int lastLine = valid.lastIndexOf(QLatin1Char('\n'), -2) + 1;
    const QString entry = QStringLiteral("YQ==:Yg==\n"); // "a" = "b"

    QTest::newRow("no text") << QString();
    QTest::newRow("no header") << valid.mid(firstEntry);
    QTest::newRow("other header") << QStringLiteral("mtk2\n") + valid.mid(firstEntry);
    QTest::newRow("header only") << valid.left(firstEntry);
    // The rows imply that the final line closes the record: losing it, or adding an entry after
    // it, must fail.
    QTest::newRow("last line lost") << valid.left(lastLine);
    QTest::newRow("entry after the last line") << valid + entry;
    QTest::newRow("second record behind") << valid + valid;
    QTest::newRow("line without colon") << valid.left(firstEntry) + QStringLiteral("YQ==\n") + valid.mid(firstEntry);
    QTest::newRow("character outside Base64")
        << valid.left(firstEntry) + QStringLiteral("Y*==:Yg==\n") + valid.mid(firstEntry);
    QTest::newRow("non-Latin-1 character")
        << valid.left(firstEntry) + QStringLiteral("Y\u263a==:Yg==\n") + valid.mid(firstEntry);
    QTest::newRow("NUL character") << valid.left(firstEntry) + QStringLiteral("YQ==:Y") + QChar(0)
                                          + QStringLiteral("g==\n") + valid.mid(firstEntry);

    // MaxKeyLength + 1 ASCII bytes give a key one unit too long once the Base64 is decoded.
    const QByteArray longKey((MtkConfig::MaxKeyLength + 1), 'k');
    QTest::newRow("key longer than allowed")
        << valid.left(firstEntry) + QString::fromLatin1(longKey.toBase64()) + QStringLiteral(":Yg==\n")
               + valid.mid(firstEntry);

    MtkConfig most;
    for (int i = 0; i < MtkConfig::MaxKeys; ++i)
        most.SetValue(QStringLiteral("k%1").arg(i), i);
    const QString mostText = most.SerializeConfig();
    // An extra entry spliced in right after the header of a record already at MaxKeys gives one
    // key too many.
    QTest::newRow("more keys than allowed")
        << mostText.left(mostText.indexOf(QLatin1Char('\n')) + 1) + entry
               + mostText.mid(mostText.indexOf(QLatin1Char('\n')) + 1);
    // fromLatin1 maps each byte to one character, so the binary form reaches the text parser byte
    // for byte.
    QTest::newRow("binary form") << QString::fromLatin1(sample().SerializeConfigBinary());
}

void TestMtkConfig::hostileText()
{
    QFETCH(QString, text);
    MtkConfig r = sample();
    QVERIFY(!r.DeserializeConfig(text));
    // r began as sample(), so a size of 0 shows that each rejected text clears the record.
    QCOMPARE(r.size(), 0);
}

void TestMtkConfig::truncatedInputRejected()
{
    const MtkConfig record = sample();

    const QByteArray bytes = record.SerializeConfigBinary();
    // Every proper prefix of the binary form, from no bytes up to one byte short, must fail both
    // ways.
    for (int n = 0; n < bytes.size(); ++n) {
        MtkConfig r = prefilled();
        QVERIFY2(!r.DeserializeConfigBinary(bytes.left(n)), qPrintable(QStringLiteral("binary cut at %1").arg(n)));
        QCOMPARE(r.size(), 0);
        // The assembler is fed the same prefixes in pieces and must also refuse each one at
        // finish.
        QVERIFY2(!assembled(bytes.left(n), &r), qPrintable(QStringLiteral("pieces cut at %1").arg(n)));
    }

    // A cut anywhere before the final line break loses data and must show.
    const QString text = record.SerializeConfig();
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    // The one prefix left out, the text minus only its final line break, is not judged by this
    // loop.
    for (int n = 0; n < text.size() - 1; ++n) {
        MtkConfig r = prefilled();
        QVERIFY2(!r.DeserializeConfig(text.left(n)), qPrintable(QStringLiteral("text cut at %1").arg(n)));
        QCOMPARE(r.size(), 0);
    }
}

void TestMtkConfig::randomInputNeverCrashes()
{
    // Thousands of rejections would each print their reason.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // The guard restores the rules even when a failed QVERIFY returns early from this function.
    auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // A fixed seed makes every generated buffer the same on each run, so a failing index can be
    // reproduced.
    QRandomGenerator gen(20240611);
    const QByteArray valid = sample().SerializeConfigBinary();
    const QByteArray validText = sample().SerializeConfig().toLatin1();

    // Whatever the bytes, a parse either fails cleanly or yields a record that round-trips.
    auto check = [](MtkConfig& r, bool ok, bool binary) {
        if (!ok)
            return r.size() == 0;
        MtkConfig again;
        return binary ? again.DeserializeConfigBinary(r.SerializeConfigBinary()) && again == r
                      : again.DeserializeConfig(r.SerializeConfig()) && again == r;
    };
    auto mutated = [&gen](QByteArray b) {
        // Makes one to four edits, stopping early if deletions empty the buffer.
        const int edits = 1 + gen.bounded(4);
        for (int e = 0; e < edits && !b.isEmpty(); ++e) {
            const int at = gen.bounded(b.size());
            switch (gen.bounded(3)) {
            // Each byte is XORed with a value from 1 to 255, so the byte always changes.
            case 0: b[at] = char(b.at(at) ^ (1 + gen.bounded(255))); break;
            // Removes 1 to 8 bytes; QByteArray::remove clips a count that runs past the end.
            case 1: b.remove(at, 1 + gen.bounded(8)); break;
            default: b.insert(at, char(gen.bounded(256))); break;
            }
        }
        return b;
    };

    for (int i = 0; i < 3000; ++i) {
        QByteArray buffer;
        // The inputs rotate between pure random bytes, a valid header with a count of 0 to 7
        // followed by random bytes, and a mutated valid record.
        switch (i % 3) {
        case 0:
            buffer.resize(gen.bounded(300));
            for (char& c : buffer)
                c = char(gen.bounded(256));
            break;
        case 1: {
            // Past the magic, so the counts and lengths are what gets exercised.
            QByteArray tail(gen.bounded(300), '\0');
            for (char& c : tail)
                c = char(gen.bounded(256));
            buffer = header(gen.bounded(8)) + tail;
            break;
        }
        default:
            buffer = mutated(valid);
            break;
        }
        MtkConfig r = prefilled();
        const bool ok = r.DeserializeConfigBinary(buffer);
        QVERIFY2(check(r, ok, true), qPrintable(QStringLiteral("binary buffer %1: %2").arg(i).arg(QString::fromLatin1(buffer.toHex()))));

        // Odd i mutates a valid text record. Even i puts the binary buffer behind a header-like
        // first line, so the text parser sees arbitrary bytes after it.
        const QByteArray textBuffer = i % 2 ? mutated(validText) : QByteArray("mtk1\n") + buffer;
        MtkConfig t = prefilled();
        const bool textOk = t.DeserializeConfig(QString::fromLatin1(textBuffer));
        QVERIFY2(check(t, textOk, false), qPrintable(QStringLiteral("text buffer %1").arg(i)));
    }
}

// A QCoreApplication is enough here: its event loop delivers the queued calls that QTRY_COMPARE
// waits for.
QTEST_GUILESS_MAIN(TestMtkConfig)

#include "tst_mtkconfig.moc"

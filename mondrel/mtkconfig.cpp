/*
 * Stores a record as parallel key and value arrays in insertion order; every setter ends in
 * MtkConfigData::set, which overwrites an existing key in place or appends a new one. Records
 * convert to and from a binary layout (magic, version, count, then length-prefixed UTF-16 keys and
 * byte values) and a line-based Base64 text form with a header and a trailer. Both readers clear
 * the target first and assign the parsed result only on success. MtkConfigAssembler reads the same
 * binary layout from chunks, one field at a time, applying the same limits as it goes.
 */
#include "mtkconfig.h"

#include "boundedreader.h"
#include "textkeys.h"

#include <QDebug>
#include <QHash>
#include <QUuid>
#include <QVector>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

// Reserved key holding the outcome flag that SetResult writes and checkResult reads.
const char ResultKey[] = "mondrel::result";
// 'MTKC': lets a reader tell a record from other bytes before trusting any count.
const quint32 BinaryMagic = 0x4D544B43u;
// Both binary readers reject any other version byte.
const quint8 BinaryVersion = 1;
// QDataStream's length of a null string or array.
const quint32 NullLength = 0xffffffffu;
// The first line of the text form, compared after trimming whitespace.
const char TextHeader[] = "mtk1";
// Closes the text: without it a cut at a line break would still parse.
const char TextTrailer[] = "end";

// QString::fromUtf8(QByteArray) stops at the first NUL; values may hold NULs.
QString utf8Text(const QByteArray& bytes)
{
    // A null array gives a null string and an empty one an empty string.
    return bytes.isNull() ? QString() : QString::fromUtf8(bytes.constData(), bytes.size());
}

} // namespace

// Entries are kept in insertion order; index maps a key to its position and is filled only while
// there are at least IndexedFrom keys.
class MtkConfigData : public QSharedData
{
public:
    // Most records hold a handful of keys: comparing them one by one costs
    // less than hashing, and a record read from a large tree needs no index
    // of its own. Longer records keep one, so no look-up walks a long list.
    static constexpr int IndexedFrom = 16;

    QVector<QString> keys;
    QVector<QByteArray> values;
    QHash<QString, int> index;

    // Below IndexedFrom keys the index is empty, and a linear scan finds the key.
    int find(const QString& key) const
    {
        if (keys.size() >= IndexedFrom)
            return index.value(key, -1);
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i) == key)
                return i;
        }
        return -1;
    }

    // Adding the 16th key builds the whole index at once; each later new key only adds its own
    // position, so the 17th goes in at 16.
    void set(const QString& key, const QByteArray& value)
    {
        const int i = find(key);
        if (i >= 0) {
            values[i] = value;
            return;
        }
        keys.append(key);
        values.append(value);
        if (keys.size() == IndexedFrom)
            reindex();
        else if (keys.size() > IndexedFrom)
            index.insert(key, keys.size() - 1);
    }

    void remove(const QString& key)
    {
        const int i = find(key);
        if (i < 0)
            return;
        // Removal shifts every later position down, so the index is rebuilt; going from 16 keys to
        // 15 clears it, and look-ups scan again.
        keys.remove(i);
        values.remove(i);
        reindex();
    }

private:
    void reindex()
    {
        index.clear();
        if (keys.size() < IndexedFrom)
            return;
        index.reserve(keys.size());
        for (int j = 0; j < keys.size(); ++j)
            index.insert(keys.at(j), j);
    }
};

// Registered when the library loads, so records and record lists can be carried by queued signals.
static void registerMtkConfigTypes()
{
    qRegisterMetaType<MtkConfig>("MtkConfig");
    qRegisterMetaType<QList<MtkConfig>>("QList<MtkConfig>");
}
Q_CONSTRUCTOR_FUNCTION(registerMtkConfigTypes)

MtkConfig::MtkConfig()
    : d(new MtkConfigData)
{
}

MtkConfig::MtkConfig(const MtkConfig& other) = default;
MtkConfig& MtkConfig::operator=(const MtkConfig& other) = default;
MtkConfig::~MtkConfig() = default;

int MtkConfig::size() const
{
    return d->keys.size();
}

void MtkConfig::clear()
{
    if (!d->keys.isEmpty())
        d = new MtkConfigData;
}

// Text is stored as UTF-8 bytes; the trailing flag is ignored, as in every setter here.
void MtkConfig::sv(const QString& key, const QString& text, bool)
{
    d->set(key, text.toUtf8());
}

QString MtkConfig::gv(const QString& key) const
{
    const int i = d->find(key);
    return i < 0 ? QString() : utf8Text(d->values.at(i));
}

QByteArray MtkConfig::operator[](const QString& key) const
{
    return GetValue(key);
}

void MtkConfig::SetValue(const QString& key, const QByteArray& value, bool)
{
    d->set(key, value);
}

void MtkConfig::SetValue(const QString& key, const QString& value, bool)
{
    d->set(key, value.toUtf8());
}

void MtkConfig::SetValue(const QString& key, const char* value, bool)
{
    d->set(key, QByteArray(value));
}

void MtkConfig::SetValue(const QString& key, int value, bool)
{
    d->set(key, QByteArray::number(value));
}

// Stored as the bytes true or false, which is what checkResult compares against.
void MtkConfig::SetValue(const QString& key, bool value, bool)
{
    d->set(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

QByteArray MtkConfig::GetValue(const QString& key) const
{
    const int i = d->find(key);
    return i < 0 ? QByteArray() : d->values.at(i);
}

// Positions follow insertion order; a position out of range gives a null array, as an unknown key
// does.
QByteArray MtkConfig::GetValue(int position) const
{
    if (position < 0 || position >= d->values.size())
        return QByteArray();
    return d->values.at(position);
}

QString MtkConfig::GetKey(int position) const
{
    if (position < 0 || position >= d->keys.size())
        return QString();
    return d->keys.at(position);
}

QStringList MtkConfig::keys() const
{
    return QStringList(d->keys.begin(), d->keys.end());
}

bool MtkConfig::CheckKeyExist(const QString& key) const
{
    return d->find(key) >= 0;
}

void MtkConfig::RemoveKey(const QString& key)
{
    if (d->find(key) >= 0)
        d->remove(key);
}

// Sets a fresh UUID string as the record's ID, replacing any ID already there, and returns it so
// the reply can be matched.
QString MtkConfig::SetID()
{
    const QString id = QUuid::createUuid().toString();
    sv(QStringLiteral("ID"), id);
    return id;
}

void MtkConfig::SetResult(bool ok)
{
    SetValue(QLatin1String(ResultKey), ok);
}

bool MtkConfig::checkResult() const
{
    // Only the exact bytes "true" pass; a missing key or any other value counts as failure.
    return GetValue(QLatin1String(ResultKey)) == "true";
}

QByteArray MtkConfig::SerializeConfigBinary() const
{
    // QDataStream's Qt_4_6 layout written straight into one buffer of the
    // final size: a stream would grow the array step by step and go through
    // its device for every field.
    const int count = d->keys.size();
    // The header is 4 bytes of magic, 1 of version and 4 of count; each entry adds a 4-byte length
    // with 2 bytes per key character, then a 4-byte length and the value bytes. One key "a" with
    // value "xy" gives 9 + 4 + 2 + 4 + 2 = 21 bytes.
    qint64 total = 4 + 1 + 4;
    for (int i = 0; i < count; ++i)
        total += 4 + 2 * qint64(d->keys.at(i).size()) + 4 + d->values.at(i).size();
    // Summed in 64 bits, so a record too large for one array is caught here and gives an empty
    // array rather than a wrapped size.
    if (total > std::numeric_limits<int>::max() - 32) {
        qWarning() << "MtkConfig: a record of" << total << "bytes does not fit one array";
        return QByteArray();
    }
    QByteArray out(int(total), Qt::Uninitialized);
    char* p = out.data();
    const auto put32 = [&p](quint32 v) {
        qToBigEndian(v, p);
        p += 4;
    };
    put32(BinaryMagic);
    *p++ = char(BinaryVersion);
    put32(quint32(count));
    for (int i = 0; i < count; ++i) {
        const QString& key = d->keys.at(i);
        // Null keys and values are written as the null length with no data, which keeps them apart
        // from empty ones of length 0.
        if (key.isNull()) {
            put32(NullLength);
        } else {
            put32(quint32(key.size()) * 2);
            // Keys go out as big-endian UTF-16 code units; the length written counts bytes, twice
            // the number of characters.
            qToBigEndian<quint16>(key.utf16(), key.size(), p);
            p += 2 * key.size();
        }
        const QByteArray& value = d->values.at(i);
        if (value.isNull()) {
            put32(NullLength);
        } else {
            put32(quint32(value.size()));
            memcpy(p, value.constData(), size_t(value.size()));
            p += value.size();
        }
    }
    return out;
}

bool MtkConfig::DeserializeConfigBinary(const QByteArray& data)
{
    // Cleared first, so every failure below leaves an empty record.
    clear();
    if (data.size() > MaxSerializedSize) {
        qDebug() << "MtkConfig: refusing a binary record of" << data.size() << "bytes";
        return false;
    }
    BoundedReader r(data);
    if (r.readU32() != BinaryMagic || !r.ok()) {
        qDebug() << "MtkConfig: bytes are not a binary record";
        return false;
    }
    const quint8 version = r.readU8();
    if (!r.ok() || version != BinaryVersion) {
        qDebug() << "MtkConfig: unknown binary record version" << version;
        return false;
    }
    // The count is checked against MaxKeys and against what is left: with 20 bytes remaining, any
    // count above 2 is refused.
    const quint32 count = r.readU32();
    if (!r.ok()) {
        qDebug() << "MtkConfig: damaged binary record:" << r.error();
        return false;
    }
    // Each entry takes at least 8 bytes, so a count the input cannot hold is a lie.
    if (count > static_cast<quint32>(MaxKeys) || count > static_cast<quint32>(r.remaining() / 8)) {
        qDebug() << "MtkConfig: implausible key count" << count;
        return false;
    }
    MtkConfig result;
    // Entries go through set, so a repeated key keeps its last value and the record ends with
    // fewer keys than the count.
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        const QString key = r.readString(MaxKeyLength);
        const QByteArray value = r.readBytes(MaxSerializedSize);
        if (r.ok())
            result.d->set(key, value);
    }
    // Bytes left over after the last entry also fail the whole record.
    if (!r.ok() || !r.atEnd()) {
        qDebug() << "MtkConfig: damaged binary record:" << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
        return false;
    }
    *this = result;
    return true;
}

QString MtkConfig::SerializeConfig() const
{
    // The header line, then one key:value line per entry with both parts in Base64 (the key first
    // passed through TextKeys::encode), then the trailer line; only ASCII is produced, so Latin-1
    // holds it.
    QByteArray out(TextHeader);
    out += '\n';
    for (int i = 0; i < d->keys.size(); ++i) {
        out += TextKeys::encode(d->keys.at(i)).toBase64();
        out += ':';
        out += d->values.at(i).toBase64();
        out += '\n';
    }
    out += TextTrailer;
    out += '\n';
    return QString::fromLatin1(out);
}

bool MtkConfig::DeserializeConfig(const QString& text)
{
    clear();
    // Base64 turns every 3 bytes into 4 characters, so the text is bounded by the binary size
    // limit plus 1024 characters.
    if (text.size() > MaxSerializedSize / 3 * 4 + 1024) {
        qDebug() << "MtkConfig: refusing a text record of" << text.size() << "characters";
        return false;
    }
    const QList<QByteArray> lines = text.toLatin1().split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != TextHeader) {
        qDebug() << "MtkConfig: text is not a record";
        return false;
    }
    MtkConfig result;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        // Blank lines are skipped anywhere, after the trailer too.
        if (line.isEmpty())
            continue;
        // Only blank lines may follow the trailer.
        if (ended) {
            qDebug() << "MtkConfig: text continues after its end at line" << i + 1;
            return false;
        }
        if (line == TextTrailer) {
            ended = true;
            continue;
        }
        const int colon = line.indexOf(':');
        // A line without a colon, or an entry beyond MaxKeys, fails the record.
        if (colon < 0 || result.size() >= MaxKeys) {
            qDebug() << "MtkConfig: damaged text record at line" << i + 1;
            return false;
        }
        const auto key = QByteArray::fromBase64Encoding(line.left(colon), QByteArray::AbortOnBase64DecodingErrors);
        const auto value = QByteArray::fromBase64Encoding(line.mid(colon + 1), QByteArray::AbortOnBase64DecodingErrors);
        // The length limit is checked on the key's decoded bytes, before TextKeys::decode turns
        // them into the key.
        if (!key || !value || key.decoded.size() > MaxKeyLength) {
            qDebug() << "MtkConfig: damaged text record at line" << i + 1;
            return false;
        }
        result.d->set(TextKeys::decode(key.decoded), value.decoded);
    }
    if (!ended) {
        qDebug() << "MtkConfig: text record cut short";
        return false;
    }
    *this = result;
    return true;
}

bool MtkConfig::operator==(const MtkConfig& other) const
{
    // The same data block is equal at once; otherwise order counts, so the same entries in a
    // different order compare unequal.
    return d == other.d || (d->keys == other.d->keys && d->values == other.d->values);
}

// Starts by waiting for the 4 magic bytes.
MtkConfigAssembler::MtkConfigAssembler()
{
    expect(Step::Magic, 4);
}

// The step names the field being read and how many bytes it still needs; m_field collects that
// field's bytes from empty.
void MtkConfigAssembler::expect(Step step, int bytes)
{
    m_step = step;
    m_need = bytes;
    m_field.clear();
}

// Keeps only the first error and drops the partial record, so every later feed or finish fails at
// once.
bool MtkConfigAssembler::fail(const QString& why)
{
    if (m_step != Step::Failed)
        m_error = why;
    m_step = Step::Failed;
    m_record = MtkConfig();
    m_value.clear();
    return false;
}

bool MtkConfigAssembler::feed(const char* data, int size)
{
    if (m_step == Step::Failed)
        return false;
    // The total counts every byte offered across all calls, so a stream fails as soon as it passes
    // MaxSerializedSize.
    m_total += size;
    if (m_total > MtkConfig::MaxSerializedSize)
        return fail(QStringLiteral("more than %1 bytes").arg(MtkConfig::MaxSerializedSize));
    while (size > 0) {
        if (m_step == Step::Done)
            return fail(QStringLiteral("trailing bytes"));
        // Takes no more than the current field needs, so one chunk may complete several fields:
        // feeding 3 bytes and then 2 stores 3 of the magic, and the second call completes the
        // magic with 1 byte and the version with the other.
        const int n = qMin(size, m_need);
        if (m_step == Step::Value)
            m_value.append(data, n);
        else
            m_field.append(data, n);
        data += n;
        size -= n;
        m_need -= n;
        if (m_need == 0 && !fieldDone())
            return false;
    }
    return true;
}

bool MtkConfigAssembler::fieldDone()
{
    // Length and count fields are 4 bytes long; for the version or a key the number is unused.
    const quint32 number = m_field.size() == 4 ? qFromBigEndian<quint32>(m_field.constData()) : 0;
    switch (m_step) {
    case Step::Magic:
        if (number != BinaryMagic)
            return fail(QStringLiteral("bytes are not a binary record"));
        expect(Step::Version, 1);
        return true;
    case Step::Version:
        if (quint8(m_field.at(0)) != BinaryVersion)
            return fail(QStringLiteral("unknown binary record version %1").arg(quint8(m_field.at(0))));
        expect(Step::Count, 4);
        return true;
    case Step::Count:
        if (number > static_cast<quint32>(MtkConfig::MaxKeys))
            return fail(QStringLiteral("implausible key count %1").arg(number));
        // The count goes on to the shared tail below, which starts the first entry or, for a count
        // of 0, finishes.
        m_count = number;
        break;
    case Step::KeyLength:
        // A null length gives a null key, unlike the empty key made below for length 0.
        if (number == NullLength) {
            m_key = QString();
            expect(Step::ValueLength, 4);
            return true;
        }
        // Keys are UTF-16, so an odd byte count cannot be one.
        if (number & 1u)
            return fail(QStringLiteral("string of odd byte length %1").arg(number));
        if (number / 2 > static_cast<quint32>(MtkConfig::MaxKeyLength))
            return fail(QStringLiteral("string of %1 characters exceeds the limit").arg(number / 2));
        if (number > 0) {
            expect(Step::Key, int(number));
            return true;
        }
        m_key = QString(0, Qt::Uninitialized);
        expect(Step::ValueLength, 4);
        return true;
    case Step::Key:
        m_key = QString(m_field.size() / 2, Qt::Uninitialized);
        qFromBigEndian<quint16>(m_field.constData(), m_key.size(), m_key.data());
        expect(Step::ValueLength, 4);
        return true;
    case Step::ValueLength:
        if (number == NullLength) {
            m_value = QByteArray();
        } else if (number > static_cast<quint32>(MtkConfig::MaxSerializedSize)) {
            return fail(QStringLiteral("byte array of %1 bytes exceeds the limit").arg(number));
        } else if (number > 0) {
            // An empty but non-null array, so a zero-length value stays apart from a null one once
            // stored.
            m_value = QByteArray("", 0);
            expect(Step::Value, int(number));
            return true;
        } else {
            m_value = QByteArray("", 0);
        }
        // A value with no bytes to wait for is stored at once.
        m_record.SetValue(m_key, m_value);
        m_value = QByteArray();
        break;
    case Step::Value:
        // Grown as the bytes came; the record keeps only what it holds.
        m_value.squeeze();
        m_record.SetValue(m_key, m_value);
        m_value = QByteArray();
        break;
    case Step::Done:
    case Step::Failed:
        return false;
    }
    // An entry, or the count, is complete.
    if (m_count == 0) {
        // m_count holds the entries still to start: for a count of 2 it goes from 2 to 1 after the
        // count and from 1 to 0 after the first entry, and the end of the second entry lands here.
        // Done needs 0 bytes, so any further byte fails as trailing.
        expect(Step::Done, 0);
        return true;
    }
    --m_count;
    expect(Step::KeyLength, 4);
    return true;
}

// Hands out the record only once the last declared entry is complete; a stream that stopped
// earlier fails as cut short, unless an earlier error is already kept.
bool MtkConfigAssembler::finish(MtkConfig* record)
{
    if (m_step != Step::Done) {
        if (m_step != Step::Failed)
            fail(QStringLiteral("cut short"));
        return false;
    }
    *record = m_record;
    return true;
}

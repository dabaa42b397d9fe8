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

const char ResultKey[] = "mondrel::result";
// 'MTKC': lets a reader tell a record from other bytes before trusting any count.
const quint32 BinaryMagic = 0x4D544B43u;
const quint8 BinaryVersion = 1;
// QDataStream's length of a null string or array.
const quint32 NullLength = 0xffffffffu;
const char TextHeader[] = "mtk1";
// Closes the text: without it a cut at a line break would still parse.
const char TextTrailer[] = "end";

// QString::fromUtf8(QByteArray) stops at the first NUL; values may hold NULs.
QString utf8Text(const QByteArray& bytes)
{
    return bytes.isNull() ? QString() : QString::fromUtf8(bytes.constData(), bytes.size());
}

} // namespace

class MtkConfigData : public QSharedData
{
public:
    QVector<QString> keys;
    QVector<QByteArray> values;
    QHash<QString, int> index;

    int find(const QString& key) const { return index.value(key, -1); }

    void set(const QString& key, const QByteArray& value)
    {
        const int i = find(key);
        if (i >= 0) {
            values[i] = value;
            return;
        }
        index.insert(key, keys.size());
        keys.append(key);
        values.append(value);
    }

    void remove(const QString& key)
    {
        const int i = find(key);
        if (i < 0)
            return;
        keys.remove(i);
        values.remove(i);
        index.clear();
        for (int j = 0; j < keys.size(); ++j)
            index.insert(keys.at(j), j);
    }
};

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

void MtkConfig::SetValue(const QString& key, bool value, bool)
{
    d->set(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
}

QByteArray MtkConfig::GetValue(const QString& key) const
{
    const int i = d->find(key);
    return i < 0 ? QByteArray() : d->values.at(i);
}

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
    return GetValue(QLatin1String(ResultKey)) == "true";
}

QByteArray MtkConfig::SerializeConfigBinary() const
{
    // QDataStream's Qt_4_6 layout written straight into one buffer of the
    // final size: a stream would grow the array step by step and go through
    // its device for every field.
    const int count = d->keys.size();
    qint64 total = 4 + 1 + 4;
    for (int i = 0; i < count; ++i)
        total += 4 + 2 * qint64(d->keys.at(i).size()) + 4 + d->values.at(i).size();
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
        if (key.isNull()) {
            put32(NullLength);
        } else {
            put32(quint32(key.size()) * 2);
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
    for (quint32 i = 0; i < count && r.ok(); ++i) {
        const QString key = r.readString(MaxKeyLength);
        const QByteArray value = r.readBytes(MaxSerializedSize);
        if (r.ok())
            result.d->set(key, value);
    }
    if (!r.ok() || !r.atEnd()) {
        qDebug() << "MtkConfig: damaged binary record:" << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
        return false;
    }
    *this = result;
    return true;
}

QString MtkConfig::SerializeConfig() const
{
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
        if (line.isEmpty())
            continue;
        if (ended) {
            qDebug() << "MtkConfig: text continues after its end at line" << i + 1;
            return false;
        }
        if (line == TextTrailer) {
            ended = true;
            continue;
        }
        const int colon = line.indexOf(':');
        if (colon < 0 || result.size() >= MaxKeys) {
            qDebug() << "MtkConfig: damaged text record at line" << i + 1;
            return false;
        }
        const auto key = QByteArray::fromBase64Encoding(line.left(colon), QByteArray::AbortOnBase64DecodingErrors);
        const auto value = QByteArray::fromBase64Encoding(line.mid(colon + 1), QByteArray::AbortOnBase64DecodingErrors);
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
    return d == other.d || (d->keys == other.d->keys && d->values == other.d->values);
}

#ifndef MTKCONFIG_H
#define MTKCONFIG_H

#include "mondrel_global.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

class MtkConfigData;

// The key/value record that carries every command, reply and stored command.
// Keys keep the order in which they were first set; values are bytes, text is
// stored as UTF-8. An empty record (size() == 0) means "nothing".
class MONDREL_EXPORT MtkConfig
{
public:
    // Limits applied when parsing bytes from outside.
    // Generous: the parsers also check every count against the bytes left,
    // which is what bounds memory; this only has to exceed any real record.
    static constexpr int MaxKeys = 65536;
    static constexpr int MaxKeyLength = 65536;
    static constexpr int MaxSerializedSize = 256 * 1024 * 1024;

    MtkConfig();
    MtkConfig(const MtkConfig& other);
    MtkConfig& operator=(const MtkConfig& other);
    ~MtkConfig();

    int size() const;
    bool isEmpty() const { return size() == 0; }
    void clear();

    // The flags of the setters are kept for the callers' sake; a value is
    // always stored, whatever the flag says.
    void sv(const QString& key, const QString& text, bool flag = true);
    QString gv(const QString& key) const;
    QByteArray operator[](const QString& key) const;

    void SetValue(const QString& key, const QByteArray& value, bool flag = true);
    void SetValue(const QString& key, const QString& value, bool flag = true);
    void SetValue(const QString& key, const char* value, bool flag = true);
    void SetValue(const QString& key, int value, bool flag = true);
    void SetValue(const QString& key, bool value, bool flag = true);

    QByteArray GetValue(const QString& key) const;
    QByteArray GetValue(int position) const;
    QString GetKey(int position) const;
    QStringList keys() const;

    bool CheckKeyExist(const QString& key) const;
    void RemoveKey(const QString& key);

    // Gives the record a fresh unique "ID" and returns it.
    QString SetID();

    void SetResult(bool ok);
    bool checkResult() const;

    QByteArray SerializeConfigBinary() const;
    // Replaces the content; on bad bytes the record ends up empty and false is returned.
    bool DeserializeConfigBinary(const QByteArray& data);

    // Pure ASCII text form, one line per entry and a closing line.
    QString SerializeConfig() const;
    bool DeserializeConfig(const QString& text);

    bool operator==(const MtkConfig& other) const;
    bool operator!=(const MtkConfig& other) const { return !(*this == other); }

private:
    QSharedDataPointer<MtkConfigData> d;
};

// Rebuilds a record from its SerializeConfigBinary() bytes handed in
// consecutive pieces, each value's bytes put straight where the record keeps
// them: a large record is never held twice. As safe against any bytes as
// DeserializeConfigBinary; nothing is allocated beyond the bytes that came.
class MONDREL_EXPORT MtkConfigAssembler
{
public:
    MtkConfigAssembler();

    // False once the bytes so far cannot begin a record; error() says why,
    // and everything after is refused too.
    bool feed(const char* data, int size);
    bool feed(const QByteArray& piece) { return feed(piece.constData(), piece.size()); }
    // The record, when the bytes fed are exactly one; else false.
    bool finish(MtkConfig* record);
    QString error() const { return m_error; }

private:
    enum class Step { Magic, Version, Count, KeyLength, Key, ValueLength, Value, Done, Failed };

    bool fail(const QString& why);
    // Starts the field of the step after a finished one.
    bool fieldDone();
    void expect(Step step, int bytes);

    Step m_step;
    int m_need;          // bytes still to come for the current field
    QByteArray m_field;  // the current field's bytes, but for a value's
    QString m_key;
    QByteArray m_value;
    quint32 m_count = 0;
    qint64 m_total = 0;
    MtkConfig m_record;
    QString m_error;
};

Q_DECLARE_METATYPE(MtkConfig)
Q_DECLARE_METATYPE(QList<MtkConfig>)

#endif

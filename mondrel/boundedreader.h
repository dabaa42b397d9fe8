#ifndef BOUNDEDREADER_H
#define BOUNDEDREADER_H

#include <QByteArray>
#include <QString>

// Reads the big-endian layout that QDataStream (Qt_4_6) writes, but checks
// every length against the bytes actually left, so hostile input can neither
// read out of bounds nor make us allocate what the input does not contain.
class BoundedReader
{
public:
    explicit BoundedReader(const QByteArray& data);

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos >= m_data.size(); }
    int remaining() const { return m_data.size() - m_pos; }
    // The first problem met, for the caller's debug message.
    QString error() const { return m_error; }

    quint8 readU8();
    quint32 readU32();
    qint32 readI32() { return static_cast<qint32>(readU32()); }
    // QDataStream's QByteArray: quint32 length (0xffffffff = null), then bytes.
    QByteArray readBytes(int maxSize);
    // The same, but pointing into the data the reader was given instead of a
    // copy: valid only while that data lives unchanged.
    QByteArray readBytesView(int maxSize);
    // QDataStream's QString: quint32 byte length (0xffffffff = null), then UTF-16BE.
    QString readString(int maxChars);

    void fail(const QString& why);

private:
    int readBytesLength(int maxSize);

    QByteArray m_data;
    int m_pos = 0;
    bool m_ok = true;
    QString m_error;
};

#endif

#ifndef QUEUEFILE_H
#define QUEUEFILE_H

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

#include "mtkconfig.h"

// The files in which the buffered senders keep their queues: QDataStream at
// Qt_4_6, big-endian, no header, so files written by earlier clients load.
namespace QueueFile {

// More than any real queue; a larger file is read up to here and the rest
// counts as damaged.
constexpr qint64 MaxFileBytes = 256 * 1024 * 1024;

// The file's bytes (at most MaxFileBytes); empty when it is absent.
// *cut is set when the file was longer.
QByteArray read(const QString& path, bool* cut);
// Replaces the file in one step, private to its owner: a crash while
// writing leaves the old file or the new one, never none and never half.
bool write(const QString& path, const QByteArray& content);
// As write, in two steps: the file is in place once place returns (a
// process killed from then on leaves it whole), on the disk, its name in its
// folder too, once sync returns.
// The content is given in pieces, written one after the other.
bool place(const QString& path, const QList<QByteArray>& content);
void sync(const QString& path);
// Removes what place leaves beside the file when its process is killed
// before the new file took the old one's place; only while none is placed.
void removeLeftovers(const QString& path);
// Keeps a copy of a file that did not read whole, beside it, before the
// next save replaces it with what could be read.
void keepDamaged(const QString& path);
// A stream set up as the files need it.
void prepare(QDataStream& stream);

} // namespace QueueFile

// Reads the fields of a queue file, checking each length against the bytes
// left before anything is allocated, so a damaged or hostile file can only
// end the reading early.
class QueueFileReader
{
public:
    explicit QueueFileReader(const QByteArray& data);

    // A non-negative qint32 count of entries of at least minEntryBytes each.
    bool readCount(qint32* count, int minEntryBytes);
    bool readString(QString* out, int maxChars);
    bool readBytes(QByteArray* out, int maxBytes);
    // count records, each a byte array of SerializeConfigBinary. A record that
    // does not parse is skipped and sets *skipped; the ones after it still
    // have their own lengths. False when the reading ended early.
    bool readRecords(qint32 count, QList<MtkConfig>* out, bool* skipped);
    // After the last field: says in the debug output what was wrong with the
    // file of owner, if anything, and whether it was damaged.
    bool endDamaged(const QString& owner, bool ok, bool skipped) const;

    bool atEnd() const { return m_buffer.atEnd(); }
    qint64 position() const { return m_buffer.pos(); }
    // What ended the reading, for the debug message.
    QString error() const { return m_error; }

private:
    bool fail(const QString& why);
    bool peekLength(quint32* length);

    QByteArray m_data;
    QBuffer m_buffer;
    QDataStream m_stream;
    QString m_error;
};

#endif

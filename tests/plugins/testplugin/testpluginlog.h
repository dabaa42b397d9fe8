#ifndef TESTPLUGINLOG_H
#define TESTPLUGINLOG_H

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// The test plug-in writes one JSON object per line for every call the host
// makes, so tests in this or another process can see what the host did.
// Every line has "call" (the operation's name) and "pid"; the arguments are
// under the operation's own argument names ("host", "id", "command",
// "event", "parameters", "user").
namespace TestPluginLog {

// Names the log file; without it the plug-in writes
// <storage path>/pluginsstorage/testplugin/testplugin.log.
inline const char* environmentVariable()
{
    return "DOVRECAN_TESTPLUGIN_LOG";
}

// Names a file the plug-in follows once the host is set: each JSON line
// appended to it is one request, acted on through the host and logged:
//   {"send": RECORD, "to": "bob", "kind": false, "connection": ""}
//        -> IVHost::sendCommand, logged as "commandSent"
//   {"buffered": RECORD, "to": "bob"} -> IVHost::addBufferedCommand
//   {"server": RECORD, "to": "bob"}   -> IVHost::addBufferedServerCommand
// RECORD is {"fields": {"key": "text"}, "fill": {"key": "payload",
// "size": N}, "records": {"key": RECORD}}: "fill" adds a value of N bytes
// (see fillBytes), "records" a record's binary form. The plug-in
// gives the record an "ID" unless it has one. Records taken from the host
// are logged as "commandTaken" with "fields": short values as text, values
// over 256 bytes as {"size": N, "sha1": hex}.
inline const char* controlVariable()
{
    return "DOVRECAN_TESTPLUGIN_CONTROL";
}

// The bytes of a filled value: the same on both sides for the same size.
inline QByteArray fillBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>('a' + state % 26);
    }
    return bytes;
}

inline QList<QJsonObject> read(const QString& path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // A line still being written by another process is not an entry yet.
        if (document.isObject())
            entries.append(document.object());
    }
    return entries;
}

// The entries of one operation, in call order.
inline QList<QJsonObject> calls(const QString& path, const QString& call)
{
    QList<QJsonObject> matching;
    const QList<QJsonObject> entries = read(path);
    for (const QJsonObject& entry : entries) {
        if (entry.value(QStringLiteral("call")).toString() == call)
            matching.append(entry);
    }
    return matching;
}

} // namespace TestPluginLog

#endif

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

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
// over 256 bytes as {"size": N, "sha1": hex}. A taken record with an
// "activity" field is shown as the user's activity notice (IVHost::
// displayActivityNotification with that text), as a plug-in does when a
// contact did something.
//
// The window asks for the plug-in's menu, docks, pages and widgets right
// after loading it, before any login, so the switches for them cannot wait
// for the follower: every time the host is set (setHostInterface) the
// plug-in reads the control file once for lines
//   {"enable": ["menu", "dock", ...], "schemefile": PATH}
// and switches on exactly the features they name (Feature below); without a
// control file, or without such a line, every feature is off and the plug-in
// answers empty lists and nulls, as a plug-in offering no interface does. An
// "enable" line appended after the host was set changes nothing. A line
//   {"schemefile": PATH}
// may be appended at any time: the scheme then answers from PATH, or nothing
// when PATH is empty; logged as "schemeFileSet" with "path". Note that a
// plug-in under control also takes records meant for plug-ins from the host.
inline const char* controlVariable()
{
    return "DOVRECAN_TESTPLUGIN_CONTROL";
}

// The features a control file can switch on, and what each adds. Widgets and
// actions are made on the GUI thread of a QApplication, once, and made again
// only after their new owner deleted them.
namespace Feature {
// getOperationsWidgets: QmlPage and WidgetPage; getUserOperationsWidgets:
// UserWidgetPage and UserQmlPage (fields in testplugin.cpp);
// getDirtyDocumentsCount answers QmlPageDirtyCount for QmlPage.
inline QString pages() { return QStringLiteral("pages"); }
// getPluginMenu: one action MenuActionText; triggering it logs "menuTriggered".
inline QString menu() { return QStringLiteral("menu"); }
// getDockWindows: one dock, object name DockName, title DockTitle, on the right.
inline QString dock() { return QStringLiteral("dock"); }
// getStatusBarWidget: one label, object name StatusName, text StatusText.
inline QString statusBar() { return QStringLiteral("statusbar"); }
// getSettingsWidget: a page, object name SettingsName; initSettingsWidget
// is logged as "initSettingsWidget".
inline QString settings() { return QStringLiteral("settings"); }
// getContactsContextMenu: one action ContactActionText; triggering it logs
// "contactActionTriggered".
inline QString contactsMenu() { return QStringLiteral("contextmenu"); }
// checkQmlResourcePrefix is true for SchemeName only; getQmlResource answers
// the bytes of the scheme file, read at each call, and logs
// "getQmlResource" with "prefix", "name" and "size".
inline QString scheme() { return QStringLiteral("scheme"); }
// getQmlExtensions: {ExtensionKey: object} with the constant property
// "greeting" (ExtensionGreeting) and the invokable note(text), logged as
// "qmlNote" with "text".
inline QString qml() { return QStringLiteral("qml"); }
} // namespace Feature

const char QmlPage[] = "testqmlpage";
const char WidgetPage[] = "testwidgetpage";
const char UserWidgetPage[] = "testuserpage";
const char UserQmlPage[] = "testuserqmlpage";
const int QmlPageDirtyCount = 2;
const char MenuActionText[] = "Test Menu Action";
const char ContactActionText[] = "Test Contact Action";
const char DockName[] = "testplugindock";
const char DockTitle[] = "Test Dock";
const char StatusName[] = "testpluginstatus";
const char StatusText[] = "Test Status";
const char SettingsName[] = "testpluginsettings";
const char SchemeName[] = "testplugin";
const char ExtensionKey[] = "testPluginObject";
const char ExtensionGreeting[] = "Hello from the test plug-in";

// Appends one request to a control file.
inline bool appendControl(const QString& path, const QJsonObject& request)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // One write per line: the plug-in only acts on whole lines.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    return file.write(line) == line.size();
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

/*
 * Implements a test plug-in in which each host-facing call appends one compact JSON line, carrying
 * the call name and process id, to a log file, so tests can see what the host invoked and in what
 * order. The UI pieces it offers (menus, dock, pages, status bar, settings, QML extension,
 * resource scheme) depend on features read from a control file named by an environment variable
 * when the host is set. With a host and a control file, a background thread tails that file and
 * turns each new line into a host call or a scheme-file change. Widgets are made lazily, only on
 * the QApplication's thread, and cached in QPointer members. State shared with the control thread
 * sits behind m_stateMutex, and log writes sit behind one mutex for the whole process.
 */
#include "testplugin.h"

#include "psettings.h"
#include "testpluginlog.h"

#include "ivhost.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCryptographicHash>
#include <QDockWidget>
#include <QFile>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QThread>

#include <chrono>

namespace {

const char PluginName[] = "testplugin";

// Function-local static, so it exists on first use from any thread; every TestPlugin in the
// process shares it.
QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Read at each write, so a test can point one loaded plug-in at a new file.
QString logPath()
{
    // A set environment variable wins; otherwise the log lives under the plug-in's own storage
    // folder.
    const QString named = qEnvironmentVariable(TestPluginLog::environmentVariable());
    if (!named.isEmpty())
        return named;
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + QLatin1String(PluginName))
        + QLatin1String("/testplugin.log");
}

// Values up to this many bytes are logged as text, and longer ones as size and SHA-1.
const int ShortValue = 256;

// Builds a record from up to three JSON parts. "records" maps keys to nested objects, each built
// recursively and stored as its binary serialisation. "fields" maps keys to strings. "fill" gives
// a key and a size for bytes from TestPluginLog::fillBytes. Example:
// {"fields":{"a":"1"},"fill":{"key":"b","size":1000}} sets a to "1" and b to 1000 bytes. Fields
// are applied after records, so a key in both ends up as the field string.
MtkConfig recordFromJson(const QJsonObject& json)
{
    MtkConfig record;
    const QJsonObject nested = json.value(QStringLiteral("records")).toObject();
    for (auto it = nested.begin(); it != nested.end(); ++it)
        record.SetValue(it.key(), recordFromJson(it.value().toObject()).SerializeConfigBinary());
    const QJsonObject fields = json.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        record.sv(it.key(), it.value().toString());
    const QJsonObject fill = json.value(QStringLiteral("fill")).toObject();
    const QString key = fill.value(QStringLiteral("key")).toString();
    if (!key.isEmpty())
        record.SetValue(key, TestPluginLog::fillBytes(fill.value(QStringLiteral("size")).toInt()));
    // SetID is called only when neither the fields nor the fill gave a non-empty "ID".
    if (record.gv(QStringLiteral("ID")).isEmpty())
        record.SetID();
    return record;
}

// Logs every key of a record. A value over ShortValue bytes becomes an object with its size and
// SHA-1 hex, so the log stays small while big payloads can still be compared: a 300-byte value
// gives size 300 plus its hash, but a 256-byte one is logged as UTF-8 text.
QJsonObject recordToJson(const MtkConfig& record)
{
    QJsonObject fields;
    const QStringList keys = record.keys();
    for (const QString& key : keys) {
        const QByteArray value = record.GetValue(key);
        if (value.size() <= ShortValue) {
            fields.insert(key, QString::fromUtf8(value));
        } else {
            fields.insert(key, QJsonObject{{QStringLiteral("size"), value.size()},
                                           {QStringLiteral("sha1"), QString::fromLatin1(QCryptographicHash::hash(
                                                value, QCryptographicHash::Sha1).toHex())}});
        }
    }
    return fields;
}

// Square ARGB image, size by size pixels, in one colour; every icon the plug-in hands out comes
// from here.
QImage filled(int size, const QColor& colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TestPluginQmlObject::TestPluginQmlObject(std::function<void(const QString&)> onNote, QObject* parent)
    : QObject(parent)
    , m_onNote(std::move(onNote))
{
}

QString TestPluginQmlObject::greeting() const
{
    return QLatin1String(TestPluginLog::ExtensionGreeting);
}

void TestPluginQmlObject::note(const QString& text)
{
    m_onNote(text);
}

// The QML object's note() is routed back to record() as a "qmlNote" entry; the object is parented
// to the plug-in and dies with it.
TestPlugin::TestPlugin()
    : m_qmlObject(new TestPluginQmlObject(
          [this](const QString& text) { record(QStringLiteral("qmlNote"), {{QStringLiteral("text"), text}}); }, this))
{
}

TestPlugin::~TestPlugin()
{
    // The control thread must end before the members it reads go away. It checks this flag between
    // polls, so the join can take up to one 50 ms sleep plus a pass over new lines.
    m_stopControl = true;
    if (m_control.joinable())
        m_control.join();
    // What no host took is still ours; without an application it is left.
    if (!canMakeWidgets())
        return;
    // Widgets a host put into its UI have a parent and are the host's to delete, so only
    // parentless ones are deleted here. QPointer members read null for widgets already deleted
    // elsewhere.
    for (QWidget* widget : {static_cast<QWidget*>(m_dock.data()), m_statusWidget.data(), m_settingsWidget.data(),
                            m_widgetPage.data(), m_userWidgetPage.data()}) {
        if (widget && !widget->parent())
            delete widget;
    }
}

QImage TestPlugin::getPluginIcon()
{
    return filled(16, QColor(0x20, 0x80, 0xc0));
}

QString TestPlugin::getPluginName()
{
    return QLatin1String(PluginName);
}

QString TestPlugin::getPluginDisplayName()
{
    return QStringLiteral("Test Plug-in");
}

void TestPlugin::initSettingsWidget()
{
    if (isOn(TestPluginLog::Feature::settings()))
        record(QStringLiteral("initSettingsWidget"));
}

QWidget* TestPlugin::getSettingsWidget()
{
    // Made once and cached; null when the settings feature is off or widgets cannot be made on
    // this thread.
    if (!isOn(TestPluginLog::Feature::settings()) || !canMakeWidgets())
        return nullptr;
    if (!m_settingsWidget) {
        m_settingsWidget = new QWidget;
        m_settingsWidget->setObjectName(QLatin1String(TestPluginLog::SettingsName));
        QFormLayout* layout = new QFormLayout(m_settingsWidget);
        QLineEdit* greeting = new QLineEdit(QLatin1String(TestPluginLog::ExtensionGreeting));
        greeting->setObjectName(QStringLiteral("testpluginsettingsgreeting"));
        layout->addRow(QStringLiteral("Greeting:"), greeting);
    }
    return m_settingsWidget;
}

QMap<QDockWidget*, Qt::DockWidgetArea> TestPlugin::getDockWindows()
{
    QMap<QDockWidget*, Qt::DockWidgetArea> docks;
    if (!isOn(TestPluginLog::Feature::dock()) || !canMakeWidgets())
        return docks;
    // Cached, so repeated calls hand the host the same dock, always for the right area.
    if (!m_dock) {
        m_dock = new QDockWidget(QLatin1String(TestPluginLog::DockTitle));
        m_dock->setObjectName(QLatin1String(TestPluginLog::DockName));
        m_dock->setWindowIcon(QIcon(QPixmap::fromImage(getPluginIcon())));
        QLabel* content = new QLabel(QStringLiteral("Test dock content"));
        content->setMargin(8);
        m_dock->setWidget(content);
    }
    docks.insert(m_dock, Qt::RightDockWidgetArea);
    return docks;
}

void TestPlugin::receiveCommand(MtkConfig command)
{
    // Only the record's "command" field is logged, as UTF-8 text.
    record(QStringLiteral("receiveCommand"),
           {{QStringLiteral("command"), QString::fromUtf8(command.GetValue(QStringLiteral("command")))}});
}

bool TestPlugin::setHostInterface(IVHost* host)
{
    // A null host is accepted and logged as 0. Later control lines are then rejected and
    // handleCommand returns early.
    m_host = host;
    record(QStringLiteral("setHostInterface"),
           {{QStringLiteral("host"), QString::number(reinterpret_cast<quintptr>(host))}});
    const QString control = qEnvironmentVariable(TestPluginLog::controlVariable());
    // Before returning: the window asks for menus and docks right after.
    readFeatures(control);
    // At most one control thread per plug-in. A later setHostInterface keeps it running, and
    // readFeatures has already stored the new path in m_controlPath for the thread to pick up. No
    // thread starts for a null host or an unset variable.
    if (host && !control.isEmpty() && !m_control.joinable())
        m_control = std::thread([this] { followControlFile(); });
    return true;
}

void TestPlugin::initPlugin()
{
    record(QStringLiteral("initPlugin"));
}

void TestPlugin::closePlugin()
{
    record(QStringLiteral("closePlugin"));
}

QList<VPluginUIPlug> TestPlugin::getUserOperationsWidgets()
{
    // With pages on, two user pages are offered: a widget page at position 1 and a QML page at
    // position 2. Off the GUI thread the widget is null, but the record is still returned.
    if (!isOn(TestPluginLog::Feature::pages()))
        return QList<VPluginUIPlug>();
    VPluginUIPlug widgetPage = pageRecord(QLatin1String(TestPluginLog::UserWidgetPage),
                                          QStringLiteral("Test Contact Tool"), false);
    widgetPage.pageWidget = pageWidget(m_userWidgetPage, widgetPage.name, QStringLiteral("Test contact widget page"));
    widgetPage.childTitle = widgetPage.title;
    widgetPage.childIcon = filled(16, QColor(0xc0, 0x60, 0x20));
    widgetPage.positionOnInterface = 1;

    VPluginUIPlug qmlPage = pageRecord(QLatin1String(TestPluginLog::UserQmlPage),
                                       QStringLiteral("Test Contact Page"), true);
    qmlPage.qmlSource = QStringLiteral("qrc:/testplugin/TestUserPage.qml");
    qmlPage.positionOnInterface = 2;
    return {widgetPage, qmlPage};
}

QList<VPluginUIPlug> TestPlugin::getOperationsWidgets()
{
    if (!isOn(TestPluginLog::Feature::pages()))
        return QList<VPluginUIPlug>();
    // The QML page comes first in the list but sits at position 4; the widget page at 33 is marked
    // as the default.
    VPluginUIPlug qmlPage = pageRecord(QLatin1String(TestPluginLog::QmlPage), QStringLiteral("Test Page"), true);
    qmlPage.qmlSource = QStringLiteral("qrc:/testplugin/TestPage.qml");
    qmlPage.infoPanelQmlSource = QStringLiteral("qrc:/testplugin/TestInfoPanel.qml");
    qmlPage.group = QStringLiteral("GENERAL");
    qmlPage.positionOnInterface = 4;
    qmlPage.showInPluginsList = true;
    qmlPage.showInMainPane = true;

    VPluginUIPlug widgetPage = pageRecord(QLatin1String(TestPluginLog::WidgetPage),
                                          QStringLiteral("Test Tool"), false);
    widgetPage.pageWidget = pageWidget(m_widgetPage, widgetPage.name, QStringLiteral("Test widget page"));
    widgetPage.childTitle = widgetPage.title;
    widgetPage.childIcon = filled(16, QColor(0x20, 0xa0, 0x40));
    widgetPage.isDefault = true;
    widgetPage.group = QStringLiteral("COMMUNITY");
    widgetPage.positionOnInterface = 33;
    widgetPage.leftPaneQmlSource = QStringLiteral("qrc:/testplugin/TestLeftPane.qml");
    widgetPage.showInPluginsList = true;
    return {qmlPage, widgetPage};
}

QString TestPlugin::getOperationFrameName()
{
    return QStringLiteral("Test Plug-in");
}

void TestPlugin::setUser(QString user)
{
    record(QStringLiteral("setUser"), {{QStringLiteral("user"), user}});
}

void TestPlugin::commandReceived(QString id, QString command)
{
    record(QStringLiteral("commandReceived"),
           {{QStringLiteral("id"), id}, {QStringLiteral("command"), command}});
    // Logged before handling, so the arrival shows in the log even when handleCommand then does
    // nothing.
    handleCommand(id, command);
}

void TestPlugin::signalReceived(QString event, QMap<QString, QVariant> parameters)
{
    record(QStringLiteral("signalReceived"),
           {{QStringLiteral("event"), event},
            {QStringLiteral("parameters"), QJsonObject::fromVariantMap(parameters)}});
}

int TestPlugin::getPluginVersion()
{
    return 1;
}

QList<QAction*> TestPlugin::getContactsContextMenu()
{
    if (!isOn(TestPluginLog::Feature::contactsMenu()) || !canMakeWidgets())
        return QList<QAction*>();
    return {makeAction(m_contactAction, QLatin1String(TestPluginLog::ContactActionText),
                       QStringLiteral("contactActionTriggered"))};
}

QList<QAction*> TestPlugin::getPluginMenu()
{
    if (!isOn(TestPluginLog::Feature::menu()) || !canMakeWidgets())
        return QList<QAction*>();
    return {makeAction(m_menuAction, QLatin1String(TestPluginLog::MenuActionText), QStringLiteral("menuTriggered"))};
}

QImage TestPlugin::getWindowIcon(QWidget*)
{
    return QImage();
}

QList<QAction*> TestPlugin::getQuickMenuActions()
{
    return QList<QAction*>();
}

QList<QWidget*> TestPlugin::getStatusBarWidget()
{
    if (!isOn(TestPluginLog::Feature::statusBar()) || !canMakeWidgets())
        return QList<QWidget*>();
    if (!m_statusWidget) {
        QLabel* label = new QLabel(QLatin1String(TestPluginLog::StatusText));
        label->setObjectName(QLatin1String(TestPluginLog::StatusName));
        m_statusWidget = label;
    }
    return {m_statusWidget.data()};
}

QMap<QString, QObject*> TestPlugin::getQmlExtensions()
{
    if (!isOn(TestPluginLog::Feature::qml()))
        return QMap<QString, QObject*>();
    return {{QLatin1String(TestPluginLog::ExtensionKey), m_qmlObject}};
}

bool TestPlugin::checkQmlResourcePrefix(QString prefix)
{
    // True only for the exact scheme name, and only while the scheme feature is on.
    return isOn(TestPluginLog::Feature::scheme()) && prefix == QLatin1String(TestPluginLog::SchemeName);
}

QByteArray TestPlugin::getQmlResource(QString prefix, QString name)
{
    // Returns the whole scheme file whatever name is asked for. It is empty when the prefix is
    // refused, no file is set or the file cannot be opened; the logged size lets a test check what
    // reached the plug-in.
    if (!checkQmlResourcePrefix(prefix))
        return QByteArray();
    QByteArray bytes;
    const QString path = schemeFile();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    record(QStringLiteral("getQmlResource"),
           {{QStringLiteral("prefix"), prefix}, {QStringLiteral("name"), name}, {QStringLiteral("size"), bytes.size()}});
    return bytes;
}

int TestPlugin::getDirtyDocumentsCount(QString page)
{
    // A fixed dirty count is reported only for the QML page and only with pages on; every other
    // page reports 0.
    if (isOn(TestPluginLog::Feature::pages()) && page == QLatin1String(TestPluginLog::QmlPage))
        return TestPluginLog::QmlPageDirtyCount;
    return 0;
}

void TestPlugin::refreshSettingsOnRecconect()
{
    record(QStringLiteral("refreshSettingsOnRecconect"));
}

void TestPlugin::handleCommand(const QString& id, const QString& command)
{
    IVHost* host = m_host;
    if (!host)
        return;
    // Only a plug-in under control fetches records, and only those meant for
    // plug-ins: in-process tests watch the host keep them.
    if (qEnvironmentVariableIsEmpty(TestPluginLog::controlVariable()) || !command.contains(QLatin1String(":::")))
        return;
    // The record is taken from the host; an empty result ends here without a log entry.
    const MtkConfig taken = host->takeInputCommand(id);
    if (taken.isEmpty())
        return;
    record(QStringLiteral("commandTaken"), {{QStringLiteral("id"), id}, {QStringLiteral("fields"), recordToJson(taken)}});
    // A non-empty "activity" field is passed to the host to show as a notification.
    const QString activity = taken.gv(QStringLiteral("activity"));
    if (!activity.isEmpty())
        host->displayActivityNotification(activity);
}

// Each line of the control file is read as a JSON object, and only lines with "enable" count,
// their names being unioned. "schemefile" is picked up here only from a line that also has
// "enable". Example: lines {"enable":["menu"]} and {"enable":["dock"],"schemefile":"/x"} give
// features menu and dock and scheme file /x. An empty or unreadable path clears all features. The
// results replace the old state in one locked step.
void TestPlugin::readFeatures(const QString& controlPath)
{
    QSet<QString> features;
    QString schemeFile;
    QFile file(controlPath);
    if (!controlPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            // A line that is not a JSON object parses to an empty object and is skipped.
            const QJsonObject request = QJsonDocument::fromJson(file.readLine().trimmed()).object();
            if (!request.contains(QStringLiteral("enable")))
                continue;
            const QJsonArray names = request.value(QStringLiteral("enable")).toArray();
            for (const QJsonValue& name : names)
                features.insert(name.toString());
            if (request.contains(QStringLiteral("schemefile")))
                schemeFile = request.value(QStringLiteral("schemefile")).toString();
        }
    }
    QMutexLocker locker(&m_stateMutex);
    m_features = features;
    m_schemeFile = schemeFile;
    m_controlPath = controlPath;
}

bool TestPlugin::isOn(const QString& feature) const
{
    QMutexLocker locker(&m_stateMutex);
    return m_features.contains(feature);
}

QString TestPlugin::schemeFile() const
{
    QMutexLocker locker(&m_stateMutex);
    return m_schemeFile;
}

void TestPlugin::setSchemeFile(const QString& path)
{
    QMutexLocker locker(&m_stateMutex);
    m_schemeFile = path;
}

bool TestPlugin::canMakeWidgets() const
{
    const QCoreApplication* application = QCoreApplication::instance();
    // Widgets need a QApplication (a bare QCoreApplication or QGuiApplication does not do) and the
    // thread that owns it, so the control thread always gets false.
    return qobject_cast<const QApplication*>(application) && QThread::currentThread() == application->thread();
}

QAction* TestPlugin::makeAction(QPointer<QAction>& kept, const QString& text, const QString& call)
{
    // Creates the action once, parented to the plug-in, with a trigger handler that logs call and
    // text; later calls return the cached action. text and call are copied into the handler so the
    // caller's strings need not outlive it.
    if (!kept) {
        kept = new QAction(QIcon(QPixmap::fromImage(getPluginIcon())), text, this);
        connect(kept.data(), &QAction::triggered, this, [this, text, call] {
            record(call, {{QStringLiteral("text"), text}});
        });
    }
    return kept;
}

VPluginUIPlug TestPlugin::pageRecord(const QString& name, const QString& title, bool qml) const
{
    // Fills the fields every page shares from one title; the icon colour tells QML pages from
    // widget pages.
    VPluginUIPlug page;
    page.name = name;
    page.title = title;
    page.description = title + QStringLiteral(" of the test plug-in");
    page.frameTitle = title;
    page.icon = filled(24, qml ? QColor(0x20, 0x50, 0x7a) : QColor(0x2a, 0x60, 0x2a));
    page.isQml = qml;
    // The page's plugin field takes a non-const pointer, hence the cast of this.
    page.plugin = const_cast<TestPlugin*>(this);
    return page;
}

QWidget* TestPlugin::pageWidget(QPointer<QWidget>& kept, const QString& name, const QString& text)
{
    // Like makeAction, but the label has no parent until a host adopts it, and the result is null
    // off the GUI thread.
    if (!canMakeWidgets())
        return nullptr;
    if (!kept) {
        QLabel* label = new QLabel(text);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        kept = label;
    }
    return kept;
}

// Polls the control file every 50 ms from the last read offset, so each line runs once and in
// order. Bytes after the last newline wait in pending until the line is finished. Example: a read
// of {"send":{}} plus a newline, then {"bu, runs the first line and keeps {"bu for the next pass.
void TestPlugin::followControlFile()
{
    QString path;
    qint64 offset = 0;
    QByteArray pending;
    while (!m_stopControl) {
        {
            // A host set again may name another file: follow it from its start.
            QMutexLocker locker(&m_stateMutex);
            if (m_controlPath != path) {
                path = m_controlPath;
                offset = 0;
                pending.clear();
            }
        }
        QFile file(path);
        // A file that cannot be opened (an empty path included) or is no longer than offset yields
        // nothing this pass.
        if (file.open(QIODevice::ReadOnly) && file.size() > offset) {
            file.seek(offset);
            const QByteArray fresh = file.readAll();
            offset += fresh.size();
            pending += fresh;
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                // Trimming copes with CR LF endings, and blank lines are skipped.
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                if (!line.isEmpty())
                    runControlLine(line);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Runs one control line. Keys are checked in the order enable, schemefile, send, buffered, server,
// so a line with several keys takes the first match. schemefile works without a host, while the
// host calls need one. Missing "to" and "connection" read as empty strings, and a missing "kind"
// reads as false.
void TestPlugin::runControlLine(const QByteArray& line)
{
    IVHost* host = m_host;
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const QString to = request.value(QStringLiteral("to")).toString();
    // Read when the host was set.
    if (request.contains(QStringLiteral("enable")))
        return;
    if (request.contains(QStringLiteral("schemefile"))) {
        const QString path = request.value(QStringLiteral("schemefile")).toString();
        setSchemeFile(path);
        record(QStringLiteral("schemeFileSet"), {{QStringLiteral("path"), path}});
        return;
    }
    // Unparsable lines arrive here as empty objects and are logged as rejected.
    if (!host || request.isEmpty()) {
        record(QStringLiteral("controlRejected"), {{QStringLiteral("line"), QString::fromUtf8(line)}});
        return;
    }
    if (request.contains(QStringLiteral("send"))) {
        const MtkConfig out = recordFromJson(request.value(QStringLiteral("send")).toObject());
        host->sendCommand(out, to, request.value(QStringLiteral("kind")).toBool(),
                          request.value(QStringLiteral("connection")).toString());
        record(QStringLiteral("commandSent"), {{QStringLiteral("to"), to}, {QStringLiteral("fields"), recordToJson(out)}});
    } else if (request.contains(QStringLiteral("buffered"))) {
        const MtkConfig out = recordFromJson(request.value(QStringLiteral("buffered")).toObject());
        host->addBufferedCommand(to, out);
        record(QStringLiteral("bufferedAdded"), {{QStringLiteral("to"), to}, {QStringLiteral("fields"), recordToJson(out)}});
    } else if (request.contains(QStringLiteral("server"))) {
        const MtkConfig out = recordFromJson(request.value(QStringLiteral("server")).toObject());
        host->addBufferedServerCommand(to, out);
        record(QStringLiteral("serverAdded"), {{QStringLiteral("to"), to}, {QStringLiteral("fields"), recordToJson(out)}});
    } else {
        record(QStringLiteral("controlRejected"), {{QStringLiteral("line"), QString::fromUtf8(line)}});
    }
}

void TestPlugin::record(const QString& call, QJsonObject arguments)
{
    // call and pid are inserted last, so they overwrite any argument of the same name.
    arguments.insert(QStringLiteral("call"), call);
    arguments.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    const QByteArray line = QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n';
    // Calls come from the GUI thread, the dispatcher's raising threads and the
    // host-command thread alike.
    QMutexLocker locker(&logMutex());
    QFile file(logPath());
    // Opened for each write, so a changed path takes effect at once; if opening fails, the line is
    // dropped with a debug message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        qDebug() << "testplugin: cannot write" << file.fileName();
        return;
    }
    // One write per line, so a reader in another process never sees half of one.
    file.write(line);
}

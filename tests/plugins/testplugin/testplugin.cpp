#include "testplugin.h"

#include "psettings.h"
#include "testpluginlog.h"

#include "ivhost.h"

#include <QColor>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

#include <chrono>

namespace {

const char PluginName[] = "testplugin";

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Read at each write, so a test can point one loaded plug-in at a new file.
QString logPath()
{
    const QString named = qEnvironmentVariable(TestPluginLog::environmentVariable());
    if (!named.isEmpty())
        return named;
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + QLatin1String(PluginName))
        + QLatin1String("/testplugin.log");
}

const int ShortValue = 256;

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
    if (record.gv(QStringLiteral("ID")).isEmpty())
        record.SetID();
    return record;
}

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

} // namespace

TestPlugin::TestPlugin()
{
}

TestPlugin::~TestPlugin()
{
    m_stopControl = true;
    if (m_control.joinable())
        m_control.join();
}

QImage TestPlugin::getPluginIcon()
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(0x20, 0x80, 0xc0));
    return icon;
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
}

QWidget* TestPlugin::getSettingsWidget()
{
    return nullptr;
}

QMap<QDockWidget*, Qt::DockWidgetArea> TestPlugin::getDockWindows()
{
    return QMap<QDockWidget*, Qt::DockWidgetArea>();
}

void TestPlugin::receiveCommand(MtkConfig command)
{
    record(QStringLiteral("receiveCommand"),
           {{QStringLiteral("command"), QString::fromUtf8(command.GetValue(QStringLiteral("command")))}});
}

bool TestPlugin::setHostInterface(IVHost* host)
{
    m_host = host;
    record(QStringLiteral("setHostInterface"),
           {{QStringLiteral("host"), QString::number(reinterpret_cast<quintptr>(host))}});
    const QString control = qEnvironmentVariable(TestPluginLog::controlVariable());
    if (host && !control.isEmpty() && !m_control.joinable())
        m_control = std::thread([this, control] { followControlFile(control); });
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
    return QList<VPluginUIPlug>();
}

QList<VPluginUIPlug> TestPlugin::getOperationsWidgets()
{
    return QList<VPluginUIPlug>();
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
    return QList<QAction*>();
}

QList<QAction*> TestPlugin::getPluginMenu()
{
    return QList<QAction*>();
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
    return QList<QWidget*>();
}

QMap<QString, QObject*> TestPlugin::getQmlExtensions()
{
    return QMap<QString, QObject*>();
}

bool TestPlugin::checkQmlResourcePrefix(QString)
{
    return false;
}

QByteArray TestPlugin::getQmlResource(QString, QString)
{
    return QByteArray();
}

int TestPlugin::getDirtyDocumentsCount(QString)
{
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
    const MtkConfig taken = host->takeInputCommand(id);
    if (taken.isEmpty())
        return;
    record(QStringLiteral("commandTaken"), {{QStringLiteral("id"), id}, {QStringLiteral("fields"), recordToJson(taken)}});
}

void TestPlugin::followControlFile(const QString& path)
{
    qint64 offset = 0;
    QByteArray pending;
    while (!m_stopControl) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.size() > offset) {
            file.seek(offset);
            const QByteArray fresh = file.readAll();
            offset += fresh.size();
            pending += fresh;
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end).trimmed();
                pending.remove(0, end + 1);
                if (!line.isEmpty())
                    runControlLine(line);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void TestPlugin::runControlLine(const QByteArray& line)
{
    IVHost* host = m_host;
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    const QString to = request.value(QStringLiteral("to")).toString();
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
    arguments.insert(QStringLiteral("call"), call);
    arguments.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    const QByteArray line = QJsonDocument(arguments).toJson(QJsonDocument::Compact) + '\n';
    // Calls come from the GUI thread, the dispatcher's raising threads and the
    // host-command thread alike.
    QMutexLocker locker(&logMutex());
    QFile file(logPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        qDebug() << "testplugin: cannot write" << file.fileName();
        return;
    }
    // One write per line, so a reader in another process never sees half of one.
    file.write(line);
}

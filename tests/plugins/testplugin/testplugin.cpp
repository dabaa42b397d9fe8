#include "testplugin.h"

#include "psettings.h"
#include "testpluginlog.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>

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

} // namespace

TestPlugin::TestPlugin()
{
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
    // The host interface is not declared yet, so nothing is called on it.
    // Once it is: fetch the record with host->takeInputCommand(id) and log
    // its keys as "commandTaken", and answer records that ask the plug-in to
    // send (their "send" keys naming receiver and command) through
    // host->sendCommand, logging each as "commandSent".
    Q_UNUSED(id)
    Q_UNUSED(command)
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

#include "ivplugin.h"
#include "mainclass.h"
#include "nullplugin.h"
#include "pluginfolders.h"
#include "psettings.h"
#include "testpluginlog.h"
#include "vpluginmanager.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

// Folder contents as "name=content" for files, "name/" for folders and
// "name@" for links, sorted, so a whole folder compares in one QCOMPARE.
namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

void fill(const QString& folder, const QStringList& entries, const QString& linkTarget)
{
    QDir().mkpath(folder);
    for (const QString& entry : entries) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QDir(folder).mkpath(entry);
        } else if (entry.endsWith(QLatin1Char('@'))) {
            QVERIFY(QFile::link(linkTarget, folder + QLatin1Char('/') + entry.chopped(1)));
        } else {
            const int equals = entry.indexOf(QLatin1Char('='));
            writeFile(folder + QLatin1Char('/') + entry.left(equals), entry.mid(equals + 1).toUtf8());
        }
    }
}

QStringList contents(const QString& folder)
{
    QStringList entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : infos) {
        if (info.isSymLink()) {
            entries << info.fileName() + QLatin1Char('@');
        } else if (info.isDir()) {
            entries << info.fileName() + QLatin1Char('/');
        } else {
            QFile file(info.absoluteFilePath());
            file.open(QIODevice::ReadOnly);
            entries << info.fileName() + QLatin1Char('=') + QString::fromUtf8(file.readAll());
        }
    }
    return entries;
}

// A plug-in living in the test's own process.
class InProcessPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    QList<IVHost*> hosts;
    QList<QPair<QString, QThread*>> events;

    QString getPluginName() override { return QStringLiteral("inprocess"); }
    QImage getPluginIcon() override { return QImage(4, 4, QImage::Format_ARGB32); }
    bool setHostInterface(IVHost* host) override
    {
        hosts.append(host);
        return true;
    }
    void signalReceived(QString event, QMap<QString, QVariant>) override
    {
        events.append({event, QThread::currentThread()});
    }
};

} // namespace

class TestVPluginManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startupFolders_data();
    void startupFolders();
    void waitingUpdates_data();
    void waitingUpdates();
    void findPluginFile_data();
    void findPluginFile();
    void onlyOurPluginLoadsBesideOtherLibraries();
    void loadingAgainKeepsOneEntryAndOneHostCall();
    void hubBroadcastsReachLoadedPlugins();
    void inProcessPluginIsTakenAsALoadedOne();
    void lifeCycle_data();
    void lifeCycle();

private:
    QString updateFolder() const { return m_data + QLatin1String("/dovrecan/update"); }
    QString pluginsFolder() const { return m_data + QLatin1String("/dovrecan/plugins"); }
    void installBuiltPlugins();

    QTemporaryDir m_home;
    int m_round = 0;
    QString m_data;
    QString m_log;
};

// Every test function starts from empty folders, settings and log.
void TestVPluginManager::init()
{
    QVERIFY(m_home.isValid());
    const QString round = m_home.filePath(QString::number(++m_round));
    m_data = round + QLatin1String("/data");
    m_log = round + QLatin1String("/testplugin.log");
    qputenv("XDG_DATA_HOME", m_data.toUtf8());
    qputenv("XDG_CONFIG_HOME", (round + QLatin1String("/config")).toUtf8());
    qputenv(TestPluginLog::environmentVariable(), m_log.toUtf8());
}

void TestVPluginManager::installBuiltPlugins()
{
    QDir().mkpath(pluginsFolder());
    for (const QString& built : {QStringLiteral(TESTPLUGIN_FILE), QStringLiteral(NOTAPLUGIN_FILE),
                                 QStringLiteral(FOREIGNPLUGIN_FILE)}) {
        QVERIFY2(QFile::copy(built, pluginsFolder() + QLatin1Char('/') + QFileInfo(built).fileName()),
                 qPrintable(built));
    }
}

void TestVPluginManager::startupFolders_data()
{
    QTest::addColumn<QStringList>("waiting");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QVariant>("toRemove");
    QTest::addColumn<QStringList>("expectedInstalled");
    QTest::addColumn<QStringList>("expectedWaiting");

    const QVariant unset;
    // Waiting files that are not plug-ins are removed and never installed;
    // waitingUpdates has the real libraries.
    QTest::newRow("waiting file that is not a plug-in")
        << QStringList{"libchat.so=v1"} << QStringList{} << unset
        << QStringList{} << QStringList{};
    QTest::newRow("installed plug-in kept beside a waiting file that is not one")
        << QStringList{"libchat.so=v2"} << QStringList{"libchat.so=v1", "libvideo.so=v1"} << unset
        << QStringList{"libchat.so=v1", "libvideo.so=v1"} << QStringList{};
    QTest::newRow("installer stays out and is cleaned up")
        << QStringList{"dovrecan-setup.bin=x", "libchat.so=v1"} << QStringList{} << unset
        << QStringList{} << QStringList{};
    QTest::newRow("page and part-written file are never moved in")
        << QStringList{"adx.html=<html>", ".a1b2c3.part=x", "DovrecanSetup.bin=x"} << QStringList{} << unset
        << QStringList{} << QStringList{};
    QTest::newRow("folders in the update folder stay")
        << QStringList{"partial/", "libchat.so=v1"} << QStringList{} << unset
        << QStringList{} << QStringList{"partial/"};
    QTest::newRow("links in the update folder are not installed")
        << QStringList{"libevil.so@"} << QStringList{} << unset
        << QStringList{} << QStringList{"libevil.so@"};
    QTest::newRow("named plug-in removed, names containing it kept")
        << QStringList{} << QStringList{"libchat.so=a", "libchatplus.so=b", "libvideochat.so=c"}
        << QVariant("chat|")
        << QStringList{"libchatplus.so=b", "libvideochat.so=c"} << QStringList{};
    QTest::newRow("substring of other names removes nothing")
        << QStringList{} << QStringList{"libchatplus.so=b", "libvideochat.so=c"} << QVariant("chat|")
        << QStringList{"libchatplus.so=b", "libvideochat.so=c"} << QStringList{};
    QTest::newRow("file name part removes nothing")
        << QStringList{} << QStringList{"libchat.so=a"} << QVariant("lib|.so|libchat.so|")
        << QStringList{"libchat.so=a"} << QStringList{};
    QTest::newRow("two names with an empty part between")
        << QStringList{} << QStringList{"libchat.so=a", "libpelidor.so=p", "libvideo.so=v"}
        << QVariant("chat||video|")
        << QStringList{"libpelidor.so=p"} << QStringList{};
    QTest::newRow("name in another letter case")
        << QStringList{} << QStringList{"libpelidor.so=p"} << QVariant("Pelidor|")
        << QStringList{} << QStringList{};
    QTest::newRow("name leading out of the folder removes nothing")
        << QStringList{} << QStringList{"libchat.so=a"} << QVariant("../plugins/libchat|/chat|")
        << QStringList{"libchat.so=a"} << QStringList{};
    QTest::newRow("empty setting")
        << QStringList{} << QStringList{"libchat.so=a"} << QVariant("")
        << QStringList{"libchat.so=a"} << QStringList{};
    QTest::newRow("unset setting")
        << QStringList{} << QStringList{"libchat.so=a"} << unset
        << QStringList{"libchat.so=a"} << QStringList{};
    QTest::newRow("update installed before a removal of the same plug-in")
        << QStringList{"libchat.so=v2"} << QStringList{"libchat.so=v1"} << QVariant("chat|")
        << QStringList{} << QStringList{};
}

void TestVPluginManager::startupFolders()
{
    QFETCH(QStringList, waiting);
    QFETCH(QStringList, installed);
    QFETCH(QVariant, toRemove);
    QFETCH(QStringList, expectedInstalled);
    QFETCH(QStringList, expectedWaiting);

    // What a link in the update folder would point at.
    QDir().mkpath(m_data);
    const QString outside = m_data + QLatin1String("/secret");
    writeFile(outside, "secret");
    fill(updateFolder(), waiting, outside);
    fill(pluginsFolder(), installed, outside);
    if (toRemove.isValid())
        PSettings::SetValue(QStringLiteral("pluginstoremove"), toRemove);

    VPluginManager manager;
    manager.loadPlugins();

    QCOMPARE(contents(pluginsFolder()), expectedInstalled);
    QCOMPARE(contents(updateFolder()), expectedWaiting);
    // Cleared every time, so a removal never repeats at the next start.
    QCOMPARE(PSettings::GetValue(QStringLiteral("pluginstoremove")), QVariant(QString()));
    QVERIFY(manager.plugins().isEmpty());
}

void TestVPluginManager::waitingUpdates_data()
{
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("waitingAs");
    QTest::addColumn<QString>("refusal");

    const QString test = QStringLiteral("libtestplugin.so");
    QTest::newRow("the plug-in itself") << QStringLiteral(TESTPLUGIN_FILE) << test << QString();
    QTest::newRow("another plug-in of ours")
        << QStringLiteral(NOTES_PLUGIN_FILE) << test << QStringLiteral("it is the plug-in \"Notes\", not \"testplugin\"");
    QTest::newRow("another plug-in of ours that declares its name")
        << QStringLiteral(PELIDOR_FILE) << test << QStringLiteral("it is the plug-in \"pelidor\", not \"testplugin\"");
    QTest::newRow("plug-in of another interface")
        << QStringLiteral(FOREIGNPLUGIN_FILE) << test << QStringLiteral("it does not implement " IVPlugin_iid);
    QTest::newRow("library that is not a plug-in")
        << QStringLiteral(NOTAPLUGIN_FILE) << test << QStringLiteral("it is not a plug-in");
    QTest::newRow("page") << QStringLiteral("<html><script>x()</script></html>") << test
                          << QStringLiteral("it is not a plug-in");
    QTest::newRow("zeros") << QString(4096, QChar(0)) << test << QStringLiteral("it is not a plug-in");
    QTest::newRow("our plug-in under a name that is no plug-in's")
        << QStringLiteral(TESTPLUGIN_FILE) << QStringLiteral("adx.html") << QStringLiteral("its file name names no plug-in");
}

// The working plug-in is replaced only by itself; anything else waiting is
// removed, with the reason kept for the plug-in dialog.
void TestVPluginManager::waitingUpdates()
{
    QFETCH(QString, waiting);
    QFETCH(QString, waitingAs);
    QFETCH(QString, refusal);

    QDir().mkpath(pluginsFolder());
    QDir().mkpath(updateFolder());
    const QString working = pluginsFolder() + QLatin1String("/libtestplugin.so");
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), working));
    {
        // Told apart from the same library waiting.
        QFile marked(working);
        QVERIFY(marked.open(QIODevice::Append));
        marked.write("working copy");
    }
    const QString waitingFile = updateFolder() + QLatin1Char('/') + waitingAs;
    if (waiting.startsWith(QLatin1Char('/')))
        QVERIFY(QFile::copy(waiting, waitingFile));
    else
        writeFile(waitingFile, waiting.toUtf8());
    const QByteArray waitingBytes = [&] {
        QFile file(waitingFile);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();

    VPluginManager manager;
    manager.loadPlugins();

    QCOMPARE(QDir(pluginsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("libtestplugin.so")});
    QCOMPARE(QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(manager.plugins().size(), 1);
    QCOMPARE(manager.plugins().first().name, QStringLiteral("testplugin"));
    QFile installed(working);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    QCOMPARE(installed.readAll() == waitingBytes, refusal.isEmpty());

    const QString key = waitingAs == QLatin1String("adx.html") ? waitingAs : QStringLiteral("testplugin");
    QVERIFY2(manager.updateRefusal(key).startsWith(refusal), qPrintable(manager.updateRefusal(key)));
    QCOMPARE(manager.updateRefusal(key).isEmpty(), refusal.isEmpty());
    // Refused by its metadata alone, it was never loaded.
    if (waiting == QLatin1String(PELIDOR_FILE)) {
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains(updateFolder().toUtf8()));
    }
}

void TestVPluginManager::findPluginFile_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letter case ignored") << QStringList{"libpelidor.so="} << "Pelidor" << "libpelidor.so";
    QTest::newRow("exact among longer names")
        << QStringList{"libchatplus.so=", "libchat.so=", "libvideochat.so="} << "chat" << "libchat.so";
    QTest::newRow("only longer names") << QStringList{"libchatplus.so=", "libvideochat.so="} << "chat" << "";
    QTest::newRow("part of the name") << QStringList{"libchat.so="} << "hat" << "";
    QTest::newRow("empty name") << QStringList{"libchat.so="} << "" << "";
    QTest::newRow("other file forms") << QStringList{"chat.so=", "libchat.so.bak=", "libchat="} << "chat" << "";
    QTest::newRow("exact spelling first")
        << QStringList{"libchat.so=", "libChat.so="} << "Chat" << "libChat.so";
    QTest::newRow("installer names are never plug-ins")
        << QStringList{"libsetuphelper.so="} << "setuphelper" << "";
}

void TestVPluginManager::findPluginFile()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    fill(pluginsFolder(), installed, QString());
    const QString found = VPluginManager().findPluginFile(name);
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(pluginsFolder()).absoluteFilePath(expected));
}

void TestVPluginManager::onlyOurPluginLoadsBesideOtherLibraries()
{
    installBuiltPlugins();
    writeFile(pluginsFolder() + QLatin1String("/readme.txt"), "not a library");
    // Sorted before and after ours, so a skipped file must not stop the walk.
    QVERIFY(QFile::copy(QStringLiteral(FOREIGNPLUGIN_FILE), pluginsFolder() + QLatin1String("/libzforeign.so")));

    for (const char* skipped : {"libforeignplugin.so", "libnotaplugin.so", "readme.txt", "libzforeign.so"}) {
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("VPluginManager: skipped .*/")
                                                + QRegularExpression::escape(QLatin1String(skipped))));
    }

    int hostObject = 0;
    IVHost* host = reinterpret_cast<IVHost*>(&hostObject);
    VPluginManager manager;
    manager.setHost(host);
    manager.loadPlugins();

    const QList<LoadedPlugin> plugins = manager.plugins();
    QCOMPARE(plugins.size(), 1);
    const LoadedPlugin& loaded = plugins.first();
    QCOMPARE(loaded.name, QStringLiteral("testplugin"));
    QCOMPARE(loaded.path, QDir(pluginsFolder()).absoluteFilePath(QStringLiteral("libtestplugin.so")));
    QCOMPARE(loaded.icon.size(), QSize(16, 16));
    IVPlugin* plugin = qobject_cast<IVPlugin*>(loaded.object);
    QVERIFY(plugin);
    QCOMPARE(plugin->getPluginName(), loaded.name);
    QCOMPARE(manager.pluginObjects(), QList<QObject*>{loaded.object});

    QVERIFY(manager.isPluginLoaded(QStringLiteral("testplugin")));
    QVERIFY(!manager.isPluginLoaded(QStringLiteral("TestPlugin")));
    QVERIFY(!manager.isPluginLoaded(QStringLiteral("test")));
    // A Qt plug-in of another interface is not left loaded behind the list.
    QVERIFY(QPluginLoader(loaded.path).isLoaded());
    QVERIFY(!QPluginLoader(pluginsFolder() + QLatin1String("/libforeignplugin.so")).isLoaded());
    QVERIFY(!QPluginLoader(pluginsFolder() + QLatin1String("/libzforeign.so")).isLoaded());

    const QList<QJsonObject> hostCalls = TestPluginLog::calls(m_log, QStringLiteral("setHostInterface"));
    QCOMPARE(hostCalls.size(), 1);
    QCOMPARE(hostCalls.first().value(QStringLiteral("host")).toString(),
             QString::number(reinterpret_cast<quintptr>(host)));
    QCOMPARE(TestPluginLog::read(m_log).size(), 1);

    manager.clear();
    QVERIFY(manager.plugins().isEmpty());
    QVERIFY(!manager.isPluginLoaded(QStringLiteral("testplugin")));
    // The object outlives the list: the library stays loaded.
    QCOMPARE(plugin->getPluginName(), QStringLiteral("testplugin"));
}

void TestVPluginManager::loadingAgainKeepsOneEntryAndOneHostCall()
{
    installBuiltPlugins();
    VPluginManager manager;
    manager.loadPlugins();
    manager.loadPlugins();
    QCOMPARE(manager.plugins().size(), 1);
    QCOMPARE(TestPluginLog::calls(m_log, QStringLiteral("setHostInterface")).size(), 1);
}

void TestVPluginManager::hubBroadcastsReachLoadedPlugins()
{
    installBuiltPlugins();
    MainClass* hub = MainClass::instance();
    hub->pluginManager()->loadPlugins();
    QCOMPARE(hub->pluginManager()->plugins().size(), 1);

    hub->dispatcher()->userStatusChanged(2);
    hub->dispatcher()->newContactAdded(QStringLiteral("anna"));
    // Only emits its Qt signal; plug-ins never see it.
    hub->dispatcher()->logout();

    const QList<QJsonObject> events = TestPluginLog::calls(m_log, QStringLiteral("signalReceived"));
    QCOMPARE(events.size(), 2);
    QCOMPARE(events.at(0).value(QStringLiteral("event")).toString(), QStringLiteral("signalUserStatusChanged"));
    QCOMPARE(events.at(0).value(QStringLiteral("parameters")).toObject().toVariantMap(),
             (QVariantMap{{QStringLiteral("status"), 2}}));
    QCOMPARE(events.at(1).value(QStringLiteral("event")).toString(), QStringLiteral("signalNewContactAdded"));
    QCOMPARE(events.at(1).value(QStringLiteral("parameters")).toObject().toVariantMap(),
             (QVariantMap{{QStringLiteral("username"), QStringLiteral("anna")}}));

    // After quit has cleared the list nothing reaches the plug-in any more.
    hub->pluginManager()->clear();
    hub->dispatcher()->userStatusChanged(3);
    QCOMPARE(TestPluginLog::calls(m_log, QStringLiteral("signalReceived")).size(), 2);
    hub->shutdown();
}

void TestVPluginManager::inProcessPluginIsTakenAsALoadedOne()
{
    installBuiltPlugins();
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("VPluginManager: skipped .*foreignplugin")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("VPluginManager: skipped .*notaplugin")));
    MainClass* hub = MainClass::instance();
    InProcessPlugin plugin;
    QObject notAPlugin;
    QVERIFY(hub->pluginManager()->addPlugin(&plugin));
    QVERIFY(!hub->pluginManager()->addPlugin(&plugin));
    QVERIFY(!hub->pluginManager()->addPlugin(&notAPlugin));
    QVERIFY(!hub->pluginManager()->addPlugin(nullptr));
    // Files load beside it, after it.
    hub->pluginManager()->loadPlugins();

    const QList<LoadedPlugin> plugins = hub->pluginManager()->plugins();
    QCOMPARE(plugins.size(), 2);
    QCOMPARE(plugins.first().object, &plugin);
    QCOMPARE(plugins.first().name, QStringLiteral("inprocess"));
    QCOMPARE(plugins.first().icon.size(), QSize(4, 4));
    QVERIFY(plugins.first().path.isEmpty());
    QCOMPARE(plugins.last().name, QStringLiteral("testplugin"));
    QVERIFY(hub->pluginManager()->isPluginLoaded(QStringLiteral("inprocess")));
    QCOMPARE(plugin.hosts, QList<IVHost*>{hub});

    // Broadcasts reach it directly, on the raising thread.
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    QMetaObject::invokeMethod(&onWorker, [hub] { hub->dispatcher()->contactEdited(QStringLiteral("anna")); },
                              Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    QCOMPARE(plugin.events.size(), 1);
    QCOMPARE(plugin.events.first().first, QStringLiteral("signalContactEdited"));
    QCOMPARE(plugin.events.first().second, &worker);
    QCOMPARE(TestPluginLog::calls(m_log, QStringLiteral("signalReceived")).size(), 1);

    hub->pluginManager()->clear();
    hub->shutdown();
}

Q_DECLARE_METATYPE(PluginState)

void TestVPluginManager::lifeCycle_data()
{
    QTest::addColumn<QString>("built");     // the file to install; empty: a text file
    QTest::addColumn<QStringList>("steps"); // find, load, init, stop
    QTest::addColumn<PluginState>("state");
    QTest::addColumn<QString>("refusal"); // a pattern the reason matches; empty: no reason
    QTest::addColumn<QStringList>("calls"); // what the plug-in heard, in order

    const QString ours = QStringLiteral(TESTPLUGIN_FILE);
    const QString notOurs = QStringLiteral(NOTAPLUGIN_FILE);
    const QStringList loaded{"find", "load"};
    QTest::newRow("found") << ours << QStringList{"find"} << PluginState::Found << "" << QStringList{};
    QTest::newRow("found, then loaded") << ours << loaded << PluginState::Loaded << "" << QStringList{"setHostInterface"};
    QTest::newRow("loaded, then initialised")
        << ours << (loaded + QStringList{"init"}) << PluginState::Initialised << ""
        << QStringList{"setHostInterface", "initPlugin"};
    QTest::newRow("initialised, then stopped")
        << ours << (loaded + QStringList{"init", "stop"}) << PluginState::Stopped << ""
        << QStringList{"setHostInterface", "initPlugin", "closePlugin"};
    QTest::newRow("stopped, then initialised at the next login")
        << ours << (loaded + QStringList{"init", "stop", "init"}) << PluginState::Initialised << ""
        << QStringList{"setHostInterface", "initPlugin", "closePlugin", "initPlugin"};
    QTest::newRow("loaded, found again: stays loaded")
        << ours << (loaded + QStringList{"find", "load"}) << PluginState::Loaded << "" << QStringList{"setHostInterface"};
    QTest::newRow("refused: not a library") << "" << loaded << PluginState::Refused << "\\S" << QStringList{};
    QTest::newRow("refused: a library that is no Qt plug-in")
        << notOurs << loaded << PluginState::Refused << "\\S" << QStringList{};
    QTest::newRow("refused: a Qt plug-in of another interface")
        << QStringLiteral(FOREIGNPLUGIN_FILE) << loaded << PluginState::Refused
        << "does not implement com\\.ombrix\\.Ombrix\\.IVPlugin/1\\.0" << QStringList{};
    QTest::newRow("refused: never initialised or stopped")
        << notOurs << (loaded + QStringList{"init", "stop"}) << PluginState::Refused << "\\S" << QStringList{};
    QTest::newRow("refused, then found again") << notOurs << (loaded + QStringList{"find"}) << PluginState::Found << ""
                                               << QStringList{};
}

void TestVPluginManager::lifeCycle()
{
    QFETCH(QString, built);
    QFETCH(QStringList, steps);
    QFETCH(PluginState, state);
    QFETCH(QString, refusal);
    QFETCH(QStringList, calls);

    QDir().mkpath(pluginsFolder());
    const QString path = pluginsFolder() + (built.isEmpty() ? QStringLiteral("/libtext.so") : QLatin1Char('/') + QFileInfo(built).fileName());
    if (built.isEmpty())
        writeFile(path, "not a library");
    else
        QVERIFY(QFile::copy(built, path));

    VPluginManager manager;
    for (const QString& step : qAsConst(steps)) {
        if (step == QLatin1String("find"))
            manager.findPlugins();
        else if (step == QLatin1String("load"))
            manager.loadFoundPlugins();
        else if (step == QLatin1String("init"))
            manager.initialisePlugins();
        else if (step == QLatin1String("stop"))
            manager.stopPlugins();
    }

    const QList<LoadedPlugin> found = manager.foundPlugins();
    QCOMPARE(found.size(), 1);
    const LoadedPlugin& entry = found.first();
    QCOMPARE(entry.path, QFileInfo(path).absoluteFilePath());
    QCOMPARE(entry.state, state);
    if (refusal.isEmpty())
        QVERIFY2(entry.refusal.isEmpty(), qPrintable(entry.refusal));
    else
        QVERIFY2(entry.refusal.contains(QRegularExpression(refusal)), qPrintable(entry.refusal));
    // Only a usable plug-in is offered to callers.
    QCOMPARE(entry.object != nullptr, entry.isUsable());
    QCOMPARE(manager.plugins().size(), entry.isUsable() ? 1 : 0);
    QCOMPARE(manager.isPluginLoaded(QStringLiteral("testplugin")), entry.isUsable());
    QStringList heard;
    for (const QJsonObject& line : TestPluginLog::read(m_log))
        heard << line.value(QStringLiteral("call")).toString();
    QCOMPARE(heard, calls);
}

QTEST_MAIN(TestVPluginManager)
#include "tst_vpluginmanager.moc"

/*
 * Tests load the test plug-in from a copy of its shared library through VPluginManager, as the
 * program does, and check what each feature switched on by the control file adds to its answers
 * and what it writes to its log. Each test runs in its own numbered directory under one temporary
 * home, with its own log, control file and data and config homes, all set up by init. load appends
 * an "enable" line, points the control variable at the file and builds a new manager, so the
 * plug-in reads the control file again when the host is set. offered turns the plug-in's answers
 * into feature names for comparison, and TestPluginLog::calls reads back what the plug-in
 * recorded.
 */
#include "ivplugin.h"
#include "testmessages.h"
#include "testpluginlog.h"
#include "vpluginmanager.h"

#include <QAction>
#include <QDockWidget>
#include <QJsonArray>
#include <QLabel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <memory>

using namespace TestPluginLog;

// The test plug-in loaded from disk as the program loads it, with the
// features its control file switches on.
class TestTestPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { failOnQmlLoadErrors(); }
    void init();
    void offeredPieces_data();
    void offeredPieces();
    void pageRecords();
    void actionsAreLogged();
    void widgetsDeletedByTheirTakerAreMadeAgain();
    void settingsPage();
    void schemeAnswersFromItsFile();
    void qmlPagesAndExtension();

private:
    // Loads the plug-in through a new manager, so it reads the control file
    // again, after writing one "enable" line unless control is empty; host
    // may be a stand-in pointer that is never called.
    IVPlugin* load(const QJsonObject& control, IVHost* host = nullptr);
    IVPlugin* load(const QStringList& features) { return load(enable(features)); }
    // Builds the request load writes; enable({"menu", "dock"}) gives {"enable": ["menu", "dock"]}.
    static QJsonObject enable(const QStringList& features)
    {
        return {{QStringLiteral("enable"), QJsonArray::fromStringList(features)}};
    }
    // Names features in the order of the Feature list, so comparing with an expected list also
    // catches a feature that is on but was not asked for.
    QStringList offered(IVPlugin* plugin);

    // Holds every round; a fresh subdirectory per test keeps logs and control files of earlier
    // tests from mixing in.
    QTemporaryDir m_home;
    // init increments it before use, so the first test works in directory "1".
    int m_round = 0;
    QString m_log;
    QString m_control;
    // Owns the latest manager; load replaces it, so each load goes through a new manager.
    std::unique_ptr<VPluginManager> m_manager;
};

void TestTestPlugin::init()
{
    QVERIFY(m_home.isValid());
    const QString round = m_home.filePath(QString::number(++m_round));
    m_log = round + QLatin1String("/testplugin.log");
    m_control = round + QLatin1String("/testplugin.control");
    // The plug-in directory beneath the data home set on the next lines.
    const QString plugins = round + QLatin1String("/data/dovrecan/plugins");
    QVERIFY(QDir().mkpath(plugins));
    // QFile::copy fails when the target exists; the fresh round directory keeps that from
    // happening.
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), plugins + QLatin1String("/libtestplugin.so")));
    // Data and config homes point into the round, so whatever the program reads or writes under
    // them stays within it.
    qputenv("XDG_DATA_HOME", (round + QLatin1String("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (round + QLatin1String("/config")).toUtf8());
    qputenv(environmentVariable(), m_log.toUtf8());
    // Cleared so a load with an empty control sees no control file and every feature off; load
    // sets it only when it writes a line.
    qunsetenv(controlVariable());
}

IVPlugin* TestTestPlugin::load(const QJsonObject& control, IVHost* host)
{
    // With an empty control the variable stays as it is, so tests unset it first when they want no
    // control file at all.
    if (!control.isEmpty()) {
        // The file is appended to, so a second load in the same test also sees the lines of the
        // first.
        if (!appendControl(m_control, control))
            return nullptr;
        // Set before the manager is made, since the plug-in reads the variable when the host is
        // set.
        qputenv(controlVariable(), m_control.toUtf8());
    }
    m_manager.reset(new VPluginManager);
    m_manager->setHost(host);
    m_manager->loadPlugins();
    const QList<QObject*> objects = m_manager->pluginObjects();
    // Anything but exactly one loaded object gives nullptr, which the tests' QVERIFY(plugin) turns
    // into a failure.
    return objects.size() == 1 ? qobject_cast<IVPlugin*>(objects.first()) : nullptr;
}

QStringList TestTestPlugin::offered(IVPlugin* plugin)
{
    QStringList pieces;
    // "pages" needs both lists filled and QmlPage reporting QmlPageDirtyCount (2); any partial
    // sign yields "some pages", a name no row expects, so a half-working feature fails the
    // comparison.
    if (!plugin->getOperationsWidgets().isEmpty() && !plugin->getUserOperationsWidgets().isEmpty()
        && plugin->getDirtyDocumentsCount(QLatin1String(QmlPage)) == QmlPageDirtyCount)
        pieces << Feature::pages();
    else if (!plugin->getOperationsWidgets().isEmpty() || !plugin->getUserOperationsWidgets().isEmpty()
             || plugin->getDirtyDocumentsCount(QLatin1String(QmlPage)) != 0)
        pieces << QStringLiteral("some pages");
    if (!plugin->getPluginMenu().isEmpty())
        pieces << Feature::menu();
    if (!plugin->getDockWindows().isEmpty())
        pieces << Feature::dock();
    if (!plugin->getStatusBarWidget().isEmpty())
        pieces << Feature::statusBar();
    // A null settings widget means the feature is off.
    if (plugin->getSettingsWidget())
        pieces << Feature::settings();
    if (!plugin->getContactsContextMenu().isEmpty())
        pieces << Feature::contactsMenu();
    // The scheme shows only through the prefix claim, as it adds no widget or list.
    if (plugin->checkQmlResourcePrefix(QLatin1String(SchemeName)))
        pieces << Feature::scheme();
    if (!plugin->getQmlExtensions().isEmpty())
        pieces << Feature::qml();
    return pieces;
}

void TestTestPlugin::offeredPieces_data()
{
    QTest::addColumn<QJsonObject>("control");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    // An empty object makes load write nothing, and the variable stays unset from init.
    QTest::newRow("no control file: the plug-in as it always was") << QJsonObject() << none;
    // This line is written and read but names no feature, so nothing is switched on.
    QTest::newRow("control file without switches")
        << QJsonObject{{QStringLiteral("schemefile"), QStringLiteral("/x")}} << none;
    const QStringList all{Feature::pages(), Feature::menu(), Feature::dock(), Feature::statusBar(),
                          Feature::settings(), Feature::contactsMenu(), Feature::scheme(), Feature::qml()};
    // One row per feature, named by it, expecting that feature alone.
    for (const QString& feature : all)
        QTest::newRow(qPrintable(feature)) << enable({feature}) << QStringList{feature};
    // Names match exactly: "Menu" differs from "menu" only by case, "docks" from "dock" by a
    // letter, and the empty name matches nothing.
    QTest::newRow("unknown names switch nothing") << enable({"Menu", "docks", ""}) << none;
    QTest::newRow("all") << enable(all) << all;
}

void TestTestPlugin::offeredPieces()
{
    QFETCH(QJsonObject, control);
    QFETCH(QStringList, expected);

    IVPlugin* plugin = load(control);
    QVERIFY(plugin);
    QCOMPARE(offered(plugin), expected);
    // The object stays one per process: loading it again with other switches
    // leaves none of this row's behind.
    qunsetenv(controlVariable());
    // The reloaded object must answer with every feature off, whatever the row switched on.
    QVERIFY(offered(load(QJsonObject())).isEmpty());
}

void TestTestPlugin::pageRecords()
{
    // A braced list of names goes through the QStringList overload and so through enable.
    IVPlugin* plugin = load({Feature::pages()});
    QVERIFY(plugin);

    const QList<VPluginUIPlug> operations = plugin->getOperationsWidgets();
    QCOMPARE(operations.size(), 2);
    const VPluginUIPlug& qml = operations.at(0);
    QCOMPARE(qml.name, QLatin1String(QmlPage));
    QVERIFY(qml.isQml);
    // A QML page carries a source instead of a widget.
    QVERIFY(!qml.pageWidget);
    QCOMPARE(qml.group, QStringLiteral("GENERAL"));
    QCOMPARE(qml.positionOnInterface, 4);
    QVERIFY(qml.showInPluginsList);
    QVERIFY(qml.showInMainPane);
    QVERIFY(qml.leftPaneQmlSource.isEmpty());

    const VPluginUIPlug& widget = operations.at(1);
    QCOMPARE(widget.name, QLatin1String(WidgetPage));
    QVERIFY(!widget.isQml);
    QVERIFY(widget.pageWidget);
    QCOMPARE(widget.pageWidget->objectName(), widget.name);
    QVERIFY(widget.isDefault);
    QVERIFY(!widget.childTitle.isEmpty());
    QVERIFY(!widget.childIcon.isNull());
    QCOMPARE(widget.group, QStringLiteral("COMMUNITY"));
    QCOMPARE(widget.positionOnInterface, 33);
    QVERIFY(widget.showInPluginsList);
    QVERIFY(!widget.showInMainPane);
    // The host keeps a widget page by name: every call hands the same one.
    QCOMPARE(plugin->getOperationsWidgets().at(1).pageWidget, widget.pageWidget);

    const QList<VPluginUIPlug> userOperations = plugin->getUserOperationsWidgets();
    QCOMPARE(userOperations.size(), 2);
    QCOMPARE(userOperations.at(0).name, QLatin1String(UserWidgetPage));
    QVERIFY(userOperations.at(0).pageWidget);
    QVERIFY(!userOperations.at(0).childTitle.isEmpty());
    QCOMPARE(userOperations.at(1).name, QLatin1String(UserQmlPage));
    QVERIFY(userOperations.at(1).isQml);
    QVERIFY(!userOperations.at(1).pageWidget);

    QStringList sources;
    for (const VPluginUIPlug& page : operations + userOperations) {
        QVERIFY2(!page.title.isEmpty() && !page.description.isEmpty() && !page.frameTitle.isEmpty(),
                 qPrintable(page.name));
        QCOMPARE(page.icon.size(), QSize(24, 24));
        QCOMPARE(page.plugin, plugin);
        sources << page.qmlSource << page.infoPanelQmlSource << page.leftPaneQmlSource;
    }
    // Unset sources are dropped; four remain across the four pages.
    sources.removeAll(QString());
    QCOMPARE(sources.size(), 4);
    for (const QString& source : sources)
        QVERIFY2(QFile::exists(QUrl(source).toString().mid(3)), qPrintable(source));

    QCOMPARE(plugin->getDirtyDocumentsCount(QLatin1String(QmlPage)), QmlPageDirtyCount);
    // Pages other than QmlPage report no dirty documents.
    QCOMPARE(plugin->getDirtyDocumentsCount(QLatin1String(WidgetPage)), 0);
}

void TestTestPlugin::actionsAreLogged()
{
    IVPlugin* plugin = load({Feature::menu(), Feature::contactsMenu()});
    QVERIFY(plugin);
    const QList<QAction*> menu = plugin->getPluginMenu();
    const QList<QAction*> contacts = plugin->getContactsContextMenu();
    QCOMPARE(menu.size(), 1);
    QCOMPARE(contacts.size(), 1);
    QCOMPARE(menu.first()->text(), QLatin1String(MenuActionText));
    QCOMPARE(contacts.first()->text(), QLatin1String(ContactActionText));
    // A second call hands back the same action pointers.
    QCOMPARE(plugin->getPluginMenu(), menu);

    menu.first()->trigger();
    contacts.first()->trigger();
    // Each trigger writes its own log line, so two triggers give two entries.
    contacts.first()->trigger();
    QCOMPARE(calls(m_log, QStringLiteral("menuTriggered")).size(), 1);
    QCOMPARE(calls(m_log, QStringLiteral("contactActionTriggered")).size(), 2);
    // The entry records the action's text under "text".
    QCOMPARE(calls(m_log, QStringLiteral("menuTriggered")).first().value(QStringLiteral("text")).toString(),
             QLatin1String(MenuActionText));
}

void TestTestPlugin::widgetsDeletedByTheirTakerAreMadeAgain()
{
    IVPlugin* plugin = load({Feature::dock(), Feature::statusBar(), Feature::menu()});
    QVERIFY(plugin);

    const QMap<QDockWidget*, Qt::DockWidgetArea> docks = plugin->getDockWindows();
    QCOMPARE(docks.size(), 1);
    // A QPointer lets the test see the dock being deleted by its new owner.
    QPointer<QDockWidget> dock = docks.firstKey();
    QCOMPARE(docks.first(), Qt::RightDockWidgetArea);
    QCOMPARE(dock->objectName(), QLatin1String(DockName));
    QCOMPARE(dock->windowTitle(), QLatin1String(DockTitle));
    QVERIFY(dock->widget());
    QVERIFY(!dock->windowIcon().isNull());

    const QList<QWidget*> status = plugin->getStatusBarWidget();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.first()->objectName(), QLatin1String(StatusName));
    QCOMPARE(qobject_cast<QLabel*>(status.first())->text(), QLatin1String(StatusText));

    // A window that took them and went away deleted them with itself.
    {
        // Deleting the window at the end of the block deletes the dock and the label, now its
        // children; the menu action is deleted directly.
        QWidget window;
        dock->setParent(&window);
        status.first()->setParent(&window);
        delete plugin->getPluginMenu().first();
    }
    QVERIFY(!dock);
    // The plug-in's own pointer to the dock is null now, so it makes a new one.
    QDockWidget* again = plugin->getDockWindows().firstKey();
    QVERIFY(again);
    QCOMPARE(again->objectName(), QLatin1String(DockName));
    QCOMPARE(plugin->getStatusBarWidget().first()->objectName(), QLatin1String(StatusName));
    QCOMPARE(plugin->getPluginMenu().size(), 1);
    plugin->getPluginMenu().first()->trigger();
    // One entry only: the deleted action was never triggered, and the new one logs just as the
    // first would.
    QCOMPARE(calls(m_log, QStringLiteral("menuTriggered")).size(), 1);
}

void TestTestPlugin::settingsPage()
{
    IVPlugin* plugin = load({Feature::settings()});
    QVERIFY(plugin);
    QWidget* page = plugin->getSettingsWidget();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QLatin1String(SettingsName));
    // The settings page is made once and handed out again.
    QCOMPARE(plugin->getSettingsWidget(), page);
    plugin->initSettingsWidget();
    QCOMPARE(calls(m_log, QStringLiteral("initSettingsWidget")).size(), 1);

    // Switched off, preparing the page is not even logged.
    qunsetenv(controlVariable());
    plugin = load(QJsonObject());
    // With the feature off the call is not logged, so the count stays at one.
    plugin->initSettingsWidget();
    QCOMPARE(calls(m_log, QStringLiteral("initSettingsWidget")).size(), 1);
}

void TestTestPlugin::schemeAnswersFromItsFile()
{
    // A small red PNG gives bytes that can be compared exactly and also decoded back.
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString file = m_home.filePath(QString::number(m_round) + QLatin1String("/answer.png"));
    QVERIFY(picture.save(file));
    QFile read(file);
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QByteArray bytes = read.readAll();

    // The follower only runs with a host; this one is never called.
    int hostObject = 0;
    QJsonObject control = enable({Feature::scheme()});
    control.insert(QStringLiteral("schemefile"), file);
    // The cast only supplies a non-null host so the follower starts; the control line both enables
    // the scheme and names the file.
    IVPlugin* plugin = load(control, reinterpret_cast<IVHost*>(&hostObject));
    QVERIFY(plugin);
    const QString scheme = QLatin1String(SchemeName);
    QVERIFY(plugin->checkQmlResourcePrefix(scheme));
    // The prefix must match SchemeName exactly, case included.
    QVERIFY(!plugin->checkQmlResourcePrefix(QStringLiteral("TestPlugin")));
    QVERIFY(!plugin->checkQmlResourcePrefix(QStringLiteral("avatar")));
    QVERIFY(plugin->getQmlResource(QStringLiteral("avatar"), QStringLiteral("/x")).isEmpty());

    // The name is ignored: any name answers the whole file.
    QCOMPARE(plugin->getQmlResource(scheme, QStringLiteral("/any/name")), bytes);
    QCOMPARE(QImage::fromData(plugin->getQmlResource(scheme, QStringLiteral("/"))).pixelColor(3, 3), QColor(Qt::red));
    QList<QJsonObject> asked = calls(m_log, QStringLiteral("getQmlResource"));
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.first().value(QStringLiteral("prefix")).toString(), scheme);
    QCOMPARE(asked.first().value(QStringLiteral("name")).toString(), QStringLiteral("/any/name"));
    QCOMPARE(asked.first().value(QStringLiteral("size")).toInt(), bytes.size());

    // Told to answer nothing, it still claims the scheme.
    QVERIFY(appendControl(m_control, {{QStringLiteral("schemefile"), QString()}}));
    // The follower acts on its own thread, so the test waits until the "schemeFileSet" entry shows
    // the line was taken.
    QTRY_COMPARE(calls(m_log, QStringLiteral("schemeFileSet")).size(), 1);
    QVERIFY(plugin->checkQmlResourcePrefix(scheme));
    QVERIFY(plugin->getQmlResource(scheme, QStringLiteral("/any/name")).isEmpty());
    // An empty answer is still logged, with size 0.
    QCOMPARE(calls(m_log, QStringLiteral("getQmlResource")).last().value(QStringLiteral("size")).toInt(), 0);

    // A file that cannot be read answers nothing too.
    QVERIFY(appendControl(m_control, {{QStringLiteral("schemefile"), file + QLatin1String(".gone")}}));
    // The second "schemeFileSet" entry shows the new path is in force before asking again.
    QTRY_COMPARE(calls(m_log, QStringLiteral("schemeFileSet")).size(), 2);
    QVERIFY(plugin->getQmlResource(scheme, QStringLiteral("/any/name")).isEmpty());
}

void TestTestPlugin::qmlPagesAndExtension()
{
    IVPlugin* plugin = load({Feature::pages(), Feature::qml()});
    QVERIFY(plugin);
    const QMap<QString, QObject*> extensions = plugin->getQmlExtensions();
    // Exactly one extension, under ExtensionKey, and the same map on a second call.
    QCOMPARE(extensions.keys(), QStringList{QLatin1String(ExtensionKey)});
    QCOMPARE(plugin->getQmlExtensions(), extensions);

    QQmlEngine engine;
    // Exposing the object under its key lets the page sources and the component below refer to
    // testPluginObject.
    engine.rootContext()->setContextProperty(QLatin1String(ExtensionKey), extensions.first());
    QStringList sources;
    for (const VPluginUIPlug& page : plugin->getOperationsWidgets() + plugin->getUserOperationsWidgets())
        sources << page.qmlSource << page.infoPanelQmlSource << page.leftPaneQmlSource;
    sources.removeAll(QString());
    for (const QString& source : sources) {
        // Every page source must build without errors and give its root an object name.
        QQmlComponent component(&engine, QUrl(source));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(!root->objectName().isEmpty());
    }

    QQmlComponent caller(&engine);
    // Reading greeting and calling note on completion exercise both the constant property and the
    // invokable method.
    caller.setData("import QtQuick 2.0\n"
                   "Item { property string greeting: testPluginObject.greeting\n"
                   "       Component.onCompleted: testPluginObject.note(\"from a page\") }",
                   QUrl());
    std::unique_ptr<QObject> item(caller.create());
    QVERIFY2(item, qPrintable(caller.errorString()));
    QCOMPARE(item->property("greeting").toString(), QLatin1String(ExtensionGreeting));
    const QList<QJsonObject> notes = calls(m_log, QStringLiteral("qmlNote"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().value(QStringLiteral("text")).toString(), QStringLiteral("from a page"));
}

// QTEST_MAIN makes a QApplication when the widgets module is linked, which the plug-in needs
// before it makes widgets or actions.
QTEST_MAIN(TestTestPlugin)
#include "tst_testplugin.moc"

// The view host: which page each name shows, what the plug-ins are told
// before and after, and that the hub and usersOperations reach the pages it
// loads. Plug-in pages come from an in-process plug-in's records, as the
// main window hands them to the plug-in list.

#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "commonresources.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "qmlmodules.h"
#include "testmessages.h"
#include "uicontainerview.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QQuickItem>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace ClientPages;

namespace {

// These are record names passed to showWidget and switchUserView; "acceptuser" is used as a
// literal because the host maps it to a built-in page.
const char QmlPage[] = "qmlpage";
const char QmlPageWithoutPanel[] = "qmlnopanel";
const char UserQmlPage[] = "userqmlpage";
const char WidgetPage[] = "widgetpage";
const char PageWithoutWidget[] = "nowidget";

// The parameters handed to switchUserView; each broadcast must carry them with "widgetname" added.
typedef QMap<QString, QVariant> Parameters;

} // namespace

// Each test gets a fresh host shown at 600×400. Records are added to the hub's shared plug-in list
// only by the tests that call addRecords.
class TestUiContainerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void acceptUserWithoutPlugins();
    void acceptUserNeverAsksThePluginLists();
    void qmlPageLoadsOnEverySwitch_data();
    void qmlPageLoadsOnEverySwitch();
    void widgetPageJoinsTheStackOnce();
    void emptyInfoPanelSourceKeepsThePanel();
    void pageThatCannotBeShown_data();
    void pageThatCannotBeShown();
    void emptyNameDoesNothing();
    void relaysReachTheLoadedPages();
    void screenshot();

private:
    QUrl writePage(const QString& name, const QByteArray& qml);
    void addRecords(bool withAcceptUser = false);
    // The broadcasts since the last call: each a "mainViewChanging" and a
    // "mainViewChanged" with params and "widgetname", on this thread.
    void verifyBroadcasts(int switches, const QString& name, Parameters params);
    QString pageName() const;
    QString infoPanelName() const;

    // The catcher is created in init and drained in cleanup, so any warning raised during a test
    // fails that test.
    std::unique_ptr<WarningCatcher> m_warnings;
    std::unique_ptr<uiContainerView> m_host;
    // Registered with the plug-in manager once, in initTestCase. Every record points at it, and it
    // collects the broadcasts that takeBroadcasts drains.
    PagePlugin m_plugin;
    // The temporary directory holds the QML files written in initTestCase and lives as long as the
    // test object.
    QTemporaryDir m_dir;
    QUrl m_qmlPage;
    QUrl m_infoPanelPage;
    QUrl m_userPage;
    // The pointer is a QPointer so that cleanup can delete the label if it still exists and does
    // nothing if it is already gone.
    QPointer<QLabel> m_widgetPage;
};

void TestUiContainerView::initTestCase()
{
    // QML load errors are made fatal and the modules are registered before any page is loaded; the
    // plug-in is added before records that point at it exist.
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
    QVERIFY(MainClass::instance()->pluginManager()->addPlugin(&m_plugin));
    // Each page's root has an object name for pageName and infoPanelName to read. The page's
    // setMark takes one value and the panel's takes two, which relaysReachTheLoadedPages checks.
    m_qmlPage = writePage(QStringLiteral("Page.qml"),
                          "import QtQuick 2.15\n"
                          "Rectangle { objectName: \"pluginPage\"; color: \"#e3edf8\"; property var mark\n"
                          "  function setMark(value) { mark = value }\n"
                          "  Text { anchors.centerIn: parent; text: \"A plug-in page\" } }\n");
    m_infoPanelPage = writePage(QStringLiteral("InfoPanel.qml"),
                                "import QtQuick 2.15\n"
                                "Rectangle { objectName: \"pluginInfoPanel\"; color: \"#fdf3e3\"; property var mark\n"
                                "  function setMark(first, second) { mark = [first, second] } }\n");
    m_userPage = writePage(QStringLiteral("UserPage.qml"),
                           "import QtQuick 2.15\nItem { objectName: \"userPage\" }\n");
}

// Returns an empty QUrl if the file cannot be opened or is written short; otherwise returns its
// local file URL.
QUrl TestUiContainerView::writePage(const QString& name, const QByteArray& qml)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
        return QUrl();
    return QUrl::fromLocalFile(file.fileName());
}

void TestUiContainerView::addRecords(bool withAcceptUser)
{
    // Builds one record: QML records carry a page source, and every record carries an info panel
    // source, which may be empty, and a pointer to m_plugin.
    auto record = [this](const char* name, bool isQml, const QUrl& page, const QUrl& infoPanel) {
        VPluginUIPlug plug;
        plug.name = QLatin1String(name);
        plug.title = plug.name;
        plug.isQml = isQml;
        plug.qmlSource = page.toString();
        plug.infoPanelQmlSource = infoPanel.toString();
        plug.plugin = &m_plugin;
        return plug;
    };
    // Each call creates a new label, which only the widget page record carries. PageWithoutWidget
    // is a non-QML record with no widget, and qmlnopanel has an empty info panel source.
    m_widgetPage = new QLabel(QStringLiteral("A plug-in widget page"));
    VPluginUIPlug widgetPage = record(WidgetPage, false, QUrl(), m_infoPanelPage);
    widgetPage.pageWidget = m_widgetPage;
    QList<VPluginUIPlug> operations{record(QmlPage, true, m_qmlPage, m_infoPanelPage),
                                    record(QmlPageWithoutPanel, true, m_qmlPage, QUrl()), widgetPage,
                                    record(PageWithoutWidget, false, QUrl(), m_infoPanelPage)};
    if (withAcceptUser)
        operations.append(record("acceptuser", true, m_userPage, m_infoPanelPage));
    CPluginsList* list = MainClass::instance()->dataModels()->pluginsList();
    list->addOperationsWidgets(QString(), operations);
    // The user-operation record has no info panel source.
    list->addUserOperationsWidgets(QString(), {record(UserQmlPage, true, m_userPage, QUrl())});
}

void TestUiContainerView::init()
{
    m_warnings.reset(new WarningCatcher);
    m_host.reset(new uiContainerView);
    m_host->resize(600, 400);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // Drains any broadcasts from setting up the host, so verifyBroadcasts counts only the test's
    // own switches.
    m_plugin.takeBroadcasts();
}

void TestUiContainerView::cleanup()
{
    // The host goes first; if destroying it takes the label with it, the QPointer is null and the
    // delete below does nothing.
    m_host.reset();
    delete m_widgetPage.data();
    const QStringList warnings = m_warnings->take();
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestUiContainerView::verifyBroadcasts(int switches, const QString& name, Parameters params)
{
    // params is taken by value, so adding "widgetname" leaves the caller's map alone. For example,
    // 2 switches expect 4 broadcasts: changing, changed, changing, changed.
    params.insert(QStringLiteral("widgetname"), name);
    const QList<PagePlugin::Broadcast> broadcasts = m_plugin.takeBroadcasts();
    QCOMPARE(broadcasts.size(), 2 * switches);
    for (int i = 0; i < broadcasts.size(); ++i) {
        QCOMPARE(broadcasts.at(i).name, QLatin1String(i % 2 == 0 ? "mainViewChanging" : "mainViewChanged"));
        QCOMPARE(broadcasts.at(i).parameters, params);
        QCOMPARE(broadcasts.at(i).thread, QThread::currentThread());
    }
}

QString TestUiContainerView::pageName() const
{
    // Returns an empty string when no root is loaded, so tests can compare "no page" against
    // QString().
    QObject* root = m_host->pageView()->pageRootObject();
    return root ? root->objectName() : QString();
}

QString TestUiContainerView::infoPanelName() const
{
    QObject* root = m_host->infoPanel()->pageRootObject();
    return root ? root->objectName() : QString();
}

void TestUiContainerView::acceptUserWithoutPlugins()
{
    // This relies on no record having been added yet; QtTest runs the slots in declaration order,
    // and this one is the first test.
    QVERIFY(MainClass::instance()->dataModels()->pluginsList()->firstOperationName().isEmpty());
    const Parameters params{{QStringLiteral("user"), QStringLiteral("piotr")}};

    m_host->switchUserView(QStringLiteral("acceptuser"), params);
    QCOMPARE(m_host->stack()->currentWidget(), m_host->pageView());
    // "acceptuser" loads the built-in ContactRequestAccept.qml into the page view.
    QCOMPARE(m_host->pageView()->source(), QUrl(QStringLiteral("qrc:/ccqml/Resources/ContactRequestAccept.qml")));
    QVERIFY(m_host->pageView()->pageRootObject());
    // The hub's page root is the root that the page view loaded.
    QCOMPARE(MainClass::instance()->getPageRootObject(), m_host->pageView()->pageRootObject());
    QCOMPARE(m_host->currentView(), QStringLiteral("acceptuser"));
    verifyBroadcasts(1, QStringLiteral("acceptuser"), params);
}

void TestUiContainerView::acceptUserNeverAsksThePluginLists()
{
    // Even with a plug-in record named "acceptuser", the built-in page loads and the info panel
    // stays empty.
    addRecords(true);
    m_host->showWidget(QStringLiteral("acceptuser"));
    QCOMPARE(m_host->pageView()->source(), QUrl(QStringLiteral("qrc:/ccqml/Resources/ContactRequestAccept.qml")));
    QCOMPARE(infoPanelName(), QString());
    verifyBroadcasts(1, QStringLiteral("acceptuser"), Parameters());
}

void TestUiContainerView::qmlPageLoadsOnEverySwitch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("infoPanel");

    QTest::newRow("operation page") << QmlPage << "pluginPage" << "pluginInfoPanel";
    // The user-operation record has no info panel source, so no panel root is expected.
    QTest::newRow("user-operation page") << UserQmlPage << "userPage" << "";
}

void TestUiContainerView::qmlPageLoadsOnEverySwitch()
{
    QFETCH(QString, name);
    QFETCH(QString, page);
    QFETCH(QString, infoPanel);

    addRecords();
    // The map mixes a string and an int, and the same map must come back in all four broadcasts of
    // the two switches.
    const Parameters params{{QStringLiteral("page"), QStringLiteral("wall")}, {QStringLiteral("id"), 7}};
    m_host->switchUserView(name, params);
    QPointer<QObject> first = m_host->pageView()->pageRootObject();
    QCOMPARE(pageName(), page);
    QCOMPARE(infoPanelName(), infoPanel);
    QCOMPARE(m_host->stack()->currentWidget(), m_host->pageView());

    m_host->switchUserView(name, params);
    // Loaded again: a new root, the previous one deleted once the event loop runs.
    QVERIFY(m_host->pageView()->pageRootObject() != first);
    QTRY_VERIFY(!first);
    QCOMPARE(pageName(), page);
    QCOMPARE(MainClass::instance()->getPageRootObject(), m_host->pageView()->pageRootObject());
    // QML pages do not add widgets, so the stack holds only the page view.
    QCOMPARE(m_host->stack()->count(), 1);
    verifyBroadcasts(2, name, params);
}

void TestUiContainerView::widgetPageJoinsTheStackOnce()
{
    addRecords();
    m_host->showWidget(QLatin1String(WidgetPage));
    // The first showing adds the plug-in's widget to the stack, which then holds 2 widgets;
    // showing it again reuses it, so the count stays 2.
    QCOMPARE(m_host->stack()->count(), 2);
    QCOMPARE(m_host->stack()->currentWidget(), m_widgetPage.data());
    QCOMPARE(infoPanelName(), QStringLiteral("pluginInfoPanel"));

    m_host->showWidget(QLatin1String(QmlPage));
    QCOMPARE(m_host->stack()->currentWidget(), m_host->pageView());
    m_host->showWidget(QLatin1String(WidgetPage));
    QCOMPARE(m_host->stack()->count(), 2);
    QCOMPARE(m_host->stack()->currentWidget(), m_widgetPage.data());
    // Drains the broadcasts from the three showWidget calls so that only the switchUserView call
    // below is verified.
    m_plugin.takeBroadcasts();

    m_host->switchUserView(QLatin1String(WidgetPage), Parameters{{QStringLiteral("user"), QStringLiteral("anna")}});
    verifyBroadcasts(1, QLatin1String(WidgetPage), Parameters{{QStringLiteral("user"), QStringLiteral("anna")}});
}

void TestUiContainerView::emptyInfoPanelSourceKeepsThePanel()
{
    addRecords();
    m_host->showWidget(QLatin1String(QmlPage));
    QPointer<QObject> panel = m_host->infoPanel()->pageRootObject();
    QVERIFY(panel);

    // An empty info panel source leaves the previous panel object alive and current, while the
    // page itself still loads.
    m_host->showWidget(QLatin1String(QmlPageWithoutPanel));
    QCOMPARE(pageName(), QStringLiteral("pluginPage"));
    QVERIFY(panel);
    QCOMPARE(m_host->infoPanel()->pageRootObject(), panel.data());
}

void TestUiContainerView::pageThatCannotBeShown_data()
{
    QTest::addColumn<QString>("name");

    // For both names, currentView records the name, but nothing loads, the stack is unchanged, and
    // no broadcast goes out.
    QTest::newRow("unknown name") << "nosuchpage";
    QTest::newRow("widget page without a widget") << PageWithoutWidget;
}

void TestUiContainerView::pageThatCannotBeShown()
{
    QFETCH(QString, name);

    addRecords();
    m_host->showWidget(QLatin1String(QmlPage));
    QPointer<QObject> page = m_host->pageView()->pageRootObject();
    QPointer<QObject> panel = m_host->infoPanel()->pageRootObject();
    m_plugin.takeBroadcasts();

    m_host->switchUserView(name, Parameters{{QStringLiteral("user"), QStringLiteral("anna")}});
    QCOMPARE(m_host->currentView(), name);
    QCOMPARE(m_host->stack()->currentWidget(), m_host->pageView());
    QCOMPARE(m_host->stack()->count(), 1);
    QVERIFY(page);
    QCOMPARE(m_host->pageView()->pageRootObject(), page.data());
    QCOMPARE(m_host->infoPanel()->pageRootObject(), panel.data());
    QVERIFY(m_plugin.takeBroadcasts().isEmpty());
}

void TestUiContainerView::emptyNameDoesNothing()
{
    addRecords();
    m_host->showWidget(QLatin1String(QmlPage));
    m_plugin.takeBroadcasts();
    // An empty name changes neither the current view nor the broadcasts.
    m_host->showWidget(QString());
    QCOMPARE(m_host->currentView(), QLatin1String(QmlPage));
    QVERIFY(m_plugin.takeBroadcasts().isEmpty());
}

// The host interface's page and usersOperations' two relays reach the page
// and the info panel that were loaded last.
void TestUiContainerView::relaysReachTheLoadedPages()
{
    addRecords();
    MainClass* hub = MainClass::instance();
    CUsersOperations* operations = hub->qmlObjects()->usersOperations();
    // The hub hands out the same info panel the host shows.
    QCOMPARE(hub->infoPanel(), m_host->infoPanel());

    m_host->showWidget(QLatin1String(QmlPage));
    operations->invokeQmlCommand(QStringLiteral("setMark"), QStringLiteral("to the page"));
    // The toolbar relay goes to the info panel's setMark with two arguments, so mark becomes the
    // list [1, "two"].
    operations->invokeToolbarQmlCommand(QStringLiteral("setMark"), 1, QStringLiteral("two"));
    QCOMPARE(hub->getPageRootObject()->property("mark").toString(), QStringLiteral("to the page"));
    QCOMPARE(m_host->infoPanel()->pageRootObject()->property("mark").toList(),
             (QVariantList{1, QStringLiteral("two")}));

    // A page loaded again is a new object, and the relay follows it.
    m_host->showWidget(QLatin1String(QmlPage));
    // The new root has never had setMark called, so mark is not set.
    QVERIFY(!hub->getPageRootObject()->property("mark").isValid());
    operations->invokeQmlCommand(QStringLiteral("setMark"), QStringLiteral("again"));
    QCOMPARE(hub->getPageRootObject()->property("mark").toString(), QStringLiteral("again"));
}

void TestUiContainerView::screenshot()
{
    // The info panel is loaded from userinfo.qml and filled through loadUserInfo before the
    // built-in page is shown behind it.
    m_host->setInfoPanel(QUrl(QStringLiteral("qrc:/ccqml/Resources/userinfo.qml")));
    QVERIFY(QMetaObject::invokeMethod(
        m_host->infoPanel()->pageRootObject(), "loadUserInfo", Q_ARG(QVariant, QStringLiteral("anna")),
        Q_ARG(QVariant, QStringLiteral("Anna Nowak")), Q_ARG(QVariant, QStringLiteral("0")),
        Q_ARG(QVariant, QStringLiteral("PL")), Q_ARG(QVariant, QStringLiteral("Kraków")), Q_ARG(QVariant, 31),
        Q_ARG(QVariant, QStringLiteral("avatar:/anna/200/")), Q_ARG(QVariant, 1), Q_ARG(QVariant, false)));
    m_host->showWidget(QStringLiteral("acceptuser"));
    // The test waits until the pictures on both roots have settled, then 100 ms more, before
    // grabbing the host.
    QTRY_VERIFY(picturesSettled(m_host->pageView()->rootObject()));
    QTRY_VERIFY(picturesSettled(m_host->infoPanel()->rootObject()));
    QTest::qWait(100);
    QVERIFY(keepScreenshot(m_host->grab().toImage(), QStringLiteral("uiContainerView")));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestUiContainerView, QApplication)

#include "tst_uicontainerview.moc"

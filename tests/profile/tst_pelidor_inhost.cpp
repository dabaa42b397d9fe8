#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "profilefixture.h"
#include "commonresources.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "profilehost.h"
#include "qmlmodules.h"
#include "standincontrol.h"
#include "testmessages.h"
#include "uicontainerview.h"
#include "updatedownload.h"

#include <QApplication>
#include <QJsonArray>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QQuickItem>
#include <QStackedWidget>

#include <memory>

using namespace ClientPages;
using namespace ProfileFixture;

namespace {


// Each row's value for role in column 0, as text; an empty model gives an empty list.
QStringList column(const QAbstractItemModel* model, int role)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values << model->index(row, 0).data(role).toString();
    return values;
}

} // namespace

// The plug-in inside the program: its records in the plug-in strip and the
// view host, its pages shown there with their info panels, and a user found
// and added from the "Find Users" page, logged in to the stand-in.
class TestPelidorInHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void onlyFindUsersJoinsThePluginStrip();
    void viewHostShowsThePages_data();
    void viewHostShowsThePages();
    void searchAndAddAUser();
    void personalDataPageSavesTheDataAndTheSwitches();
    void demoCatalogueOffersThisPlugin();

private:
    QQuickWidget* pageView() const { return m_host->pageView(); }

    // The service every test talks to; it runs for the whole run and is stopped last in
    // cleanupTestCase.
    StandinProcess m_standin;
    IVPlugin* m_plugin = nullptr;
    std::unique_ptr<WarningCatcher> m_warnings;
    // Recreated for every test, so one test's page state does not carry into the next.
    std::unique_ptr<uiContainerView> m_host;
    // Titles given to the user operations' notice hook, in order. They are kept across tests, and
    // only the profile test clears them.
    QStringList m_notices;
};

void TestPelidorInHost::initTestCase()
{
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
    QString error;
    QVERIFY2(startWithFollowers(m_standin, &error), qPrintable(error));

    MainClass* hub = MainClass::instance();
    m_plugin = loadIntoHub();
    QVERIFY(m_plugin);
    // Logging in comes before initPlugin and before the followers are loaded for "me".
    QVERIFY2(HubLogin::logIn(QStringLiteral("me"), QStringLiteral("secret"), &error), qPrintable(error));
    m_plugin->initPlugin();
    hub->dataModels()->followers()->load(QStringLiteral("me"));
    // The notice shown to the user is replaced by a recorder of its title; the text argument is
    // ignored.
    hub->qmlObjects()->usersOperations()->setNotice(
        [this](const QString& title, const QString&) { m_notices << title; });

    // As the main window hands the plug-ins' records over.
    CPluginsList* records = hub->dataModels()->pluginsList();
    // Records are added and then loaded, for both the operation pages and the user operation
    // pages.
    records->addOperationsWidgets(m_plugin->getOperationFrameName(), m_plugin->getOperationsWidgets());
    records->addUserOperationsWidgets(m_plugin->getOperationFrameName(), m_plugin->getUserOperationsWidgets());
    records->loadOperationsWidgets();
    records->loadUserOperationsWidgets();
}

void TestPelidorInHost::cleanupTestCase()
{
    HubLogin::logOut();
    MainClass::instance()->shutdown();
    m_standin.stop();
}

void TestPelidorInHost::init()
{
    m_warnings.reset(new WarningCatcher);
    m_host.reset(new uiContainerView);
    m_host->resize(900, 560);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestPelidorInHost::cleanup()
{
    // The host goes first, so warnings raised while its pages are torn down are caught too.
    m_host.reset();
    const QStringList warnings = pageWarnings(*m_warnings);
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestPelidorInHost::onlyFindUsersJoinsThePluginStrip()
{
    CDeclarativeView strip(MainClass::instance()->viewEnvironment());
    strip.setContextProperties();
    strip.setResizeMode(QQuickWidget::SizeRootObjectToView);
    strip.resize(260, 200);
    strip.loadSource(QUrl(QStringLiteral("qrc:/ccqml/Resources/Plugins.qml")));
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QQuickItem* root = strip.rootObject();
    // The main page's strip: the operation pages of the plug-ins.
    root->setProperty("mainPlugins", true);
    // Polled because the strip fills in after loading. "Find Users" must be there and "Followers"
    // must not.
    QTRY_VERIFY(findRow(root, QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Find Users")));
    QVERIFY(!findRow(root, QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Followers")));
    // Waits for pictures to settle so the screenshot is stable.
    QTRY_VERIFY(picturesSettled(root));
    QVERIFY(keepScreenshot(strip.grabFramebuffer(), QStringLiteral("pelidor-plugin-strip")));

    // Its left pane belongs to a plug-in that is not there: the button
    // opens nothing here.
    clickItem(&strip, findRow(root, QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Find Users")));
    // The strip still records the page source it would open, while the host's current view stays
    // empty.
    QCOMPARE(root->property("pluginQmlSource").toString(),
             QStringLiteral("qrc:/streams/qml/Resources/FindUsers.qml"));
    QVERIFY(m_host->currentView().isEmpty());
}

void TestPelidorInHost::viewHostShowsThePages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("panelItem");
    QTest::newRow("findusers") << "findusers" << "results" << "";
    QTest::newRow("followers") << "followers" << "followers" << "explanation";
}

void TestPelidorInHost::viewHostShowsThePages()
{
    QFETCH(QString, name);
    QFETCH(QString, list);
    QFETCH(QString, panelItem);

    // The record the plug-in gave for this page name; the host must show that record's page and
    // info panel sources.
    const VPluginUIPlug record = MainClass::instance()->dataModels()->pluginsList()->getOperationWidget(name);
    QCOMPARE(record.name, name);
    m_host->showWidget(name);
    QCOMPARE(m_host->currentView(), name);
    // The page is shown in the stack's QML view.
    QCOMPARE(m_host->stack()->currentWidget(), static_cast<QWidget*>(m_host->pageView()));
    QCOMPARE(m_host->pageView()->source(), QUrl(record.qmlSource));
    QCOMPARE(m_host->infoPanel()->source(), QUrl(record.infoPanelQmlSource));
    QVERIFY(findItem(m_host->pageView()->rootObject(), list));
    // findusers has no panel item to look for.
    if (!panelItem.isEmpty())
        QVERIFY(findItem(m_host->infoPanel()->rootObject(), panelItem));
    QTRY_VERIFY(picturesSettled(m_host->pageView()->rootObject()));
    QVERIFY(keepScreenshot(m_host->grab().toImage(), QStringLiteral("pelidor-host-") + name));
}

void TestPelidorInHost::searchAndAddAUser()
{
    m_host->showWidget(QStringLiteral("findusers"));
    QQuickItem* root = pageView()->rootObject();
    QQuickItem* field = findItem(root, QStringLiteral("searchInput"));
    QVERIFY(field);
    clickItem(pageView(), field);
    QTest::keyClicks(pageView(), QStringLiteral("abel"));
    // Return runs the search; the result row appears and the field is cleared.
    QTest::keyClick(pageView(), Qt::Key_Return);
    QTRY_VERIFY(findItem(root, QStringLiteral("result_abel")));
    QCOMPARE(field->property("text").toString(), QString());

    // The buttons show while the pointer is over the row.
    QQuickItem* row = findItem(root, QStringLiteral("result_abel"));
    QQuickItem* add = findItem(row, QStringLiteral("addUser"));
    QVERIFY(add);
    QVERIFY(!add->isVisible());
    hover(pageView(), centreOf(row));
    // Polled until the buttons' container is fully opaque.
    QTRY_COMPARE(add->parentItem()->opacity(), 1.0);
    QTRY_VERIFY(picturesSettled(root));
    QVERIFY(keepScreenshot(m_host->grab().toImage(), QStringLiteral("pelidor-host-findusers-hover")));

    clickItem(pageView(), add);
    // Expects exactly one "Adding User" notice, which holds only if no earlier test recorded one,
    // since m_notices is not cleared here.
    QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Adding User")});
    // The added user must appear under role 33 of the hub's users list.
    QTRY_VERIFY(column(MainClass::instance()->dataModels()->usersList(), 33).contains(QStringLiteral("abel")));
    auto linked = [this] {
        for (const QJsonValue& link : m_standin.control().show(QStringLiteral("links"))) {
            const QJsonObject item = link.toObject();
            if (item.value(QStringLiteral("from")).toString() == QLatin1String("me")
                && item.value(QStringLiteral("to")).toString().compare(QLatin1String("abel"), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    QTRY_VERIFY(linked());
    QVERIFY(MainClass::instance()->account()->checkUserExist(QStringLiteral("abel")));
}

void TestPelidorInHost::personalDataPageSavesTheDataAndTheSwitches()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.resize(640, 600);
    view.loadSource(QUrl(QStringLiteral("qrc:/pelidor/findusers/Resources/EditProfile.qml")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* root = view.rootObject();
    QVERIFY(root);

    clickItem(&view, findItem(root, QStringLiteral("fullName")));
    QTest::keyClicks(&view, QStringLiteral("Me Myself"));
    findItem(root, QStringLiteral("city"))->setProperty("text", QStringLiteral("Bergen"));
    // Gender is set by index, country by code and age as text. The saved vCard holds index 2 as
    // "0" and the age as a birth year, and the page reads both back as entered.
    findItem(root, QStringLiteral("gender"))->setProperty("dataindex", 2);
    findItem(root, QStringLiteral("country"))->setProperty("data", QStringLiteral("NO"));
    findItem(root, QStringLiteral("age"))->setProperty("text", QStringLiteral("30"));
    // Twelve switches, each showing what the account holds.
    const QStringList keys{"showprofileinserachresults", "showprofileinotherusers", "dontinformaboutmyvisits",
                           "everyonecanseemyprofile", "contactscanseemyprofile", "everyonecanseemypublicchannels",
                           "contactscanseemypublicchannels", "everybodycanfollowme", "contactscanfollowme",
                           "everyonecanseemyfollowers", "contactscanseemyfollowers",
                           "contactandfollowerscanseemyfollowers"};
    for (const QString& each : keys)
        QVERIFY2(findItems(root, QStringLiteral("privacy_") + each).size() == 1, qPrintable(each));
    const QString key = QStringLiteral("showprofileinserachresults");
    QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    // The starting state comes from the account, so the flip is checked whichever way the switch
    // began.
    const bool before = account->getAccountPrivacy(key);
    QQuickItem* toggle = findItem(root, QStringLiteral("privacy_") + key);
    QCOMPARE(toggle->property("checked").toBool(), before);
    clickItem(&view, toggle);
    QCOMPARE(toggle->property("checked").toBool(), !before);
    QTRY_VERIFY(picturesSettled(root));
    QVERIFY(keepScreenshot(view.grabFramebuffer(), QStringLiteral("pelidor-editprofile-filled")));

    m_notices.clear();
    clickItem(&view, findItem(root, QStringLiteral("save")));
    // Saving reports through the notice hook, and the account flag is already flipped when the
    // notice arrives.
    QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Saving Account")});
    QCOMPARE(account->getAccountPrivacy(key), !before);
    // The job sends the vCard to the service once it has filled it in.
    auto stored = [this] {
        for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("vcards"))) {
            const QJsonObject item = entry.toObject();
            if (item.value(QStringLiteral("user")).toString() == QLatin1String("me"))
                return StandinControl::recordFromJson(item.value(QStringLiteral("vcard")).toObject())
                           .gv(QStringLiteral("city"))
                    == QLatin1String("Bergen");
        }
        return false;
    };
    QTRY_VERIFY(stored());
    const VDataStructurePtr vcard = account->getVCard();
    QCOMPARE(vcard->gv(QStringLiteral("fullName")), QStringLiteral("Me Myself"));
    QCOMPARE(vcard->gv(QStringLiteral("gender")), QStringLiteral("0"));
    QCOMPARE(vcard->gv(QStringLiteral("city")), QStringLiteral("Bergen"));
    QCOMPARE(vcard->gv(QStringLiteral("country")), QStringLiteral("NO"));
    // The birthdate is the current year minus the typed age: in a year Y, typing 30 stores Y - 30.
    QCOMPARE(vcard->gv(QStringLiteral("birthdate")), QString::number(QDate::currentDate().year() - 30));

    // Shown again, the page reads back what was saved.
    view.loadSource(QUrl(QStringLiteral("qrc:/pelidor/findusers/Resources/EditProfile.qml")));
    root = view.rootObject();
    QCOMPARE(findItem(root, QStringLiteral("fullName"))->property("text").toString(), QStringLiteral("Me Myself"));
    QCOMPARE(findItem(root, QStringLiteral("gender"))->property("dataindex").toInt(), 2);
    QCOMPARE(findItem(root, QStringLiteral("age"))->property("text").toString(), QStringLiteral("30"));
    QCOMPARE(findItem(root, QStringLiteral("privacy_") + key)->property("checked").toBool(), !before);
}

// The demo service offers this very plug-in for download, served as built.
void TestPelidorInHost::demoCatalogueOffersThisPlugin()
{
    // The keys and the download live in a temporary directory that is removed when the test ends.
    QTemporaryDir dir;
    StandinProcess demo;
    QString error;
    QVERIFY2(demo.start(QJsonObject(), {QStringLiteral("--demo"), QStringLiteral("--key-bits"), QStringLiteral("1024"),
                                        QStringLiteral("--keys"), dir.filePath(QStringLiteral("keys.json"))},
                        &error),
             qPrintable(error));
    const QString target = dir.filePath(QStringLiteral("libpelidor.so"));
    UpdateDownload download;
    QVERIFY2(download.fetch(QUrl(demo.webBase() + QStringLiteral("/plugins/libpelidor.so")), target, &error),
             qPrintable(error));
    // Stopped once the file is fetched; the comparisons use only local files.
    demo.stop();
    QFile built(QStringLiteral(PELIDOR_FILE));
    QFile fetched(target);
    QVERIFY(built.open(QIODevice::ReadOnly) && fetched.open(QIODevice::ReadOnly));
    // The download must be byte-for-byte equal to the built plug-in, and its metadata must carry
    // the IVPlugin interface id.
    QVERIFY(fetched.readAll() == built.readAll());
    QCOMPARE(QPluginLoader(target).metaData().value(QStringLiteral("IID")).toString(), QStringLiteral(IVPlugin_iid));
}

// A QApplication, since the host and pages are widget windows.
DOVRECAN_ISOLATED_TEST_MAIN(TestPelidorInHost, QApplication)

#include "tst_pelidor_inhost.moc"

// The program's QML pages, each shown in the view the program shows it in,
// over the hub's own models and usersOperations filled from a fixture
// account: every page loads without a warning, whatever the models hold, and
// the contact list, the plug-in strip, the left panel and the request page
// call what they must.

#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "commonresources.h"
#include "declarativedragarea.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "modeltestsupport.h"
#include "qmlmodules.h"
#include "testmessages.h"
#include "translation.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QQmlContext>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <memory>

using namespace ClientPages;

namespace {

const QString PagesFolder = QStringLiteral(":/ccqml/Resources/");
// A full name much wider than the 250-pixel views, given to the contact and the follower named
// maximilian.
const QString LongName = QStringLiteral("Maximilian Alexander Christopher Bartholomew von Hohenzollern-Sigmaringen");

// Prefixes the resource path, so "Contacts.qml" becomes "qrc:/ccqml/Resources/Contacts.qml".
QUrl page(const QString& file)
{
    return QUrl(QStringLiteral("qrc") + PagesFolder + file);
}

// What the models hold while a page loads.
enum class Rows { Fixture, Empty, Unset };

} // namespace

// Needed so Rows can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Rows)

class TestClientPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void everyPageLoadsWithoutWarnings_data();
    void everyPageLoadsWithoutWarnings();

    void contactStatusOpacity_data();
    void contactStatusOpacity();
    void searchFiltersAndClearShowsAll();
    void deleteButtonDeletesTheContact();
    void contactDragCarriesTheUserNameForCopying();
    void contactClick_data();
    void contactClick();

    void pluginButtons_data();
    void pluginButtons();
    void pluginBadgeShowsOnlyAboveZero_data();
    void pluginBadgeShowsOnlyAboveZero();

    void toolbarDirtyDocumentsOnTheToolsButton();
    void toolsButtonTogglesTheStrip();
    void contactsButtonClosesThePluginPage();
    void thirdButtonLoadsTheStreamPages();
    void followerNameBesideItsAvatar();
    void userCardFitsItsTexts_data();
    void userCardFitsItsTexts();

    void requestTitlesAndTips_data();
    void requestTitlesAndTips();
    void requestButtons_data();
    void requestButtons();

    void screenshots();

private:
    // Shows file in a view with the hub's models (or models) and
    // operations; with streams, the two objects other plug-ins publish are
    // there too.
    QQuickItem* show(const QString& file, bool streams = true, const QSize& size = QSize(250, 600),
                     CDataModels* models = nullptr);
    QQuickItem* root() const { return m_view->rootObject(); }
    QQuickItem* item(const QString& name) const { return findItem(root(), name); }
    QQuickItem* contactRow(const QString& user) const { return findRow(root(), QStringLiteral("contactRow"), "user", user); }
    // Counts the hub's usersList model, not drawn delegates, so filtering is checked on the model
    // itself.
    int contactRows() const { return MainClass::instance()->dataModels()->usersList()->rowCount(); }
    void loadContacts();
    void addPluginRecord(const QString& name, bool mainPane, const QString& leftPane, int dirtyCount);

    // A fresh catcher is made in each init and emptied in cleanup, where any warning it holds
    // fails that test.
    std::unique_ptr<WarningCatcher> m_warnings;
    std::unique_ptr<TemporaryDatabase> m_database;
    std::unique_ptr<CDeclarativeView> m_view;
    QSharedPointer<OmbrixAccount> m_account;
    // Registered once with the plug-in manager; dirtyCounts holds each record's starting count by
    // record name.
    PagePlugin m_plugin;
    StreamOperations m_streams;
    LookupOperations m_lookup;
    // Titles passed to the question and notice hooks installed in initTestCase, cleared before
    // every test.
    QStringList m_questions;
    QStringList m_notices;
    QTemporaryDir m_dir;
    // URL of the generated left pane page that the "sidebar" record loads.
    QString m_leftPanePage;
    QList<VPluginUIPlug> m_records;
    // Request type per user: 0 for piotr's contact request, 1 for klub's club invitation, 2 for
    // szafa's document bin.
    const QMap<QString, int> m_requestTypes{{QStringLiteral("piotr"), 0}, {QStringLiteral("klub"), 1},
                                            {QStringLiteral("szafa"), 2}};
    // szafa's request carries a null message, so a request without text is on the page too.
    const QMap<QString, QString> m_requestMessages{
        {QStringLiteral("piotr"), QStringLiteral("Hi, I would like to add you to my contacts.")},
        {QStringLiteral("klub"), QStringLiteral("Join the Friday chess club")},
        {QStringLiteral("szafa"), QString()}};
};

void TestClientPages::initTestCase()
{
    // QML load errors fail the test, and resources and QML modules are registered before any view
    // loads a page.
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
    MainClass* hub = MainClass::instance();
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());
    QVERIFY(hub->pluginManager()->addPlugin(&m_plugin));

    CUsersOperations* operations = hub->qmlObjects()->usersOperations();
    // Every question is answered yes, so confirmations such as deleting a contact go ahead; only
    // the title is recorded.
    operations->setQuestion([this](const QString& title, const QString&) {
        m_questions << title;
        return true;
    });
    operations->setNotice([this](const QString& title, const QString&) { m_notices << title; });

    // A minimal left pane page; its objectName lets tests find it inside pluginContainer once
    // loaded.
    QFile leftPane(m_dir.filePath(QStringLiteral("LeftPane.qml")));
    QVERIFY(leftPane.open(QIODevice::WriteOnly));
    leftPane.write("import QtQuick 2.15\nRectangle { objectName: \"leftPanePage\"; color: \"#fafafa\" }\n");
    leftPane.close();
    m_leftPanePage = QUrl::fromLocalFile(leftPane.fileName()).toString();

    // Four records: notes opens in the main pane with 3 dirty documents, sidebar has a left pane
    // page, nosidebar has neither, and the last has no name or title.
    addPluginRecord(QStringLiteral("notes"), true, QString(), 3);
    addPluginRecord(QStringLiteral("sidebar"), false, m_leftPanePage, 0);
    addPluginRecord(QStringLiteral("nosidebar"), false, QString(), 0);
    addPluginRecord(QString(), false, QString(), 0);
    // Records are added to the plug-ins list and then loaded, which builds the rows the toolbar
    // and strip pages show.
    hub->dataModels()->pluginsList()->addOperationsWidgets(QString(), m_records);
    hub->dataModels()->pluginsList()->loadOperationsWidgets();

    // One request per user; the check after it confirms the details model got one row for each of
    // the three.
    for (auto it = m_requestTypes.cbegin(); it != m_requestTypes.cend(); ++it)
        QVERIFY(hub->dataModels()->userRequests()->addRequest(it.key(), m_requestMessages.value(it.key()), it.value()));
    QCOMPARE(hub->dataModels()->userRequestDetails()->rowCount(), 3);
}

void TestClientPages::addPluginRecord(const QString& name, bool mainPane, const QString& leftPane, int dirtyCount)
{
    VPluginUIPlug record;
    record.name = name;
    // The title capitalises the first letter, "notes" to "Notes"; an empty name keeps an empty
    // title, which the "no name" row clicks by.
    record.title = name.isEmpty() ? QString() : name.at(0).toUpper() + name.mid(1);
    record.icon = QImage(16, 16, QImage::Format_ARGB32);
    record.icon.fill(Qt::darkCyan);
    record.isQml = true;
    record.plugin = &m_plugin;
    record.showInPluginsList = true;
    record.showInMainPane = mainPane;
    record.leftPaneQmlSource = leftPane;
    // Positions follow insertion order, 0 to 3.
    record.positionOnInterface = m_records.size();
    m_plugin.dirtyCounts.insert(name, dirtyCount);
    m_records.append(record);
}

void TestClientPages::loadContacts()
{
    // A new account for every test, so a contact deleted or added by one test is back to the
    // fixture in the next.
    m_account.reset(new OmbrixAccount);
    m_account->setUserName(QStringLiteral("me"));
    // Statuses 1, 2, 3, 0 and -1 are what contactStatusOpacity checks as on-line, away, do not
    // disturb, off-line and unknown.
    ClientPages::addContact(m_account, QStringLiteral("anna"), QStringLiteral("Anna Nowak"), 1);
    ClientPages::addContact(m_account, QStringLiteral("bartek"), QStringLiteral("Bartek Kowalski"), 2);
    ClientPages::addContact(m_account, QStringLiteral("celina"), QStringLiteral("Celina Wiśniewska"), 3);
    ClientPages::addContact(m_account, QStringLiteral("darek"), QStringLiteral("Darek Lewandowski"), 0);
    ClientPages::addContact(m_account, QStringLiteral("ewa"), QStringLiteral("Ewa Zielińska"), -1);
    ClientPages::addContact(m_account, QStringLiteral("żaneta"), QStringLiteral("Żaneta Łęcka-Ćwik"), 1);
    // The long name and the empty full name cover layout edge cases in the contact rows.
    ClientPages::addContact(m_account, QStringLiteral("maximilian"), LongName, 1);
    ClientPages::addContact(m_account, QStringLiteral("noname"), QString(), 1);
    ::setActivity(m_account, QStringLiteral("anna"), QStringLiteral("call"), true);
    // An activity whose plug-in stored no picture: the row shows none, and nothing is logged.
    ::setActivity(m_account, QStringLiteral("celina"), QStringLiteral("chat"), true);
    MainClass* hub = MainClass::instance();
    hub->setAccount(m_account);
    // The picture the plug-in that owns the activity stored.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Only "call" gets a picture, so anna's row shows one and celina's "chat" activity shows none.
    hub->setActivityHandler(QStringLiteral("call"), png);
    // The list is loaded from the new account, then the two contacts with an activity are
    // refreshed after the picture is registered.
    hub->dataModels()->usersList()->slotLoadContacts();
    hub->dataModels()->usersList()->slotContactChanged(QStringLiteral("anna"));
    hub->dataModels()->usersList()->slotContactChanged(QStringLiteral("celina"));
}

void TestClientPages::init()
{
    // Each test starts from fresh contacts, no recorded plug-in calls, a stream count of 0, no
    // leftover broadcasts and a new warning catcher.
    loadContacts();
    m_streams.calls.clear();
    m_streams.streamCount = 0;
    m_lookup.calls.clear();
    m_questions.clear();
    m_notices.clear();
    m_plugin.takeBroadcasts();
    m_warnings.reset(new WarningCatcher);
}

void TestClientPages::cleanup()
{
    // The view goes first so pages stop calling into the models before pending jobs are awaited.
    m_view.reset();
    // Jobs of usersOperations still running would reach the next test's account.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers queued results of the finished jobs, so warnings they log are caught before the
    // check.
    QCoreApplication::processEvents();
    const QStringList warnings = m_warnings->take();
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestClientPages::cleanupTestCase()
{
    // The database outlives every test and goes last.
    m_database.reset();
}

QQuickItem* TestClientPages::show(const QString& file, bool streams, const QSize& size, CDataModels* models)
{
    // Each call replaces the previous view; context properties from models are set after the hub's
    // and replace those with the same name.
    m_view.reset(new CDeclarativeView(MainClass::instance()->viewEnvironment()));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setContextProperties();
    if (models) {
        for (const auto& property : models->contextProperties())
            m_view->rootContext()->setContextProperty(property.first, property.second);
    }
    // Leaving out streamOperations and lookupOperations shows a page as it runs without the
    // streams plug-in.
    if (streams) {
        m_view->rootContext()->setContextProperty(QStringLiteral("streamOperations"), &m_streams);
        m_view->rootContext()->setContextProperty(QStringLiteral("lookupOperations"), &m_lookup);
    }
    // The window is sized and exposed before the page loads so SizeRootObjectToView sizes the root
    // to size; nullptr is returned if it never shows, which callers verify.
    m_view->resize(size);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view.get()))
        return nullptr;
    m_view->loadSource(page(file));
    // Lists and positioners place their items when the page is first drawn.
    m_view->grabFramebuffer();
    return m_view->rootObject();
}

void TestClientPages::everyPageLoadsWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<bool>("streams");

    // Sorted by name; the minimum of 25 stops an empty or wrong folder from passing with no rows
    // at all.
    const QStringList files = QDir(PagesFolder).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 25);
    for (const QString& file : files) {
        const QByteArray name = file.toUtf8();
        // Four rows per page: hub models with and without the streams objects, empty models, and
        // models with blank rows.
        QTest::newRow(name + " with the streams plug-in") << file << Rows::Fixture << true;
        QTest::newRow(name + " without it") << file << Rows::Fixture << false;
        QTest::newRow(name + " over empty models") << file << Rows::Empty << false;
        QTest::newRow(name + " over rows without values") << file << Rows::Unset << true;
    }
}

void TestClientPages::everyPageLoadsWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(Rows, rows);
    QFETCH(bool, streams);

    // Models of their own, so the hub's keep the fixture.
    CDataModels models(CModelEnvironment([] { return QSharedPointer<OmbrixAccount>(); }, [] { return nullptr; },
                                         [](const QString&) { return QByteArray(); },
                                         [](const QStringList&) { return QMap<QString, VDataStructurePtr>(); }));
    // Every model gets one row with no data and one with every role set to an empty string, so
    // delegates meet both missing and empty values; each published model must be a
    // QStandardItemModel for this cast.
    if (rows == Rows::Unset) {
        for (const auto& property : models.contextProperties()) {
            auto* model = qobject_cast<QStandardItemModel*>(property.second);
            model->appendRow(new QStandardItem);
            auto* blank = new QStandardItem;
            const QHash<int, QByteArray> roles = model->roleNames();
            for (auto it = roles.cbegin(); it != roles.cend(); ++it)
                blank->setData(QString(), it.key());
            model->appendRow(blank);
        }
    }

    // Fixture rows use the hub's models (nullptr); Empty and Unset rows use the local ones, which
    // Empty leaves without rows.
    QVERIFY2(show(file, streams, QSize(600, 500), rows == Rows::Fixture ? nullptr : &models), qPrintable(file));
    // Pictures must finish loading before the grab, so warnings from loading them fall inside this
    // test.
    QTRY_VERIFY(picturesSettled(m_view->rootObject()));
    QVERIFY(!m_view->grabFramebuffer().isNull());
    m_view.reset();
}

void TestClientPages::contactStatusOpacity_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<double>("opacity");

    // Expected status opacity: 1 on-line, 0.5 away, 0.3 do not disturb, 0 for off-line and for an
    // unknown status.
    QTest::newRow("on-line") << "anna" << 1.0;
    QTest::newRow("away") << "bartek" << 0.5;
    QTest::newRow("do not disturb") << "celina" << 0.3;
    QTest::newRow("off-line") << "darek" << 0.0;
    QTest::newRow("unknown status") << "ewa" << 0.0;
}

void TestClientPages::contactStatusOpacity()
{
    QFETCH(QString, user);
    QFETCH(double, opacity);

    QVERIFY(show(QStringLiteral("Contacts.qml")));
    // Rows can appear after the first frame, so the row is waited for before it is searched.
    QTRY_VERIFY(contactRow(user));
    QQuickItem* status = findItem(contactRow(user), QStringLiteral("status"));
    QVERIFY(status);
    QTRY_COMPARE(status->opacity(), opacity);
}

void TestClientPages::searchFiltersAndClearShowsAll()
{
    QVERIFY(show(QStringLiteral("Contacts.qml")));
    const int all = contactRows();
    // The eight contacts loadContacts adds.
    QCOMPARE(all, 8);

    clickItem(m_view.get(), item(QStringLiteral("searchInput")));
    // Matching ignores case: "WI" finds "Wiśniewska" and the "wi" in "Ćwik", and nothing in the
    // other six names.
    QTest::keyClicks(m_view.get(), QStringLiteral("WI"));
    // "Celina Wiśniewska" and "Żaneta Łęcka-Ćwik" by their full names.
    QCOMPARE(contactRows(), 2);
    QTRY_VERIFY(contactRow(QStringLiteral("celina")));
    QVERIFY(!contactRow(QStringLiteral("anna")));

    clickItem(m_view.get(), item(QStringLiteral("clearButton")));
    // Clearing brings back all eight rows and empties the input.
    QCOMPARE(contactRows(), all);
    QCOMPARE(item(QStringLiteral("searchInput"))->property("text").toString(), QString());
    QTRY_VERIFY(contactRow(QStringLiteral("anna")));
}

void TestClientPages::deleteButtonDeletesTheContact()
{
    QVERIFY(show(QStringLiteral("Contacts.qml")));
    QTRY_VERIFY(contactRow(QStringLiteral("bartek")));
    QQuickItem* row = contactRow(QStringLiteral("bartek"));
    QQuickItem* button = findItem(row, QStringLiteral("deleteButton"));
    // The delete button stays hidden until the pointer is over its row.
    QVERIFY(!button->isVisible());

    hover(m_view.get(), centreOf(row));
    QTRY_VERIFY(button->isVisible());
    clickItem(m_view.get(), button);
    // Exactly one confirmation is asked; the hook answers yes, so bartek is removed from the
    // account and the list drops from 8 to 7.
    QCOMPARE(m_questions, QStringList{QStringLiteral("Delete Contact")});
    QTRY_COMPARE(contactRows(), 7);
    QVERIFY(!m_account->checkUserExist(QStringLiteral("bartek")));
    QVERIFY(m_account->checkUserExist(QStringLiteral("anna")));
    QVERIFY(m_streams.calls.isEmpty());
}

void TestClientPages::contactDragCarriesTheUserNameForCopying()
{
    QVERIFY(show(QStringLiteral("Contacts.qml")));
    QTRY_VERIFY(contactRow(QStringLiteral("celina")));
    QString carried;
    Qt::DropActions offered;
    // The starter replaces the real drag loop, records what the drag carries and reports a copy;
    // it is reset to empty right after.
    DeclarativeDragArea::setDragStarter([&](QDrag* drag, Qt::DropActions supported, Qt::DropAction) {
        carried = drag->mimeData()->text();
        offered = supported;
        return Qt::CopyAction;
    });

    const QPoint start = centreOf(contactRow(QStringLiteral("celina")));
    sendMouse(m_view.get(), QEvent::MouseButtonPress, start);
    // A press, a 25-pixel move down and a release make a drag from celina's row.
    sendMouse(m_view.get(), QEvent::MouseMove, start + QPoint(0, 25));
    sendMouse(m_view.get(), QEvent::MouseButtonRelease, start + QPoint(0, 25), Qt::NoButton);
    DeclarativeDragArea::setDragStarter({});

    QCOMPARE(carried, QStringLiteral("celina"));
    // The drag offers copying only.
    QCOMPARE(offered, Qt::DropActions(Qt::CopyAction));
    QVERIFY(m_streams.calls.isEmpty());
}

void TestClientPages::contactClick_data()
{
    QTest::addColumn<bool>("streams");
    QTest::addColumn<int>("streamCount");
    QTest::addColumn<QStringList>("streamCalls");
    QTest::addColumn<QString>("activated");
    QTest::addColumn<bool>("dashboard");

    // With the streams objects present, a click always opens a chat and asks for the stream count;
    // 0 streams activates żaneta's own view, 2 filter the dashboard to her and show it instead.
    QTest::newRow("no streams: the contact's view")
        << true << 0 << QStringList{"createChatWithUser(żaneta)", "getNumOfStreamsForUser(żaneta)"} << "żaneta" << false;
    QTest::newRow("streams: the dashboard with them")
        << true << 2
        << QStringList{"createChatWithUser(żaneta)", "getNumOfStreamsForUser(żaneta)", "filterDashboardStreams(żaneta)"}
        << "" << true;
    // Without the streams objects the click calls nothing and emits no signal.
    QTest::newRow("no streams plug-in: nothing") << false << 0 << QStringList() << QString() << false;
}

void TestClientPages::contactClick()
{
    QFETCH(bool, streams);
    QFETCH(int, streamCount);
    QFETCH(QStringList, streamCalls);
    QFETCH(QString, activated);
    QFETCH(bool, dashboard);

    // Set before the page loads so getNumOfStreamsForUser answers with this count.
    m_streams.streamCount = streamCount;
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    QSignalSpy activations(dispatcher, &VSignalsDispatcher::signalUserActivated);
    QSignalSpy dashboards(dispatcher, &VSignalsDispatcher::signalShowDashboard);
    QVERIFY(show(QStringLiteral("Contacts.qml"), streams));
    QTRY_VERIFY(contactRow(QStringLiteral("żaneta")));

    clickItem(m_view.get(), findItem(contactRow(QStringLiteral("żaneta")), QStringLiteral("fullName")));
    QCOMPARE(m_streams.calls, streamCalls);
    // Both reach the dispatcher directly on this thread.
    QCOMPARE(activations.size(), activated.isNull() ? 0 : 1);
    if (!activated.isNull())
        QCOMPARE(activations.first().first().toString(), activated);
    QCOMPARE(dashboards.size(), dashboard ? 1 : 0);
}

void TestClientPages::pluginButtons_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownWidget");
    QTest::addColumn<bool>("leftPane");

    // Notes asks the dispatcher to show widget "notes"; Sidebar loads its left pane page over the
    // contacts; Nosidebar and the unnamed button leave the contacts showing.
    QTest::newRow("main pane page") << "Notes" << "notes" << false;
    QTest::newRow("left pane page") << "Sidebar" << QString() << true;
    QTest::newRow("no left pane page") << "Nosidebar" << QString() << false;
    QTest::newRow("no name") << "" << QString() << false;
}

void TestClientPages::pluginButtons()
{
    QFETCH(QString, title);
    QFETCH(QString, shownWidget);
    QFETCH(bool, leftPane);

    QSignalSpy shown(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalShowWidget);
    QVERIFY(show(QStringLiteral("MainToolbar.qml")));
    QTRY_VERIFY(findRow(root(), QStringLiteral("pluginButton"), "buttontext", title));
    QQuickItem* contacts = item(QStringLiteral("contactsPage"));
    QQuickItem* container = item(QStringLiteral("pluginContainer"));

    clickItem(m_view.get(), findRow(root(), QStringLiteral("pluginButton"), "buttontext", title));
    QCOMPARE(shown.size(), shownWidget.isNull() ? 0 : 1);
    if (!shownWidget.isNull())
        QCOMPARE(shown.first().first().toString(), shownWidget);
    // The generated page appears inside pluginContainer only for a record with a left pane page.
    QCOMPARE(findItems(container, QStringLiteral("leftPanePage")).size(), leftPane ? 1 : 0);
    QTRY_COMPARE(container->opacity(), leftPane ? 1.0 : 0.0);
    QTRY_COMPARE(contacts->opacity(), leftPane ? 0.0 : 1.0);
}

void TestClientPages::pluginBadgeShowsOnlyAboveZero_data()
{
    QTest::addColumn<bool>("mainPlugins");
    QTest::newRow("the main page's strip") << true;
    // A user card's strip lists the same pages, with their counts.
    QTest::newRow("a user card's strip") << false;
}

void TestClientPages::pluginBadgeShowsOnlyAboveZero()
{
    QFETCH(bool, mainPlugins);
    QVERIFY(show(QStringLiteral("Plugins.qml")));
    // Switches between the main page's strip and a user card's strip before the buttons are looked
    // up.
    root()->setProperty("mainPlugins", mainPlugins);
    QTRY_VERIFY(findRow(root(), QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Notes")));
    QQuickItem* notes = findRow(root(), QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Notes"));
    QQuickItem* sidebar = findRow(root(), QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Sidebar"));
    // notes starts with 3 dirty documents and shows a badge; sidebar starts at 0 and shows none.
    QVERIFY(findItem(notes, QStringLiteral("notifyBadge"))->isVisible());
    QVERIFY(!findItem(sidebar, QStringLiteral("notifyBadge"))->isVisible());

    // Swapping the counts flips both badges at once, without waiting.
    MainClass::instance()->dataModels()->mainPluginsList()->updateDirtyDocuments(QStringLiteral("notes"), 0);
    MainClass::instance()->dataModels()->mainPluginsList()->updateDirtyDocuments(QStringLiteral("sidebar"), 1);
    QVERIFY(!findItem(notes, QStringLiteral("notifyBadge"))->isVisible());
    QVERIFY(findItem(sidebar, QStringLiteral("notifyBadge"))->isVisible());
    // The starting counts go back, as the hub's models stay shared with later tests.
    MainClass::instance()->dataModels()->mainPluginsList()->updateDirtyDocuments(QStringLiteral("notes"), 3);
    MainClass::instance()->dataModels()->mainPluginsList()->updateDirtyDocuments(QStringLiteral("sidebar"), 0);
}

void TestClientPages::toolbarDirtyDocumentsOnTheToolsButton()
{
    QVERIFY(show(QStringLiteral("MainToolbar.qml")));
    QQuickItem* tools = item(QStringLiteral("toolsButton"));
    QQuickItem* badge = findItem(tools, QStringLiteral("notifyBadge"));
    // No badge while the toolbar has no dirty documents.
    QVERIFY(!badge->isVisible());

    // As the central pane calls it.
    QVERIFY(QMetaObject::invokeMethod(root(), "setDirtyDocuments", Q_ARG(QVariant, QVariant(3))));
    // setDirtyDocuments(3) lands on the tools button's notifyNumber and shows the badge;
    // setDirtyDocuments(0) hides it again.
    QCOMPARE(tools->property("notifyNumber").toInt(), 3);
    QVERIFY(badge->isVisible());
    QVERIFY(QMetaObject::invokeMethod(root(), "setDirtyDocuments", Q_ARG(QVariant, QVariant(0))));
    QVERIFY(!badge->isVisible());
}

void TestClientPages::toolsButtonTogglesTheStrip()
{
    QVERIFY(show(QStringLiteral("MainToolbar.qml")));
    QQuickItem* strip = item(QStringLiteral("pluginStrip"));
    // The strip starts 150 high; each click on the tools button toggles it between 0 and 150.
    QCOMPARE(strip->height(), 150.0);

    clickItem(m_view.get(), item(QStringLiteral("toolsButton")));
    QTRY_COMPARE(strip->height(), 0.0);
    clickItem(m_view.get(), item(QStringLiteral("toolsButton")));
    QTRY_COMPARE(strip->height(), 150.0);
}

void TestClientPages::contactsButtonClosesThePluginPage()
{
    QVERIFY(show(QStringLiteral("MainToolbar.qml")));
    QTRY_VERIFY(findRow(root(), QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Sidebar")));
    clickItem(m_view.get(), findRow(root(), QStringLiteral("pluginButton"), "buttontext", QStringLiteral("Sidebar")));
    // A QPointer turns null when the page is destroyed, which is how closing it is seen.
    QPointer<QQuickItem> pluginPage = item(QStringLiteral("leftPanePage"));
    QVERIFY(pluginPage);
    QTRY_COMPARE(item(QStringLiteral("contactsPage"))->opacity(), 0.0);

    clickItem(m_view.get(), item(QStringLiteral("contactsButton")));
    // The contacts button destroys the left pane page, clears pluginObject and brings the contacts
    // back over an invisible container.
    QTRY_VERIFY(!pluginPage);
    QVERIFY(root()->property("pluginObject").isNull());
    QTRY_COMPARE(item(QStringLiteral("contactsPage"))->opacity(), 1.0);
    QTRY_COMPARE(item(QStringLiteral("pluginContainer"))->opacity(), 0.0);
}

void TestClientPages::thirdButtonLoadsTheStreamPages()
{
    QSignalSpy loads(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalLoadWidget);
    QVERIFY(show(QStringLiteral("MainToolbar.qml")));
    clickItem(m_view.get(), item(QStringLiteral("streamButton")));
    QTRY_COMPARE(loads.size(), 1);
    // The stream button asks the dispatcher to load two pages from the streams plug-in's
    // resources: the new stream page and its recipients toolbar.
    QCOMPARE(loads.first().at(0).toString(), QStringLiteral("qrc:/streams/qml/Resources/CreateNewStream.qml"));
    QCOMPARE(loads.first().at(1).toString(), QStringLiteral("qrc:/streams/qml/Resources/toolbarRecipients.qml"));
}

void TestClientPages::followerNameBesideItsAvatar()
{
    CFollowers* followers = MainClass::instance()->dataModels()->followers();
    // Two followers in the hub's model; they are cleared at the end, as other pages read the same
    // model.
    followers->addFollower(QStringLiteral("anna"), QDateTime(QDate(2011, 3, 4), QTime(5, 6), Qt::UTC));
    followers->addFollower(QStringLiteral("maximilian"), QDateTime(QDate(2012, 1, 2), QTime(3, 4), Qt::UTC));
    QVERIFY(show(QStringLiteral("Friends.qml"), false, QSize(250, 200)));
    QTRY_VERIFY(findRow(root(), QStringLiteral("followerRow"), "user", QStringLiteral("anna")));
    QQuickItem* row = findRow(root(), QStringLiteral("followerRow"), "user", QStringLiteral("anna"));
    QQuickItem* name = findItem(row, QStringLiteral("followerName"));
    // The name starts 46 pixels in and leaves 6 pixels on the right, so its width is the row's
    // width minus 52.
    QCOMPARE(name->x(), 46.0);
    QCOMPARE(name->width(), row->width() - 46 - 6);
    hover(m_view.get(), centreOf(row));
    // Hover effects get 300 ms and pictures must settle before the screenshot is kept.
    QTest::qWait(300);
    QTRY_VERIFY(picturesSettled(root()));
    QVERIFY(keepScreenshot(m_view->grabFramebuffer(), QStringLiteral("Friends")));
    followers->clear();
}

void TestClientPages::userCardFitsItsTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("Polish") << "pl_PL";
}

// Labels clear of their values and a button's text whole, in either language.
void TestClientPages::userCardFitsItsTexts()
{
    QFETCH(QString, locale);
    QTranslator translator;
    // The translator is installed for this row's locale and removed at the end, so later tests see
    // the untranslated texts.
    Translation::install(translator, locale);
    QVERIFY(show(QStringLiteral("UserInformation.qml"), false, QSize(250, 260)));
    root()->setProperty("owner", false);
    root()->setProperty("addContactButtonVisible", true);
    root()->setProperty("username", QStringLiteral("bartek"));
    m_view->grabFramebuffer();
    const QList<QQuickItem*> cells = item(QStringLiteral("details"))->childItems();
    // Twelve children read as six label and value pairs at even and odd indices; each label's
    // right edge must not pass its value's left edge.
    QCOMPARE(cells.size(), 12);
    for (int i = 0; i < cells.size(); i += 2) {
        const QQuickItem* label = cells.at(i);
        QVERIFY2(label->x() + label->implicitWidth() <= cells.at(i + 1)->x(),
                 qPrintable(label->property("text").toString()));
    }
    // The add-contact button's label must fit whole in either language.
    QVERIFY(!findItem(item(QStringLiteral("addContactButton")), QStringLiteral("buttonLabel"))->property("truncated").toBool());
    QVERIFY(keepScreenshot(m_view->grabFramebuffer(), QStringLiteral("UserInformation-") + locale));
    QCoreApplication::removeTranslator(&translator);
}

void TestClientPages::requestTitlesAndTips_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("acceptTip");
    QTest::addColumn<QString>("denyTip");

    // A contact request is titled by the user's name; a club invitation and a document bin share
    // the title "Invitation" and the invitation tips.
    QTest::newRow("contact request") << "piotr" << "piotr" << "Add user" << "Deny user";
    QTest::newRow("club invitation") << "klub" << "Invitation" << "Accept Invitation" << "Decline Invitation";
    QTest::newRow("document bin") << "szafa" << "Invitation" << "Accept Invitation" << "Decline Invitation";
}

void TestClientPages::requestTitlesAndTips()
{
    QFETCH(QString, user);
    QFETCH(QString, title);
    QFETCH(QString, acceptTip);
    QFETCH(QString, denyTip);

    QVERIFY(show(QStringLiteral("ContactRequestAccept.qml"), true, QSize(600, 400)));
    QTRY_VERIFY(findRow(root(), QStringLiteral("requestEntry"), "user", user));
    QQuickItem* entry = findRow(root(), QStringLiteral("requestEntry"), "user", user);
    QCOMPARE(findItem(entry, QStringLiteral("requestTitle"))->property("text").toString(), title);
    QQuickItem* accept = findItem(entry, QStringLiteral("acceptButton"));
    QCOMPARE(accept->property("tooltipText").toString(), acceptTip);
    QCOMPARE(findItem(entry, QStringLiteral("denyButton"))->property("tooltipText").toString(), denyTip);

    QQuickItem* tip = findItem(accept, QStringLiteral("tooltip"));
    // The accept button's tooltip is hidden until the pointer is over the button.
    QVERIFY(!tip->isVisible());
    hover(m_view.get(), centreOf(accept));
    QTRY_VERIFY(tip->isVisible());
}

void TestClientPages::requestButtons_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("streams");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QStringList>("pluginCalls");
    QTest::addColumn<bool>("removed");

    // Accepting piotr adds him and shows an "Adding User" notice; accepting klub or szafa calls
    // the plug-in's accept instead; without the plug-in, accepting klub keeps the request while
    // declining still removes it.
    QTest::newRow("accept a contact request") << "piotr" << "acceptButton" << true << true << QStringList() << true;
    QTest::newRow("deny a contact request") << "piotr" << "denyButton" << true << false << QStringList() << true;
    QTest::newRow("accept a club invitation")
        << "klub" << "acceptButton" << true << false << QStringList{"acceptClubInvitation(klub)"} << true;
    QTest::newRow("accept a document bin")
        << "szafa" << "acceptButton" << true << false << QStringList{"acceptNewDocumentBin(szafa)"} << true;
    QTest::newRow("club invitation without its plug-in")
        << "klub" << "acceptButton" << false << false << QStringList() << false;
    QTest::newRow("decline without the plug-in") << "klub" << "denyButton" << false << false << QStringList() << true;
}

void TestClientPages::requestButtons()
{
    QFETCH(QString, user);
    QFETCH(QString, button);
    QFETCH(bool, streams);
    QFETCH(bool, added);
    QFETCH(QStringList, pluginCalls);
    QFETCH(bool, removed);

    CUserRequestsDataModel* requests = MainClass::instance()->dataModels()->userRequests();
    CUserRequestDetailsDataModel* details = MainClass::instance()->dataModels()->userRequestDetails();
    // Request rows before the click, to compare after it.
    const int before = details->rowCount();
    QVERIFY(show(QStringLiteral("ContactRequestAccept.qml"), streams, QSize(600, 400)));
    QTRY_VERIFY(findRow(root(), QStringLiteral("requestEntry"), "user", user));
    QQuickItem* entry = findRow(root(), QStringLiteral("requestEntry"), "user", user);

    clickItem(m_view.get(), findItem(entry, button));
    // Only an accepted contact request adds the user to the account.
    QCOMPARE(m_account->checkUserExist(user), added);
    QTRY_COMPARE(m_notices, added ? QStringList{QStringLiteral("Adding User")} : QStringList());
    // Calls from both objects are joined, streams first, and compared to the one expected call.
    QCOMPARE(m_streams.calls + m_lookup.calls, pluginCalls);
    // The stored request goes at once; the rows follow 100 ms later.
    requests->load();
    // A removed request is gone from the reloaded requests; a kept one is still there.
    QCOMPARE(column(*requests, Qt::DisplayRole).contains(user), !removed);
    QCOMPARE(details->rowCount(), removed ? before - 1 : before);
    // Removed requests are added again with the same message and type, so every row and later test
    // starts with all three.
    if (removed)
        QVERIFY(requests->addRequest(user, m_requestMessages.value(user), m_requestTypes.value(user)));
}

void TestClientPages::screenshots()
{
    // The toolbar with 3 dirty documents and the pointer over bartek's row, given 500 ms to
    // settle; the grab must match the 250 by 600 view.
    QVERIFY(show(QStringLiteral("MainToolbar.qml"), true, QSize(250, 600)));
    QTRY_VERIFY(contactRow(QStringLiteral("anna")));
    QVERIFY(QMetaObject::invokeMethod(root(), "setDirtyDocuments", Q_ARG(QVariant, QVariant(3))));
    hover(m_view.get(), centreOf(contactRow(QStringLiteral("bartek"))));
    QTest::qWait(500);
    QTRY_VERIFY(picturesSettled(root()));
    const QImage toolbar = m_view->grabFramebuffer();
    QCOMPARE(toolbar.size(), QSize(250, 600));
    QVERIFY(keepScreenshot(toolbar, QStringLiteral("MainToolbar")));

    // Replaces the toolbar view with the request page, hovered on piotr's accept button so its
    // tooltip is in the screenshot.
    QVERIFY(show(QStringLiteral("ContactRequestAccept.qml"), true, QSize(600, 400)));
    QTRY_VERIFY(findRow(root(), QStringLiteral("requestEntry"), "user", QStringLiteral("piotr")));
    QQuickItem* entry = findRow(root(), QStringLiteral("requestEntry"), "user", QStringLiteral("piotr"));
    hover(m_view.get(), centreOf(findItem(entry, QStringLiteral("acceptButton"))));
    QTest::qWait(300);
    QTRY_VERIFY(picturesSettled(root()));
    const QImage requests = m_view->grabFramebuffer();
    QCOMPARE(requests.size(), QSize(600, 400));
    QVERIFY(keepScreenshot(requests, QStringLiteral("ContactRequestAccept")));
}

// A QApplication, since CDeclarativeView is a QQuickWidget and needs the widgets application.
DOVRECAN_ISOLATED_TEST_MAIN(TestClientPages, QApplication)

#include "tst_clientpages.moc"

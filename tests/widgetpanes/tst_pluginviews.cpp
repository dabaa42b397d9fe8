// The dashboard, the plug-in icon list and the contact profile view, with
// the test plug-in loaded from disk offering its pages, and the account held
// by the hub.

#include "cdeclarativeview.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "panetestsupport.h"
#include "psettings.h"
#include "qmlmodules.h"
#include "testmessages.h"
#include "testpluginlog.h"
#include "uidashboard.h"
#include "uiplugindispatcher.h"
#include "uiuserprofileview.h"
#include "../windows/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QtConcurrent>
#include <QtTest>

namespace {

// A record: "d" a default, "w" a widget page, "q" a QML page; "-" no
// description, "t" a tool-bar action.
VPluginUIPlug record(const QString& name, const QString& flags)
{
    // Builds one record from a name and flag letters, each text being the name plus a suffix: "b"
    // with "dwt" gives description "b item", frame title "b frame", tool title "b tool" and a
    // QLabel page whose objectName is "b", which the tests read back through the stack's current
    // widget.
    VPluginUIPlug plug;
    plug.name = name;
    // With '-' the description stays empty; the "no description" row of addOperations_data expects
    // such a record to get no tree item while its tool action and page remain.
    plug.description = flags.contains(QLatin1Char('-')) ? QString() : name + QStringLiteral(" item");
    plug.frameTitle = name + QStringLiteral(" frame");
    plug.icon = filledImage(Qt::darkBlue);
    plug.isDefault = flags.contains(QLatin1Char('d'));
    plug.isQml = flags.contains(QLatin1Char('q'));
    // Only QML records get a source, the test plug-in's page; the other records leave qmlSource
    // unset.
    if (plug.isQml)
        plug.qmlSource = QStringLiteral("qrc:/testplugin/TestPage.qml");
    if (flags.contains(QLatin1Char('w'))) {
        // The objectName equals the record's name so that a test can tell which page is current by
        // name alone; a record without 'w' carries no page widget at all.
        auto* page = new QLabel(name + QStringLiteral(" page"));
        page->setObjectName(name);
        plug.pageWidget = page;
    }
    // A 't' record is expected to give one tool-bar action whose text is "<name> tool", with a
    // dark-red icon.
    if (flags.contains(QLatin1Char('t'))) {
        plug.childTitle = name + QStringLiteral(" tool");
        plug.childIcon = filledImage(Qt::darkRed);
    }
    return plug;
}

// Exact text at any depth, first hit only; value(0) yields nullptr when nothing matches instead of
// failing here.
QTreeWidgetItem* treeItem(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.value(0);
}

// Builds the model index by recursing up the parent chain: a top-level item takes its row from
// indexOfTopLevelItem, a child its row under its parent's index. For "c item" under "Tools" that
// is row 0, then row 2 beneath it.
QModelIndex indexOf(QTreeWidget* tree, QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item->parent();
    if (!parent)
        return tree->model()->index(tree->indexOfTopLevelItem(item), 0);
    return tree->model()->index(parent->indexOfChild(item), 0, indexOf(tree, parent));
}

// Emits clicked directly rather than simulating a mouse press, so the tree need not be shown or
// its rows laid out.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    emit tree->clicked(indexOf(tree, item));
}

} // namespace

// init() gives every test function a fresh account, while the plug-in, its log file m_log and the
// control file in m_dir are set up once for the whole run and shared by all of them.
class TestPluginViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void addOperations_data();
    void addOperations();
    void categoryClickDoesNothing();
    void actionAndTreeShowThePage();
    void qmlRecordLoadsIntoTheView();
    void twoCategoriesStayExpanded();
    void loadProfile_data();
    void loadProfile();
    void iconListNamesTheChosenPlugin();

    void cardOfAContact_data();
    void cardOfAContact();
    void unknownUserKeepsTheCard();
    void editedElsewhereRefreshesOnlyTheShownUser();
    void pageClickTellsThePlugins();
    void pagesWithoutItemOrAction();
    void pluginPagesWithAQmlRecord();
    void addPageMakesItCurrent();
    void noPlaceholderBeforeLoading();
    void dashboardGoesUnderItsDialog();

    void screenshots();

private:
    IVPlugin* testPlugin() const;
    QList<QJsonObject> viewChanges() const;
    QString m_log;
    QTemporaryDir m_dir;
};

void TestPluginViews::initTestCase()
{
    // Installed before anything loads QML, so a page that fails to load fails the test that loaded
    // it.
    failOnQmlLoadErrors();
    applyProgramStyle();
    registerQmlModules();
    // Both variables are set before loadPlugins below, so they are already in the environment when
    // the plug-in is loaded.
    m_log = m_dir.filePath(QStringLiteral("testplugin.log"));
    const QString control = m_dir.filePath(QStringLiteral("control"));
    qputenv(TestPluginLog::environmentVariable(), QFile::encodeName(m_log));
    qputenv(TestPluginLog::controlVariable(), QFile::encodeName(control));
    // Asks the plug-in, through its control file, to offer its pages; qmlRecordLoadsIntoTheView
    // and pluginPagesWithAQmlRecord work on the records it then returns.
    QVERIFY(TestPluginLog::appendControl(control, QJsonObject{{QStringLiteral("enable"),
                                                               QJsonArray{TestPluginLog::Feature::pages()}}}));
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    // QFile::copy does not overwrite, so this check fails when a file of that name already sits in
    // the plugins directory.
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), plugins + QStringLiteral("/libtestplugin.so")));
    MainClass::instance()->pluginManager()->loadPlugins();
    // Every later use of testPlugin() dereferences the result, so the run stops here when the
    // plug-in was not found.
    QVERIFY(testPlugin());
}

void TestPluginViews::init()
{
    // A new account per test function undoes edits from earlier ones, such as loadProfile's vCard
    // values or the changed full name in editedElsewhereRefreshesOnlyTheShownUser.
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    const VDataStructurePtr contacts = account->getContacts();
    contacts->setSetting(QStringLiteral("ann/username"), "ann", true);
    contacts->setSetting(QStringLiteral("ann/status"), "2", true);
    contacts->setSetting(QStringLiteral("ann/vcard/fullName"), QStringLiteral("Ann Åsen").toUtf8(), true);
    contacts->setSetting(QStringLiteral("ann/vcard/city"), QStringLiteral("Tromsø").toUtf8(), true);
    contacts->setSetting(QStringLiteral("ann/vcard/country"), "NO", true);
    // A wide 400 x 100 picture: fitted into the 200 x 200 card it becomes 200 x 50, centred
    // between rows 75 and 125, so row 10 stays transparent, which cardOfAContact checks. ben gets
    // only a user name and a status.
    contacts->setSetting(QStringLiteral("ann/vcard/avatar"), pngBytes(filledImage(Qt::red, 400, 100)), true);
    contacts->setSetting(QStringLiteral("ben/username"), "ben", true);
    contacts->setSetting(QStringLiteral("ben/status"), "1", true);
    MainClass::instance()->setAccount(account);
}

IVPlugin* TestPluginViews::testPlugin() const
{
    // Non-IVPlugin objects fail the qobject_cast and are skipped; the first plug-in named
    // "testplugin" is returned, nullptr when none is.
    for (QObject* object : MainClass::instance()->pluginManager()->pluginObjects()) {
        IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
        if (plugin && plugin->getPluginName() == QLatin1String("testplugin"))
            return plugin;
    }
    return nullptr;
}

QList<QJsonObject> TestPluginViews::viewChanges() const
{
    // Keeps the parameters of each logged user-view change, in log order. The log grows over the
    // whole run, so callers count entries before an action and take mid(before) afterwards.
    QList<QJsonObject> changes;
    for (const QJsonObject& entry : TestPluginLog::calls(m_log, QStringLiteral("signalReceived"))) {
        if (entry.value(QStringLiteral("event")).toString() == QLatin1String("signaluserViewWidgetChanged"))
            changes.append(entry.value(QStringLiteral("parameters")).toObject());
    }
    return changes;
}

void TestPluginViews::addOperations_data()
{
    // records holds "name:flags" specs for record(); current is the objectName expected of the
    // stack's current page; title the group box's title; items the category's child texts; actions
    // the tool-bar texts in order.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("actions");
    // The default record with a widget becomes current and the frame takes its frame title.
    QTest::newRow("a default with widget") << QStringList{"a:w", "b:dw", "c:w"} << "b" << "b frame"
                                           << QStringList{"a item", "b item", "c item"} << QStringList();
    QTest::newRow("a default without widget") << QStringList{"a:d", "b:dw"} << "b" << "b frame"
                                              << QStringList{"a item", "b item"} << QStringList();
    QTest::newRow("a tool page before the default") << QStringList{"a:wt", "b:dw", "c:wt"} << "b" << "b frame"
                                                    << QStringList{"a item", "b item", "c item"}
                                                    << QStringList{"a tool", "c tool"};
    // With no default, the later tool record b is expected current, and the frame shows its tool
    // title rather than its frame title.
    QTest::newRow("tool pages take turns") << QStringList{"a:wt", "b:wt"} << "b" << "b tool"
                                           << QStringList{"a item", "b item"} << QStringList{"a tool", "b tool"};
    // a has no tree item yet is expected current through its tool page, titled "a tool".
    QTest::newRow("no description") << QStringList{"a:-wt", "b:w"} << "a" << "a tool" << QStringList{"b item"}
                                    << QStringList{"a tool"};
    // No record has a widget, so the expected current page's objectName is empty: it is not any
    // record's page.
    QTest::newRow("tool page without widget") << QStringList{"a:-t"} << "" << "a tool" << QStringList()
                                              << QStringList{"a tool"};
}

void TestPluginViews::addOperations()
{
    QFETCH(QStringList, records);
    QFETCH(QString, current);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    QFETCH(QStringList, actions);
    uiDashBoard dashboard;
    QList<VPluginUIPlug> list;
    // "b:dw" splits at the first ':' into name "b" and flags "dw".
    for (const QString& spec : records)
        list << record(spec.section(QLatin1Char(':'), 0, 0), spec.section(QLatin1Char(':'), 1));
    // An empty list must not create a category item; only the second call, with records, adds
    // "Tools".
    dashboard.addOperations(QStringLiteral("Tools"), QList<VPluginUIPlug>());
    QTreeWidget* tree = dashboard.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QCOMPARE(tree->topLevelItemCount(), 0);
    dashboard.addOperations(QStringLiteral("Tools"), list);

    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), current);
    QCOMPARE(dashboard.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), title);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* category = tree->topLevelItem(0);
    QCOMPARE(category->text(0), QStringLiteral("Tools"));
    // Qt::UserRole + 1 marks the level: 0 on the category item, 1 on each child, as the loop below
    // checks.
    QCOMPARE(category->data(0, Qt::UserRole + 1).toInt(), 0);
    QCOMPARE(category->isExpanded(), true);
    QStringList shown;
    for (int i = 0; i < category->childCount(); ++i) {
        shown << category->child(i)->text(0);
        QCOMPARE(category->child(i)->data(0, Qt::UserRole + 1).toInt(), 1);
    }
    QCOMPARE(shown, items);
    QStringList tools;
    // Only records with 't' contribute actions, in record order.
    for (QAction* action : dashboard.toolBar()->actions())
        tools << action->text();
    QCOMPARE(tools, actions);
}

void TestPluginViews::categoryClickDoesNothing()
{
    uiDashBoard dashboard;
    dashboard.addOperations(QStringLiteral("Tools"), {record(QStringLiteral("a"), QStringLiteral("dw")),
                                                      record(QStringLiteral("b"), QStringLiteral("w"))});
    QTreeWidget* tree = dashboard.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // The category row carries no page, so the default a stays current with its frame title.
    clickItem(tree, tree->topLevelItem(0));
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QStringLiteral("a"));
    QCOMPARE(dashboard.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), QStringLiteral("a frame"));
}

void TestPluginViews::actionAndTreeShowThePage()
{
    uiDashBoard dashboard;
    dashboard.addOperations(QStringLiteral("Tools"),
                            {record(QStringLiteral("a"), QStringLiteral("dw")), record(QStringLiteral("b"), QStringLiteral("wt")),
                             record(QStringLiteral("c"), QStringLiteral("w"))});
    QGroupBox* frame = dashboard.findChild<QGroupBox*>(QStringLiteral("groupBox"));
    // b is the only 't' record, so the first action is b's, and triggering it shows b's page and
    // frame title.
    dashboard.toolBar()->actions().first()->trigger();
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QStringLiteral("b"));
    QCOMPARE(frame->title(), QStringLiteral("b frame"));
    QTreeWidget* tree = dashboard.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    clickItem(tree, treeItem(tree, QStringLiteral("c item")));
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QStringLiteral("c"));
    QCOMPARE(frame->title(), QStringLiteral("c frame"));
    // An action the dashboard does not know changes nothing.
    QAction stranger(QStringLiteral("stranger"), nullptr);
    // The stranger is wired straight to the slot rather than added to the tool bar.
    connect(&stranger, &QAction::triggered, &dashboard, &uiDashBoard::slotActionTriggered);
    stranger.trigger();
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QStringLiteral("c"));
}

// The test plug-in's own records: its QML page loads into the dashboard's
// view, which is the program's, so the page sees what every page sees.
void TestPluginViews::qmlRecordLoadsIntoTheView()
{
    uiDashBoard dashboard;
    // The plug-in's own operations list, not records built here; its widget page is expected to be
    // the default.
    dashboard.addOperations(QStringLiteral("Test"), testPlugin()->getOperationsWidgets());
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QLatin1String(TestPluginLog::WidgetPage));
    QTreeWidget* tree = dashboard.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // Clicking the QML item switches the stack to the dashboard's single QML view, sets that
    // view's source and titles the frame "Test Page".
    clickItem(tree, treeItem(tree, QStringLiteral("Test Page of the test plug-in")));
    QCOMPARE(dashboard.pages()->currentWidget(), static_cast<QWidget*>(dashboard.qmlView()));
    QCOMPARE(dashboard.qmlView()->source(), QUrl(QStringLiteral("qrc:/testplugin/TestPage.qml")));
    QCOMPARE(dashboard.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), QStringLiteral("Test Page"));
    // A root object exists only once the page has loaded; a load error would already have failed
    // the test through failOnQmlLoadErrors.
    QVERIFY(dashboard.qmlView()->pageRootObject());
}

void TestPluginViews::twoCategoriesStayExpanded()
{
    uiDashBoard dashboard;
    // The first category has no default and the second has b, so b is expected current while both
    // categories stay expanded.
    dashboard.addOperations(QStringLiteral("First"), {record(QStringLiteral("a"), QStringLiteral("w"))});
    dashboard.addOperations(QStringLiteral("Second"), {record(QStringLiteral("b"), QStringLiteral("dw"))});
    QTreeWidget* tree = dashboard.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    QCOMPARE(tree->topLevelItemCount(), 2);
    QVERIFY(tree->topLevelItem(0)->isExpanded());
    QVERIFY(tree->topLevelItem(1)->isExpanded());
    QCOMPARE(dashboard.pages()->currentWidget()->objectName(), QStringLiteral("b"));
}

void TestPluginViews::loadProfile_data()
{
    QTest::addColumn<bool>("avatar");
    QTest::addColumn<QString>("country");
    // The "neither" row empties the full name and the country and sets no avatar.
    QTest::newRow("avatar and country") << true << "NO";
    QTest::newRow("neither") << false << "";
}

void TestPluginViews::loadProfile()
{
    QFETCH(bool, avatar);
    QFETCH(QString, country);
    const VDataStructurePtr vcard = MainClass::instance()->account()->getVCard();
    // Only the avatar row gets a full name; the other sets it empty, and the name label is then
    // expected to fall back to the user name "me".
    vcard->sv(QStringLiteral("fullName"), avatar ? QStringLiteral("Me Myself") : QString(), true);
    vcard->sv(QStringLiteral("city"), QStringLiteral("Bodø"), true);
    vcard->sv(QStringLiteral("country"), country, true);
    if (avatar)
        vcard->SetValue(QStringLiteral("avatar"), pngBytes(filledImage(Qt::red, 100, 50)), true);
    uiDashBoard dashboard;
    dashboard.loadProfile();
    // The avatar label is read back as an image to check its size and sampled pixels.
    const QImage shown = dashboard.findChild<QLabel*>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(200, 200));
    // The 100 x 50 red avatar fitted into 200 x 200 becomes 200 x 100 across rows 50 to 150, so
    // the centre is red and row 10 transparent. Without an avatar the reference is the blank
    // avatar resource scaled to 200 x 200, sampled at the same point.
    QCOMPARE(shown.pixel(100, 100), avatar ? qRgb(255, 0, 0) : QImage(QStringLiteral(":/Ombrix/Resources/blankavatar.jpg"))
                                                                  .scaled(200, 200)
                                                                  .pixel(100, 100));
    if (avatar)
        QCOMPARE(qAlpha(shown.pixel(100, 10)), 0);
    QCOMPARE(dashboard.findChild<QLabel*>(QStringLiteral("label_2"))->text(),
             avatar ? QStringLiteral("Me Myself,") : QStringLiteral("me,"));
    QCOMPARE(dashboard.findChild<QGroupBox*>(QStringLiteral("groupBox_2"))->title(), QStringLiteral("me"));
    // The flag label carries a pixmap only when a country is set.
    QCOMPARE(dashboard.findChild<QLabel*>(QStringLiteral("label_3"))->pixmap(Qt::ReturnByValue).isNull(),
             country.isEmpty());
    QCOMPARE(dashboard.findChild<QLabel*>(QStringLiteral("label_4"))->text(), QStringLiteral(",Bodø"));
}

void TestPluginViews::iconListNamesTheChosenPlugin()
{
    uiPluginDispatcher list;
    list.addPlugin(filledImage(Qt::green, 48, 48), QStringLiteral("Notes"));
    list.addPlugin(filledImage(Qt::blue, 48, 48), QStringLiteral("Calendar"));
    QListWidget* icons = list.findChild<QListWidget*>(QStringLiteral("listWidget"));
    QCOMPARE(icons->count(), 2);
    QCOMPARE(icons->item(1)->text(), QStringLiteral("Calendar"));
    QVERIFY(!icons->item(1)->icon().isNull());
    QSignalSpy selected(&list, &uiPluginDispatcher::signalPluginSelected);
    // Emitted directly, without a real double-click; the signal is expected once, carrying the
    // item's text.
    emit icons->itemActivated(icons->item(1));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().first().toString(), QStringLiteral("Calendar"));
}

void TestPluginViews::cardOfAContact_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("city");
    QTest::addColumn<bool>("flag");
    QTest::newRow("a full card") << "ann" << "Ann Åsen," << ",Tromsø" << true;
    // ben has only a user name and a status: the name falls back to "ben,", the city label is a
    // bare ",", and no flag is shown.
    QTest::newRow("no vCard") << "ben" << "ben," << "," << false;
}

void TestPluginViews::cardOfAContact()
{
    QFETCH(QString, user);
    QFETCH(QString, name);
    QFETCH(QString, city);
    QFETCH(bool, flag);
    uiUserProfileView view;
    view.showUser(user);
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("username"))->text(), name);
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("city"))->text(), city);
    QCOMPARE(view.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title(), user);
    QCOMPARE(!view.findChild<QLabel*>(QStringLiteral("country"))->pixmap(Qt::ReturnByValue).isNull(), flag);
    // Both contacts have a status, so a status icon is expected for each.
    QVERIFY(!view.findChild<QLabel*>(QStringLiteral("status"))->pixmap(Qt::ReturnByValue).isNull());
    const QImage avatar = view.findChild<QLabel*>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(avatar.size(), QSize(200, 200));
    // ann's wide red picture is centred; ben has the blank avatar, filling the square.
    QCOMPARE(qAlpha(avatar.pixel(100, 10)), flag ? 0 : 255);
}

void TestPluginViews::unknownUserKeepsTheCard()
{
    uiUserProfileView view;
    view.showUser(QStringLiteral("ann"));
    // A user with no contact entry changes shownUser, but the labels are expected to keep ann's
    // card.
    view.showUser(QStringLiteral("nobody"));
    QCOMPARE(view.shownUser(), QStringLiteral("nobody"));
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("username"))->text(), QStringLiteral("Ann Åsen,"));
}

void TestPluginViews::editedElsewhereRefreshesOnlyTheShownUser()
{
    uiUserProfileView view;
    view.showUser(QStringLiteral("ann"));
    const VDataStructurePtr contacts = MainClass::instance()->account()->getContacts();
    // Only the stored data changes here; the card is expected to follow only once contactEdited
    // names the shown user.
    contacts->setSetting(QStringLiteral("ann/vcard/fullName"), "Ann Berg", true);
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    // Emitted from a pool thread, so the view hears of it through its event loop. qWait(0) and
    // processEvents give that delivery its chance before the check, so an unchanged name means
    // ben's edit was ignored and not merely still pending.
    QtConcurrent::run([dispatcher] { dispatcher->contactEdited(QStringLiteral("ben")); }).waitForFinished();
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("username"))->text(), QStringLiteral("Ann Åsen,"));
    QtConcurrent::run([dispatcher] { dispatcher->contactEdited(QStringLiteral("ann")); }).waitForFinished();
    // QTRY_COMPARE polls the event loop until the queued refresh for ann arrives, or the timeout
    // passes.
    QTRY_COMPARE(view.findChild<QLabel*>(QStringLiteral("username"))->text(), QStringLiteral("Ann Berg,"));
}

void TestPluginViews::pageClickTellsThePlugins()
{
    uiUserProfileView view;
    view.showUser(QStringLiteral("ann"));
    view.addPluginPages(QStringLiteral("Profile"), {record(QStringLiteral("wall"), QStringLiteral("dw")),
                                                    record(QStringLiteral("photos"), QStringLiteral("wt"))});
    QGroupBox* frame = view.findChild<QGroupBox*>(QStringLiteral("groupBox_2"));
    QCOMPARE(view.pages()->currentWidget()->objectName(), QStringLiteral("wall"));
    QCOMPARE(frame->title(), QStringLiteral("wall frame"));
    // The log is shared by the whole run, so only entries added after this count.
    const int before = viewChanges().size();
    QTreeWidget* tree = view.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // Clicking the category row must not tell the plug-ins anything.
    clickItem(tree, tree->topLevelItem(0));
    QCOMPARE(viewChanges().size(), before);
    clickItem(tree, treeItem(tree, QStringLiteral("photos item")));
    QCOMPARE(view.pages()->currentWidget()->objectName(), QStringLiteral("photos"));
    QCOMPARE(frame->title(), QStringLiteral("photos frame"));
    // photos is the only 't' record, so the first action is its own. With the tree click above,
    // exactly two changes are expected, both naming ann and photos.
    view.toolBar()->actions().first()->trigger();
    const QList<QJsonObject> changes = viewChanges().mid(before);
    QCOMPARE(changes.size(), 2);
    for (const QJsonObject& change : changes) {
        QCOMPARE(change.value(QStringLiteral("username")).toString(), QStringLiteral("ann"));
        QCOMPARE(change.value(QStringLiteral("name")).toString(), QStringLiteral("photos"));
    }
}

void TestPluginViews::pagesWithoutItemOrAction()
{
    uiUserProfileView view;
    view.addPluginPages(QStringLiteral("Profile"), {record(QStringLiteral("hidden"), QStringLiteral("-w")),
                                                    record(QStringLiteral("shown"), QStringLiteral("dw"))});
    QTreeWidget* tree = view.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // hidden has no description and no 't', so the category holds only shown's item and the tool
    // bar stays empty.
    QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
    QVERIFY(view.toolBar()->actions().isEmpty());
    // showPage still reaches a page by name; the frame title is expected to be the name "hidden",
    // not its frame title.
    view.showPage(QStringLiteral("hidden"));
    QCOMPARE(view.pages()->currentWidget()->objectName(), QStringLiteral("hidden"));
    QCOMPARE(view.findChild<QGroupBox*>(QStringLiteral("groupBox_2"))->title(), QStringLiteral("hidden"));
    // An unknown name and an empty one are expected to leave the current page as it was.
    view.showPage(QStringLiteral("unknown"));
    view.showPage(QString());
    QCOMPARE(view.pages()->currentWidget()->objectName(), QStringLiteral("hidden"));
}

// The plug-in's contact pages: a widget page and a QML page, which has no
// widget for the stack.
void TestPluginViews::pluginPagesWithAQmlRecord()
{
    uiUserProfileView view;
    view.showUser(QStringLiteral("ann"));
    view.addPluginPages(QStringLiteral("Test"), testPlugin()->getUserOperationsWidgets());
    // The QML record adds no widget to the stack, so only the plug-in's widget page is in it.
    QCOMPARE(view.pages()->count(), 1);
    QCOMPARE(view.pages()->currentWidget()->objectName(), QLatin1String(TestPluginLog::UserWidgetPage));
    QTreeWidget* tree = view.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    const int before = viewChanges().size();
    // The QML item's click leaves the stack as it was, but logs exactly one change naming ann and
    // the plug-in's QML page.
    clickItem(tree, treeItem(tree, QStringLiteral("Test Contact Page of the test plug-in")));
    QCOMPARE(view.pages()->currentWidget()->objectName(), QLatin1String(TestPluginLog::UserWidgetPage));
    // The stack keeps its page, but the plug-in hears which one was chosen.
    const QList<QJsonObject> changes = viewChanges().mid(before);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.first().value(QStringLiteral("username")).toString(), QStringLiteral("ann"));
    QCOMPARE(changes.first().value(QStringLiteral("name")).toString(), QLatin1String(TestPluginLog::UserQmlPage));
}

void TestPluginViews::addPageMakesItCurrent()
{
    uiUserProfileView view;
    view.addPluginPages(QStringLiteral("Profile"), {record(QStringLiteral("wall"), QStringLiteral("dw"))});
    auto* notes = new QLabel(QStringLiteral("notes"));
    notes->setObjectName(QStringLiteral("notes"));
    // addPage makes the new page current, titles the frame with the given title, and is expected
    // to add a tool-bar action too, since wall has no 't'.
    view.addPage(QStringLiteral("Notes"), filledImage(Qt::yellow), notes);
    QCOMPARE(view.pages()->currentWidget(), static_cast<QWidget*>(notes));
    QCOMPARE(view.findChild<QGroupBox*>(QStringLiteral("groupBox_2"))->title(), QStringLiteral("Notes"));
    view.showPage(QStringLiteral("wall"));
    // The last action is the one addPage added; it brings notes back after showPage moved to wall.
    view.toolBar()->actions().last()->trigger();
    QCOMPARE(view.pages()->currentWidget(), static_cast<QWidget*>(notes));
}

// The forms' designer texts never reach the screen.
void TestPluginViews::noPlaceholderBeforeLoading()
{
    uiDashBoard dashboard;
    uiUserProfileView view;
    // Both forms are checked freshly built, before any user, profile or records are loaded.
    for (QWidget* shown : {static_cast<QWidget*>(&dashboard), static_cast<QWidget*>(&view)}) {
        QStringList texts;
        for (QLabel* label : shown->findChildren<QLabel*>())
            texts << label->text();
        for (QGroupBox* box : shown->findChildren<QGroupBox*>())
            texts << box->title();
        // The designer's placeholder texts must be replaced or cleared before the forms are ever
        // shown.
        for (const char* placeholder : {"TextLabel", "GroupBox", "sss"})
            QVERIFY2(!texts.contains(QLatin1String(placeholder)), placeholder);
    }
}

// The dashboard is deleted while its personal-data dialog runs: the dialog
// goes with it, once.
void TestPluginViews::dashboardGoesUnderItsDialog()
{
    // Created on the heap so that it can be deleted while its own dialog runs; the QPointer turns
    // null at that point.
    auto* dashboard = new uiDashBoard;
    QPointer<uiDashBoard> guard(dashboard);
    QPointer<QDialog> shown;
    QWidget* parent = nullptr;
    // The runner replaces the dashboard's own way of running the dialog, so the test can record
    // the dialog and its parent. It is called during click(), while the locals captured by
    // reference still exist.
    dashboard->setDialogRunner([&](QDialog* dialog) {
        shown = dialog;
        parent = dialog->parentWidget();
        // The zero timer fires only inside exec's nested event loop, so the dashboard is deleted
        // while the dialog still runs.
        QTimer::singleShot(0, this, [&] { delete guard.data(); });
        dialog->exec();
    });
    QPushButton* opener = dashboard->findChild<QPushButton*>(QStringLiteral("pushButton"));
    QVERIFY(opener);
    opener->click();
    // The dashboard is gone, and the dialog, parented to it, is expected to have gone with it.
    QVERIFY(guard.isNull());
    QCOMPARE(parent, static_cast<QWidget*>(dashboard));
    QVERIFY(shown.isNull());
}

void TestPluginViews::screenshots()
{
    // The vCard values give the dashboard's profile area a name, a city and a flag in the picture.
    const VDataStructurePtr vcard = MainClass::instance()->account()->getVCard();
    vcard->sv(QStringLiteral("fullName"), QStringLiteral("Me Myself"), true);
    vcard->sv(QStringLiteral("city"), QStringLiteral("Bodø"), true);
    vcard->sv(QStringLiteral("country"), QStringLiteral("NO"), true);
    {
        // Each window lives in its own block, so it is destroyed before the next one is shown.
        uiDashBoard dashboard;
        dashboard.loadProfile();
        dashboard.addOperations(QStringLiteral("Tools"), {record(QStringLiteral("notes"), QStringLiteral("dwt")),
                                                          record(QStringLiteral("calendar"), QStringLiteral("wt"))});
        // Adds the plug-in's own records beside the built ones, so its pages appear in the picture
        // as well.
        dashboard.addOperations(QStringLiteral("Test"), testPlugin()->getOperationsWidgets());
        dashboard.resize(760, 520);
        dashboard.show();
        // Waiting for exposure makes sure the window is on screen and painted before it is
        // captured.
        QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
        saveScreenshot(&dashboard, QStringLiteral("dashboard"));
    }
    {
        uiUserProfileView view;
        // ann has the fullest contact entry from init, so her card shows a name, a city, a flag
        // and an avatar.
        view.showUser(QStringLiteral("ann"));
        view.addPluginPages(QStringLiteral("Profile"), {record(QStringLiteral("wall"), QStringLiteral("dwt")),
                                                        record(QStringLiteral("photos"), QStringLiteral("wt"))});
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        saveScreenshot(&view, QStringLiteral("user-profile-view"));
    }
    // The icon list is captured last, outside a block, with two plug-ins of different colours.
    uiPluginDispatcher list;
    list.addPlugin(filledImage(Qt::darkGreen, 48, 48), QStringLiteral("Notes"));
    list.addPlugin(filledImage(Qt::darkBlue, 48, 48), QStringLiteral("Calendar"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    saveScreenshot(&list, QStringLiteral("plugin-icons"));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestPluginViews, QApplication)
#include "tst_pluginviews.moc"

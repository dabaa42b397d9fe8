// The main window driven as a user would, through its fields, buttons and
// menus, against the stand-in and with the recording plug-in switched on:
// its construction, login into the central pane with the contact list and
// statuses, failed logins, the ways of logging out, the tray, later starts,
// activity pop-ups and quitting.

#include "buildconfig.h"
#include "cdatamodels.h"
#include "cdeclarativeview.h"
#include "cqmlresourcesprovider.h"
#include "cuserslist.h"
#include "mainclass.h"
#include "maincontainer.h"
#include "mondreltimeouts.h"
#include "ombrix.h"
#include "qmlmodules.h"
#include "testmessages.h"
#include "uicontainerview.h"
#include "uiloginwidget.h"
#include "settingsdialog.h"
#include "notifywindow.h"
#include "singleinstance.h"
#include "psettings.h"
#include "screenshots.h"
#include "urlcatcher.h"
#include "windowtest.h"
#include "sessionflow.h"
#include "serverprotocol.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testpluginlog.h"
#include "translation.h"
#include "vcommonoperations.h"
#include "vgraphicsoperations.h"
#include "vservercommands.h"

#include <boost/asio/io_context_strand.hpp>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QDockWidget>
#include <QLocalSocket>
#include <QMenuBar>
#include <QScreen>
#include <QTranslator>
#include <QStatusBar>
#include <QListWidget>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtCrypto>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// These passwords must match the fixture built in initTestCase. LoginFailed is compared word for
// word with the login form's message label.
const QString AlicePassword = QStringLiteral("alice-pw");
const QString BobPassword = QStringLiteral("bob-pw");
const QString LoginFailed = QStringLiteral("The user name or password is wrong.");


// Builds one fixture user: the base object from StandinProcess::user with its own port, a "vcard"
// with the full name, and "contacts" as {"name": …} objects. erin's empty list gives an empty
// array.
QJsonObject person(const QString& name, const QString& password, const QString& fullName, const QStringList& contacts)
{
    QJsonObject user = StandinProcess::user(name, password, freePort());
    user.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), fullName}});
    QJsonArray list;
    for (const QString& contact : contacts)
        list.append(QJsonObject{{QStringLiteral("name"), contact}});
    user.insert(QStringLiteral("contacts"), list);
    return user;
}

// The pane's QML contact list.
QQuickItem* contactList(Ombrix* window)
{
    // The toolbar page's root object is null until its QML has loaded; in that case null is
    // returned rather than searching.
    QObject* toolbar = window->mainContainer()->toolbarView()->pageRootObject();
    return toolbar ? toolbar->findChild<QQuickItem*>(QStringLiteral("contactList")) : nullptr;
}

int shownContactCount(Ombrix* window)
{
    QQuickItem* list = contactList(window);
    // Returns -1 when the list does not exist yet, which tells "not loaded" apart from an empty
    // list (0).
    return list ? list->property("count").toInt() : -1;
}

// The list's row items, top to bottom; a view's delegates are its content
// item's visual children.
QList<QQuickItem*> contactRows(Ombrix* window)
{
    QList<QQuickItem*> rows;
    QQuickItem* list = contactList(window);
    // The content item is read through the "contentItem" property; without it an empty list is
    // returned.
    QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    if (!content)
        return rows;
    for (QQuickItem* item : content->childItems()) {
        // Only visible children named "contactRow" count, so any other child of the content item
        // is skipped.
        if (item->objectName() == QLatin1String("contactRow") && item->isVisible())
            rows.append(item);
    }
    // Sorted by y so that index 0 is the top row, whatever order childItems() gives.
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    return rows;
}

// The rows the list shows, top to bottom: user name and the full name shown.
QList<QPair<QString, QString>> shownRows(Ombrix* window)
{
    // A QList of pairs keeps the top-to-bottom order, so a comparison checks order as well as
    // content. A row without a "fullName" child contributes an empty name.
    QList<QPair<QString, QString>> rows;
    for (QQuickItem* item : contactRows(window)) {
        QObject* name = item->findChild<QObject*>(QStringLiteral("fullName"));
        rows.append(qMakePair(item->property("user").toString(), name ? name->property("text").toString() : QString()));
    }
    return rows;
}

// How much of the on-line mark a contact's row shows: 1 on-line, 0.5 away,
// 0.3 do not disturb, 0 off-line.
qreal shownStatus(Ombrix* window, const QString& user)
{
    // Returns -1 for a user with no visible row. For a listed row, the "status" child is
    // dereferenced unchecked.
    for (QQuickItem* item : contactRows(window)) {
        if (item->property("user").toString() == user)
            return item->findChild<QQuickItem*>(QStringLiteral("status"))->opacity();
    }
    return -1;
}

QImage picture(const QPixmap& pixmap)
{
    // Converted to ARGB32 so that pictures from different sources compare pixel by pixel.
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage statusButtonPicture(Ombrix* window)
{
    // Takes the header's status button from the central pane at 16×16, the same size statusPicture
    // uses.
    QToolButton* button = window->mainContainer()->findChild<QToolButton*>(QStringLiteral("statusButton"));
    return picture(button->icon().pixmap(16, 16));
}

QImage statusPicture(const QString& name)
{
    // The resource path is built from the name: "away" gives ":/Ombrix/Resources/status_away.png".
    // A missing resource yields a null image.
    return picture(QIcon(QStringLiteral(":/Ombrix/Resources/status_") + name + QStringLiteral(".png")).pixmap(16, 16));
}

QStringList menuTitles(QMenuBar* bar)
{
    QStringList titles;
    // Returns each top-level menu's title in menu-bar order, so a comparison checks the order too.
    for (QAction* action : bar->actions())
        titles.append(action->text());
    return titles;
}

QImage iconImage(const QIcon& icon)
{
    // Drawn at 20×20 to match VGraphicsOperations::statusImage(…, 20), which the tray icon is
    // compared with.
    return icon.pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// m_home, the service process and bob's connection live for the whole run. init builds a fresh
// Ombrix for each test and cleanup logs it out and destroys it. The quit tests stop the client
// core, and m_coreStopped makes every later test skip.
class TestOmbrix : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructionWithThePlugin();
    void geometryFromSettings_data();
    void geometryFromSettings();
    void closeMinimisesAndTrayRestores();
    void activityNotification_data();
    void activityNotification();
    void laterStartShowsTheWindow();
    void helpAndInviteOpenTheirPages_data();
    void helpAndInviteOpenTheirPages();
    void changePassword_data();
    void changePassword();
    void aboutText();
    void polishWindow();
    void windowStateKeptPerAccount();
    void loginShowsContactsWithStatuses();
    void paneFollowsTheWindowsEvents();
    void offLineLoginSaysNotConnected();
    void logOutWhileReconnecting();
    void failedLoginStaysOnLoginPage_data();
    void failedLoginStaysOnLoginPage();
    void logOutReturnsToLoginPage_data();
    void logOutReturnsToLoginPage();
    void logOutDuringLoginGivesItUp();
    void logOutDuringTheStatusRequestGivesTheLoginUp();
    // The client core stops once per process: each quit runs alone (see main).
    void quitLogsOutFirst();
    void quitDuringLogin();
    void quitDuringTheStatusRequest();
    void logOutThenQuit();
    void handOverAskedDuringLogOut();
    void quitDuringTheHandOver();

private:
    // The login form and the central pane are forms of their own and share
    // object names ("pushButton", "label_3", "frame"): each is searched on its own.
    template<typename T>
    T* widget(const char* name) const
    {
        return widgetIn<T>(m_window.get(), name);
    }
    template<typename T>
    T* loginWidget(const char* name) const
    {
        return widgetIn<T>(m_window->findChild<uiLoginWidget*>(), name);
    }
    template<typename T>
    T* paneWidget(const char* name) const
    {
        return widgetIn<T>(m_window->mainContainer(), name);
    }
    template<typename T>
    static T* widgetIn(QWidget* root, const char* name)
    {
        // A null root, such as the login form or pane not existing yet, gives null and the same
        // warning as a missing widget.
        T* found = root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
        if (!found)
            qWarning("no widget %s", name);
        return found;
    }
    void typeAndClick(const QString& user, const QString& password);
    // The service's answer to the next login never comes, and the library
    // waits for it an hour: only giving the waits up ends the login.
    void holdLoginAnswer();
    // The service answers the login, takes the status request that follows
    // and holds its answer as long as the library waits for it (an hour);
    // act runs on the GUI thread once the request is there.
    void holdStatusAnswer(const std::function<void()>& act);
    // Sets m_coreStopped before running runQuitLoop, so later tests skip even when this quit test
    // fails partway.
    int runQuit(const std::function<void()>& start);
    // Answers each modal dialog as it comes up, until stopped.
    // With a screenshot name, each dialog is saved before it is answered.
    QStringList answerDialogs(const std::function<void()>& open, const QString& typed, bool cancel,
                              const QString& screenshot = QString());
    bool onLoginPage() const;
    QString statusText() const { return widget<QLabel>("statusText")->text(); }
    QString pluginLog() const { return m_home.filePath(QStringLiteral("testplugin.log")); }
    int pluginCalls(const QString& call) const { return TestPluginLog::calls(pluginLog(), call).size(); }

    // Since main sets TMPDIR first, this folder lands under the run's temporary folder.
    QTemporaryDir m_home;
    StandinProcess m_standin;
    // Created after MainClass exists and bound to its io service. It must outlive m_bob and is
    // reset last.
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    // bob's own logged-in client, so that alice sees a contact on-line whose status the tests can
    // change.
    QSharedPointer<TcpConnection> m_bob;
    std::unique_ptr<Ombrix> m_window;
    // Becomes true in runQuit and is never cleared.
    bool m_coreStopped = false;
};

void TestOmbrix::initTestCase()
{
    failOnQmlLoadErrors();
    keepThreadDebugOutOfTestLog();
    // As the program does before its window.
    registerQmlModules();
    QVERIFY(m_home.isValid());
    MainClass* hub = MainClass::instance();
    QVERIFY(hub);

    // The recording plug-in in the plug-ins folder, so the window's loading shows.
    qputenv(TestPluginLog::environmentVariable(), QFile::encodeName(pluginLog()));
    // The control file lists the plug-in features to switch on. constructionWithThePlugin checks
    // each of them: a menu, a dock, a status-bar label and a settings page.
    const QString control = m_home.filePath(QStringLiteral("testplugin.control"));
    QVERIFY(TestPluginLog::appendControl(
        control, QJsonObject{{QStringLiteral("enable"),
                              QJsonArray{TestPluginLog::Feature::menu(), TestPluginLog::Feature::dock(),
                                         TestPluginLog::Feature::statusBar(), TestPluginLog::Feature::settings()}}}));
    // The plug-in is pointed at the control file before the plug-in file is copied and any window
    // loads it.
    qputenv(TestPluginLog::controlVariable(), QFile::encodeName(control));
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    QVERIFY(QDir().mkpath(plugins));
    // QFile::copy does not overwrite, so the plug-ins folder must be empty at the start of the
    // run.
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), plugins + QStringLiteral("/libtestplugin.so")));

    // alice lists bob and carol, who both list alice back. carol never logs in. erin has no
    // contacts and gives windowStateKeptPerAccount a second account.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{person(QStringLiteral("alice"), AlicePassword, QStringLiteral("Alice Lindqvist"),
                           {QStringLiteral("bob"), QStringLiteral("carol")}),
                    person(QStringLiteral("bob"), BobPassword, QStringLiteral("Bob Okafor"), {QStringLiteral("alice")}),
                    person(QStringLiteral("carol"), QStringLiteral("carol-pw"), QStringLiteral("Carol Dubois"),
                           {QStringLiteral("alice")}),
                    person(QStringLiteral("erin"), QStringLiteral("erin-pw"), QStringLiteral("Erin Sato"), {})}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
    // Only the authority (host and port) of the service's web base is passed on;
    // helpAndInviteOpenTheirPages expects webBase() plus each page's path.
    BuildConfig::setWebHost(QUrl(m_standin.webBase()).authority());

    // Bob is on-line and away; carol stays off-line.
    m_strand.reset(new boost::asio::io_context::strand(hub->ioService()));
    m_bob.reset(new TcpConnection(hub->ioService(), *m_strand));
    QVERIFY(m_bob->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey()));
    // The login comes before the status update, which goes over bob's session. Status 2 shows as
    // away in alice's list.
    QVERIFY(VServerCommands::Login(QStringLiteral("bob"), BobPassword, m_bob));
    QVERIFY(VServerCommands::UpdateUserStatus(2, m_bob));
}

void TestOmbrix::cleanupTestCase()
{
    // Teardown runs in order: bob's link closes, then the service stops, then the core shuts down,
    // and the strand goes last.
    if (m_bob)
        m_bob->disconnectFromHost();
    m_bob.reset();
    m_standin.stop();
    MainClass::instance()->shutdown();
    m_strand.reset();
}

void TestOmbrix::init()
{
    // Skips with a message instead of failing, since no window can log in once the core has
    // stopped.
    if (m_coreStopped)
        QSKIP("the client core has stopped in this process; ctest runs each quit on its own");
    // Removes the refusals, drops and delays of earlier tests.
    m_standin.control().clearHooks();
    // A default-constructed MondrelTimeouts undoes the hour-long request wait set by
    // holdLoginAnswer or holdStatusAnswer.
    MondrelTimeouts::set(MondrelTimeouts());
    MainClass::setSessionTimings(5000, 5000);
    // A test may leave bob at 3; setting 2 again keeps the away expectation true.
    QVERIFY(VServerCommands::UpdateUserStatus(2, m_bob));
    // Clearing the saved size and position and turning full screen off makes every window open
    // from its own form size, centred, unless a test sets the values itself.
    PSettings::SetValue(QStringLiteral("mainwindow/size"), QVariant());
    PSettings::SetValue(QStringLiteral("mainwindow/position"), QVariant());
    PSettings::SetValue(QStringLiteral("mainwindow/isFullScreen"), false);
    m_window.reset(new Ombrix);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    saveScreenshot(m_window.get(), QStringLiteral("window-login"));
}

void TestOmbrix::cleanup()
{
    // Logs out only an open session, so a test that failed halfway leaves nothing logged in for
    // the next window.
    if (m_window && m_window->session()->isLoggedIn())
        m_window->session()->logOut();
    m_window.reset();
}

void TestOmbrix::typeAndClick(const QString& user, const QString& password)
{
    QLineEdit* userEdit = loginWidget<QLineEdit>("lineEdit");
    QLineEdit* passwordEdit = loginWidget<QLineEdit>("lineEdit_2");
    // Both fields are cleared, because the user name survives a log-out and typing would append to
    // it.
    userEdit->clear();
    passwordEdit->clear();
    QTest::keyClicks(userEdit, user);
    QTest::keyClicks(passwordEdit, password);
    // Tests read the outcome as soon as this returns, so the login runs within the click.
    QTest::mouseClick(loginWidget<QPushButton>("pushButton"), Qt::LeftButton);
}

bool TestOmbrix::onLoginPage() const
{
    // The first QStackedWidget under the window switches between the login form and the central
    // pane. The result is true while its current page holds the login's user field.
    return m_window->findChild<QStackedWidget*>()->currentWidget()->isAncestorOf(loginWidget<QLineEdit>("lineEdit"));
}

void TestOmbrix::constructionWithThePlugin()
{
    QMenuBar* bar = m_window->menuBar();
    // The plug-in's menu is placed between the window's first menu and Tools, in the order shown.
    QCOMPARE(menuTitles(bar), (QStringList{QStringLiteral("Dovrecan"), QStringLiteral("Test Plug-in"),
                                           QStringLiteral("Tools"), QStringLiteral("Help")}));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Dovrecan"));
    QVERIFY(!m_window->windowIcon().isNull());
    // Status and Tools stay disabled until a login, as do the three account actions below; only
    // Quit works while logged out.
    for (const char* name : {"menuStatus", "menuTools"})
        QVERIFY2(!widget<QMenu>(name)->isEnabled(), name);
    for (const char* name : {"actionChange_Password", "actionLog_out", "actionDashboard"})
        QVERIFY2(!m_window->findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(m_window->findChild<QAction*>(QStringLiteral("actionQuit"))->isEnabled());

    // The plug-in's dock exists from construction on, but it stays hidden and its toggle stays
    // disabled until a login.
    QDockWidget* dock = widget<QDockWidget>(TestPluginLog::DockName);
    QVERIFY(dock);
    QVERIFY(!dock->isVisible());
    QVERIFY(!dock->toggleViewAction()->isEnabled());
    QLabel* pluginStatus = widget<QLabel>(TestPluginLog::StatusName);
    QVERIFY(pluginStatus && pluginStatus->isVisible());
    // The plug-in's label sits directly in the window's status bar and is visible even before a
    // login.
    QCOMPARE(pluginStatus->parentWidget(), m_window->statusBar());

    // The settings dialog lists "Main" first and the plug-in's page second, with an icon.
    auto* pages = m_window->settings()->findChild<QListWidget*>();
    QVERIFY(pages);
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->item(0)->text(), QStringLiteral("Main"));
    QCOMPARE(pages->item(1)->text(), QStringLiteral("testplugin"));
    QVERIFY(!pages->item(1)->icon().isNull());
    // Logged out, the tray shows the status-0 picture, the same one an off-line contact gets.
    QCOMPARE(iconImage(m_window->trayIcon()->icon()),
             VGraphicsOperations::statusImage(0, 20).convertToFormat(QImage::Format_ARGB32));
    QCOMPARE(m_window->trayIcon()->toolTip(), QStringLiteral("Dovrecan"));

    // Logged in: menus, dock and the tray follow the account.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    QVERIFY(widget<QMenu>("menuStatus")->isEnabled());
    QVERIFY(m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->isEnabled());
    QVERIFY(dock->isVisible());
    QVERIFY(dock->toggleViewAction()->isEnabled());
    // On the first login the dock is placed in the right-hand area.
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // After the login the tray shows status 1; it is retried for 1.5 seconds because it follows
    // the session asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(iconImage(m_window->trayIcon()->icon()),
                              VGraphicsOperations::statusImage(1, 20).convertToFormat(QImage::Format_ARGB32), 1500);
    saveScreenshot(m_window.get(), QStringLiteral("ombrix-logged-in"));

    // Away from the menu: the tray follows within a second.
    m_window->findChild<QAction*>(QStringLiteral("actionAway"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(iconImage(m_window->trayIcon()->icon()),
                              VGraphicsOperations::statusImage(2, 20).convertToFormat(QImage::Format_ARGB32), 1500);

    // The status is set back to Available before the log-out.
    m_window->findChild<QAction*>(QStringLiteral("actionAvailable"))->trigger();
    m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger();
    // The log-out goes through the menu action, so the wait is for both the session and the page.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->session()->isLoggedIn() && onLoginPage(), 20000);
    QVERIFY(!dock->isVisible());
    QVERIFY(!widget<QMenu>("menuTools")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(iconImage(m_window->trayIcon()->icon()),
                              VGraphicsOperations::statusImage(0, 20).convertToFormat(QImage::Format_ARGB32), 1500);
}

void TestOmbrix::geometryFromSettings_data()
{
    QTest::addColumn<QVariant>("size");
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<QPoint>("expectedPosition"); // (-1, -1): centred
    // The form's own size, used whenever the saved size is missing or rejected.
    const QSize form(905, 617);
    QTest::newRow("nothing saved") << QVariant() << QVariant() << false << form << QPoint(-1, -1);
    QTest::newRow("size and place") << QVariant(QSize(800, 600)) << QVariant(QPoint(30, 40)) << false
                                    << QSize(800, 600) << QPoint(30, 40);
    // The window is never smaller than its panels need.
    QTest::newRow("below the minimum") << QVariant(QSize(640, 480)) << QVariant(QPoint(30, 40)) << false
                                       << QSize(760, 560) << QPoint(30, 40);
    // A zero width, a negative size or an absurd size discards the saved size but keeps the saved
    // position.
    QTest::newRow("width 0 ignored") << QVariant(QSize(0, 480)) << QVariant(QPoint(30, 40)) << false << form
                                     << QPoint(30, 40);
    QTest::newRow("negative size ignored") << QVariant(QSize(-5, -5)) << QVariant(QPoint(30, 40)) << false << form
                                           << QPoint(30, 40);
    QTest::newRow("absurd size ignored") << QVariant(QSize(900000, 900000)) << QVariant(QPoint(30, 40)) << false
                                         << form << QPoint(30, 40);
    // Position (0, 0) and a point off every screen both lead to centring with the saved size.
    QTest::newRow("(0, 0) centred") << QVariant(QSize(800, 600)) << QVariant(QPoint(0, 0)) << false
                                    << QSize(800, 600) << QPoint(-1, -1);
    QTest::newRow("off every screen centred") << QVariant(QSize(800, 600)) << QVariant(QPoint(-40000, 50000)) << false
                                              << QSize(800, 600) << QPoint(-1, -1);
    // With full screen saved, size and position are not checked.
    QTest::newRow("full screen wins") << QVariant(QSize(800, 600)) << QVariant(QPoint(30, 40)) << true << QSize()
                                      << QPoint();
}

void TestOmbrix::geometryFromSettings()
{
    QFETCH(QVariant, size);
    QFETCH(QVariant, position);
    QFETCH(bool, fullScreen);
    QFETCH(QSize, expectedSize);
    QFETCH(QPoint, expectedPosition);
    // The old window is destroyed before the values are written, so these are the last values
    // written before the new window reads them.
    m_window.reset();
    PSettings::SetValue(QStringLiteral("mainwindow/size"), size);
    PSettings::SetValue(QStringLiteral("mainwindow/position"), position);
    PSettings::SetValue(QStringLiteral("mainwindow/isFullScreen"), fullScreen);
    // Only constructed, not shown; the geometry set in the constructor is what gets checked.
    m_window.reset(new Ombrix);
    if (fullScreen) {
        QVERIFY(m_window->isFullScreen());
        return;
    }
    QVERIFY(!m_window->isFullScreen());
    QCOMPARE(m_window->size(), expectedSize);
    if (expectedPosition == QPoint(-1, -1)) {
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        // Centring uses integer division on the primary screen: a 1024×768 screen with an 800×600
        // window gives (112, 84).
        expectedPosition = QPoint(desktop.width() / 2 - expectedSize.width() / 2,
                                  desktop.height() / 2 - expectedSize.height() / 2);
    }
    QCOMPARE(m_window->pos(), expectedPosition);
}

void TestOmbrix::closeMinimisesAndTrayRestores()
{
    // Offscreen there is no tray host, yet the icon reads visible after show().
    QVERIFY(m_window->trayIcon()->isVisible());
    // Closing is refused: close() returns false and the window minimises instead of closing.
    QVERIFY(!m_window->close());
    QTRY_VERIFY(m_window->isMinimized());

    // A single tray click leaves the window minimised; only a double click restores it.
    emit m_window->trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isMinimized());
    emit m_window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QTRY_VERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());

    // The tray menu: the status submenu, three window actions, and Quit.
    QStringList items;
    for (QAction* action : m_window->trayMenu()->actions())
        items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, (QStringList{QStringLiteral("Status"), QStringLiteral("Mi&nimize"), QStringLiteral("Ma&ximize"),
                                 QStringLiteral("&Restore"), QStringLiteral("-"), QStringLiteral("&Quit")}));
}

void TestOmbrix::activityNotification_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<bool>("popUp");
    // An active window gets no alert and no pop-up. A minimised one is alerted either way, but
    // shows a pop-up only when there is text.
    QTest::newRow("active") << false << QStringLiteral("bob says hello") << 0 << false;
    QTest::newRow("minimised with text") << true << QStringLiteral("bob says hello") << 1 << true;
    QTest::newRow("minimised without text") << true << QString() << 1 << false;
}

void TestOmbrix::activityNotification()
{
    QFETCH(bool, minimised);
    QFETCH(QString, text);
    QFETCH(int, alerts);
    QFETCH(bool, popUp);
    int alerted = 0;
    // The hook counts alerts instead of calling QApplication::alert, so the count can be checked.
    Ombrix::setAlertHook([&](QWidget*) { ++alerted; });

    // Offscreen activation and minimising are not reported as on a desktop:
    // the events the desktop would send are sent here.
    QEvent activate(QEvent::WindowActivate);
    // The activation event must come first, so the window counts as active before any minimising.
    QCoreApplication::sendEvent(m_window.get(), &activate);
    if (minimised) {
        m_window->setWindowState(Qt::WindowMinimized);
        // The state-change event carries the old state (none); the window has just been set to
        // minimised.
        QWindowStateChangeEvent change(Qt::WindowNoState);
        QCoreApplication::sendEvent(m_window.get(), &change);
    }
    QCOMPARE(m_window->isWindowMinimized(), minimised);
    MainClass::instance()->dispatcher()->displayActivityNotification(text);
    // The default hook is restored before any check can fail, so a failed test does not leave a
    // hook that captures this test's local counter.
    Ombrix::setAlertHook([](QWidget* window) { QApplication::alert(window); });

    QCOMPARE(alerted, alerts);
    NotifyWindow* notify = m_window->notifyWindow();
    QCOMPARE(notify->isVisible(), popUp);
    if (popUp) {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // The pop-up sits 215 pixels from the right and 115 from the bottom of the available area.
        // For example, 1920×1080 gives (1705, 965).
        QCOMPARE(notify->pos(), QPoint(available.width() - 215, available.height() - 115));
        QVERIFY(notify->windowFlags() & Qt::Tool);
        QVERIFY(notify->windowFlags() & Qt::WindowStaysOnTopHint);
        saveScreenshot(notify, QStringLiteral("ombrix-activity"));
        // Hidden so that the pop-up does not stay up into later tests.
        notify->hide();
    }
}

void TestOmbrix::laterStartShowsTheWindow()
{
    // A short peer wait lets the silent connection be dropped within QTRY's default wait.
    m_window->localServer()->setPeerWait(300);
    // Minimised first, so that the window being restored is visible in the check below.
    m_window->showMinimized();
    QSignalSpy shown(m_window.get(), &Ombrix::signalShownForLaterStart);

    // One that connects and says nothing does not hold the window up.
    QLocalSocket silent;
    silent.connectToServer(m_window->localServer()->fullServerName());
    QVERIFY(silent.waitForConnected(5000));
    // Other bytes get no answer.
    QLocalSocket other;
    other.connectToServer(m_window->localServer()->fullServerName());
    QVERIFY(other.waitForConnected(5000));
    // One letter off the wake-up text, which must get no answer and must not wake the window.
    other.write("dovrecanwakeuq");
    QLocalSocket wakeUp;
    wakeUp.connectToServer(m_window->localServer()->fullServerName());
    QVERIFY(wakeUp.waitForConnected(5000));
    wakeUp.write("dovrecanwakeup");
    QTRY_COMPARE(shown.count(), 1);
    QByteArray answer;
    // The answer may arrive in pieces; each retry appends what has come since, until it reads
    // "isrunning".
    QTRY_COMPARE(answer += wakeUp.readAll(), QByteArray("isrunning"));
    QVERIFY(!m_window->isMinimized());
    // The silent peer is disconnected by the server, not by this test.
    QTRY_COMPARE(silent.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(other.readAll(), QByteArray());
}

void TestOmbrix::helpAndInviteOpenTheirPages_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("path");
    QTest::newRow("help") << QStringLiteral("actionHelp") << QStringLiteral("/pages/help/help.aspx");
    QTest::newRow("invite") << QStringLiteral("actionInform_friends_about_Ombrix")
                            << QStringLiteral("/pages/invitefriends.aspx");
}

void TestOmbrix::helpAndInviteOpenTheirPages()
{
    QFETCH(QString, action);
    QFETCH(QString, path);
    UrlCatcher catcher;
    // The catcher takes http URLs in place of the desktop, so no browser opens and each URL is
    // recorded through its openUrl slot.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "openUrl");
    m_window->findChild<QAction*>(action)->trigger();
    // The handler is removed before the checks, so a failure does not leave it registered for
    // later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.urls.size(), 1);
    // Exactly one URL opens, made of the service's web base and the page's path.
    QCOMPARE(catcher.urls.first().toString(), m_standin.webBase() + path);
}

QStringList TestOmbrix::answerDialogs(const std::function<void()>& open, const QString& typed, bool cancel,
                                      const QString& screenshot)
{
    QStringList seen;
    QTimer answer;
    // open() blocks in each dialog's modal loop, and the timer keeps firing inside that loop; any
    // modal other than an input dialog or a message box is left open.
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !screenshot.isEmpty())
            saveScreenshot(modal, screenshot + QLatin1Char('-') + QString::number(seen.size() + 1));
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            seen.append(input->labelText());
            input->setTextValue(typed);
            // The typed text is set even when the dialog is cancelled; rejecting it keeps that
            // text from the service.
            cancel ? input->reject() : input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.append(box->text());
            box->accept();
        }
    });
    // Polls every 50 milliseconds, until open() has returned and the timer is stopped.
    answer.start(50);
    open();
    answer.stop();
    return seen;
}

void TestOmbrix::changePassword_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("seen");
    QTest::addColumn<QString>("passwordAfter");
    const QString label = QStringLiteral("New Password:");
    // Cancelling shows only the input dialog and keeps the old password. "accepted" is the last
    // row, because it changes carol's password in the running service while the earlier rows log
    // in with "carol-pw".
    QTest::newRow("cancelled") << QStringLiteral("cancel") << QStringList{label} << QStringLiteral("carol-pw");
    QTest::newRow("refused by the service")
        << QStringLiteral("refuse") << QStringList{label, QStringLiteral("Your password could not be changed")}
        << QStringLiteral("carol-pw");
    QTest::newRow("accepted") << QStringLiteral("accept")
                              << QStringList{label, QStringLiteral("Your password has been changed")}
                              << QStringLiteral("carol-new-pw");
}

void TestOmbrix::changePassword()
{
    QFETCH(QString, how);
    QFETCH(QStringList, seen);
    QFETCH(QString, passwordAfter);
    // carol is used so that alice's password stays the same for every other test.
    typeAndClick(QStringLiteral("carol"), QStringLiteral("carol-pw"));
    QVERIFY(m_window->session()->isLoggedIn());
    if (how == QLatin1String("refuse"))
        m_standin.control().refuse(ServerProtocol::command(QStringLiteral("setPassword")), 1);
    QAction* action = m_window->findChild<QAction*>(QStringLiteral("actionChange_Password"));
    QCOMPARE(answerDialogs([action] { action->trigger(); }, QStringLiteral("carol-new-pw"),
                           how == QLatin1String("cancel")),
             seen);
    // Hooks are cleared before the next login, so nothing left here can turn it down.
    m_standin.control().clearHooks();

    // The service takes exactly the password the dialog confirmed.
    m_window->session()->logOut();
    typeAndClick(QStringLiteral("carol"), passwordAfter);
    QVERIFY(m_window->session()->isLoggedIn());
    // No reconnect loop is running, so this was a real on-line login with the new password and not
    // an off-line one from the saved account.
    QVERIFY(!MainClass::instance()->isReconnecting());
}

void TestOmbrix::aboutText()
{
    QAction* about = m_window->findChild<QAction*>(QStringLiteral("actionAbout"));
    const QStringList seen = answerDialogs([about] { about->trigger(); }, QString(), false);
    QCOMPARE(seen.size(), 1);
    // The about text is split on "\r\n" into four lines: the name, a non-empty line, "version
    // 1.0", and the minor version from MainClass::getVersion.
    const QStringList lines = seen.first().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Dovrecan"));
    QVERIFY(!lines.at(1).isEmpty());
    QCOMPARE(lines.at(2), QStringLiteral("version 1.0"));
    QCOMPARE(lines.at(3), QStringLiteral("Minor ver.") + QString::number(MainClass::instance()->getVersion()));
}

void TestOmbrix::polishWindow()
{
    // As main does on a Polish desktop, before the window is built.
    QTranslator translator;
    // The translator is installed before the window is built, because the window takes its texts
    // when it is constructed.
    QVERIFY(Translation::install(translator, QStringLiteral("pl_PL")));
    m_window.reset(new Ombrix);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(widget<QMenu>("menuHelp")->title(), QStringLiteral("Pomoc"));
    QCOMPARE(statusText(), QStringLiteral("Wylogowano"));
    saveScreenshot(m_window.get(), QStringLiteral("window-pl-login"));

    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    saveScreenshot(m_window.get(), QStringLiteral("window-pl-pane"));
    // Made as small as it goes, the left panel still holds its list, the strip and the bottom bar.
    const QSize before = m_window->size();
    m_window->resize(1, 1);
    // A 1×1 resize is held at the 760×560 minimum.
    QVERIFY(m_window->width() >= 760 && m_window->height() >= 560);
    saveScreenshot(m_window.get(), QStringLiteral("window-pl-smallest"));
    m_window->resize(before);
    // The refusal brings up the second dialog in Polish and leaves alice's password unchanged for
    // later tests.
    m_standin.control().refuse(ServerProtocol::command(QStringLiteral("setPassword")), 1);
    QAction* action = m_window->findChild<QAction*>(QStringLiteral("actionChange_Password"));
    QCOMPARE(answerDialogs([action] { action->trigger(); }, QStringLiteral("alice-new-pw"), false,
                           QStringLiteral("window-pl-dialog")),
             (QStringList{QStringLiteral("Nowe hasło:"), QStringLiteral("Nie udało się zmienić hasła")}));
    m_standin.control().clearHooks();
    // The texts go back to English with the translator, for the tests after.
    m_window->session()->logOut();
    // The window is destroyed while the Polish translator is still installed. The translator is
    // removed when this function returns, so init builds the next window in English.
    m_window.reset();
}

void TestOmbrix::windowStateKeptPerAccount()
{
    QDockWidget* dock = widget<QDockWidget>(TestPluginLog::DockName);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    // Each account's first login puts the plug-in's dock on the right.
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    // Moving the dock to the left is what alice's layout must keep across her log-out.
    m_window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    m_window->session()->logOut();

    // Another account has a layout of its own.
    typeAndClick(QStringLiteral("erin"), QStringLiteral("erin-pw"));
    QVERIFY(m_window->session()->isLoggedIn());
    // erin has never moved it, so her layout still has the dock on the right.
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    m_window->session()->logOut();

    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    QCOMPARE(m_window->dockWidgetArea(dock), Qt::LeftDockWidgetArea);
    // The dock is put back on the right before logging out, so alice's saved layout has it where
    // it starts.
    m_window->addDockWidget(Qt::RightDockWidgetArea, dock);
    m_window->session()->logOut();
}

void TestOmbrix::loginShowsContactsWithStatuses()
{
    // Loaded with the window, started only by the login.
    QVERIFY(!MainClass::instance()->pluginManager()->pluginObjects().isEmpty());
    const int initsBefore = pluginCalls(QStringLiteral("initPlugin"));

    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(m_window->session()->isLoggedIn());
    QVERIFY(!onLoginPage());
    // The plug-in is loaded with the window but initialised only by the login, once.
    QCOMPARE(pluginCalls(QStringLiteral("initPlugin")), initsBefore + 1);

    QCOMPARE(statusText(), QStringLiteral("Connected"));

    // The central pane, on the dashboard, with alice's name and status.
    MainContainer* pane = m_window->mainContainer();
    // After the login, the stack's current page is the central pane itself.
    QCOMPARE(m_window->findChild<QStackedWidget*>()->currentWidget(), static_cast<QWidget*>(pane));
    QCOMPARE(pane->viewHost()->currentView(), QStringLiteral("messageboard"));
    QCOMPARE(pane->currentUser(), QStringLiteral("alice"));
    // The pane's "label_3" shows the user name, not the full name.
    QCOMPARE(paneWidget<QLabel>("label_3")->text(), QStringLiteral("alice"));
    QVERIFY(!paneWidget<QLabel>("label")->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(statusButtonPicture(m_window.get()), statusPicture(QStringLiteral("online")));
    QVERIFY(paneWidget<QPushButton>("pushButton")->isVisible());
    // Logging out is in the window's own menu.
    QAction* logOut = m_window->findChild<QAction*>(QStringLiteral("actionLog_out"));
    QVERIFY(logOut->isEnabled());
    // Log out sits in the window's first menu.
    QVERIFY(widget<QMenu>("menuOmbrix")->actions().contains(logOut));

    // The away contact is listed above the off-line one.
    const QList<QPair<QString, QString>> expected{qMakePair(QStringLiteral("bob"), QStringLiteral("Bob Okafor")),
                                                  qMakePair(QStringLiteral("carol"), QStringLiteral("Carol Dubois"))};
    // bob, away, is listed above carol, who is off-line. The list fills asynchronously, hence the
    // 20-second retry.
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(m_window.get()), expected, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(m_window.get(), QStringLiteral("bob")), 0.5, 20000);
    QCOMPARE(shownStatus(m_window.get(), QStringLiteral("carol")), 0.0);
    saveScreenshot(m_window.get(), QStringLiteral("window-logged-in"));

    // A contact changing status while the list is shown.
    QVERIFY(VServerCommands::UpdateUserStatus(3, m_bob));
    // bob's status 3 dims his on-line mark to 0.3.
    QTRY_COMPARE_WITH_TIMEOUT(shownStatus(m_window.get(), QStringLiteral("bob")), 0.3, 20000);

    // The own status from the window's menu reaches the pane's header.
    m_window->findChild<QAction*>(QStringLiteral("actionAway"))->trigger();
    // Away from the window's menu reaches the pane's status button asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(statusButtonPicture(m_window.get()), statusPicture(QStringLiteral("away")), 20000);
}

void TestOmbrix::paneFollowsTheWindowsEvents()
{
    MainClass* hub = MainClass::instance();
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    VSignalsDispatcher* dispatcher = hub->dispatcher();

    // Idle arrows until a transfer reports; then transfers in either direction show.
    CQmlResourcesProvider* pictures = hub->resourcesProvider();
    // Before any transfer reports, both arrows show progress 0.
    QCOMPARE(picture(paneWidget<QLabel>("downloadarrow")->pixmap(Qt::ReturnByValue)),
             picture(QPixmap::fromImage(pictures->getTransferArrow(true, 0))));
    QCOMPARE(picture(paneWidget<QLabel>("uploadarrow")->pixmap(Qt::ReturnByValue)),
             picture(QPixmap::fromImage(pictures->getTransferArrow(false, 0))));
    // Download progress for bob and upload progress for carol update the two arrows independently
    // and at once.
    dispatcher->userDownloadProgress(QStringLiteral("bob"), 40);
    dispatcher->userUploadProgress(QStringLiteral("carol"), 75);
    QCOMPARE(picture(paneWidget<QLabel>("downloadarrow")->pixmap(Qt::ReturnByValue)),
             picture(QPixmap::fromImage(pictures->getTransferArrow(true, 40))));
    QCOMPARE(picture(paneWidget<QLabel>("uploadarrow")->pixmap(Qt::ReturnByValue)),
             picture(QPixmap::fromImage(pictures->getTransferArrow(false, 75))));

    // A change of the own data refreshes the header.
    hub->account()->setSetting(QStringLiteral("settings/common/userStatus"), "2");
    dispatcher->personalDataChanged();
    QCOMPARE(statusButtonPicture(m_window.get()), statusPicture(QStringLiteral("away")));

    // The window's Dashboard action returns from a contact's view.
    dispatcher->userActivated(QStringLiteral("bob"));
    QTRY_COMPARE(m_window->mainContainer()->currentUser(), QStringLiteral("bob"));
    m_window->findChild<QAction*>(QStringLiteral("actionDashboard"))->trigger();
    QTRY_COMPARE(m_window->mainContainer()->currentUser(), QStringLiteral("alice"));
    QCOMPARE(m_window->mainContainer()->viewHost()->currentView(), QStringLiteral("messageboard"));
}

void TestOmbrix::offLineLoginSaysNotConnected()
{
    // A first login leaves alice's account saved on this machine.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    m_window->session()->logOut();
    QVERIFY(!m_window->session()->isLoggedIn());

    // The server turns every login down until the hooks are cleared: the
    // client logs in off-line from the saved account and keeps reconnecting.
    MainClass::setSessionTimings(5000, 300);
    // ServerProtocol::command maps the name "Login" to the command the service matches its hooks
    // against.
    const QString login = ServerProtocol::command(QStringLiteral("Login"));
    // The very large count keeps the login refused until clearHooks.
    m_standin.control().refuse(login, 1000000);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    QVERIFY(statusText() != QStringLiteral("Connected"));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Not Connected"), 20000);
    // Both contacts, from the saved account, appear in the QML list without the service.
    QTRY_COMPARE_WITH_TIMEOUT(shownContactCount(m_window.get()), 2, 20000);

    m_standin.control().clearHooks();
    // Once the refusals are cleared, a later reconnect attempt reaches "Connected".
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Connected"), 20000);
}

void TestOmbrix::logOutWhileReconnecting()
{
    MainClass* hub = MainClass::instance();
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    m_window->session()->logOut();

    // Logged in off-line, logged out at once: the reconnect loop's first try
    // falls within the log-out, which must not leave a link it opened.
    MainClass::setSessionTimings(5000, 300);
    m_standin.control().refuse(ServerProtocol::command(QStringLiteral("Login")), 1000000);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    // "Not Connected" must already show when the click returns, since the log-out follows at once.
    QCOMPARE(statusText(), QStringLiteral("Not Connected"));
    m_window->session()->logOut();
    QVERIFY(!m_window->session()->isLoggedIn());
    // Both the reconnect loop and its connection must be gone once logOut returns.
    QVERIFY(!hub->isReconnecting());
    QVERIFY(!hub->mainConnection());
}

void TestOmbrix::failedLoginStaysOnLoginPage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << QStringLiteral("alice") << QStringLiteral("not-alice-pw");
    QTest::newRow("unknown user") << QStringLiteral("dave") << QStringLiteral("dave-pw");
}

void TestOmbrix::failedLoginStaysOnLoginPage()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    typeAndClick(user, password);
    // A wrong password and an unknown user both end in exactly one failed signalLoginFinished.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!m_window->session()->isLoggedIn());
    QVERIFY(onLoginPage());
    QLabel* error = loginWidget<QLabel>("loginMessage");
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), LoginFailed);
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    // A failed login keeps no connection to the service open.
    QVERIFY(!MainClass::instance()->mainConnection());

    // The next attempt clears the message once it succeeds.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    // After a good login the form's message label is no longer visible.
    QVERIFY(!error->isVisible());
}

void TestOmbrix::logOutReturnsToLoginPage_data()
{
    QTest::addColumn<QString>("how");
    // "click" uses real mouse clicks on the menu bar and then on the menu; "menu" triggers the
    // action directly; "server" pushes Local::Logout from the service.
    QTest::newRow("Dovrecan menu clicked") << QStringLiteral("click");
    QTest::newRow("menu") << QStringLiteral("menu");
    QTest::newRow("server's Local::Logout") << QStringLiteral("server");
}

void TestOmbrix::logOutReturnsToLoginPage()
{
    QFETCH(QString, how);
    MainClass* hub = MainClass::instance();
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    // Counted before the login, so exactly one closePlugin per log-out can be checked.
    const int closesBefore = pluginCalls(QStringLiteral("closePlugin"));

    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    QCOMPARE(finished.count(), 1);
    // Waiting for both contacts means the counts of 0 after the log-out prove the list was
    // emptied.
    QTRY_COMPARE_WITH_TIMEOUT(shownContactCount(m_window.get()), 2, 20000);
    if (how == QLatin1String("click")) {
        QMenu* menu = widget<QMenu>("menuOmbrix");
        QMenuBar* bar = m_window->menuBar();
        // The click lands at the centre of the menu's title in the bar.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        // The item is clicked only after the menu is visible, since its geometry is used for the
        // click.
        QTRY_VERIFY(menu->isVisible());
        QAction* logOut = m_window->findChild<QAction*>(QStringLiteral("actionLog_out"));
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(logOut).center());
    } else if (how == QLatin1String("menu")) {
        m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger();
    } else {
        MtkConfig logout;
        logout.SetID();
        // A command object with its own ID and "command" set to "Local::Logout", pushed to alice's
        // session.
        logout.sv(QStringLiteral("command"), QStringLiteral("Local::Logout"));
        QVERIFY(m_standin.control().push(QStringLiteral("alice"), logout));
    }

    QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, 20000);
    QVERIFY(!m_window->session()->isLoggedIn());
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    QVERIFY(!loginWidget<QLabel>("loginMessage")->isVisible());
    QVERIFY(loginWidget<QLineEdit>("lineEdit_2")->text().isEmpty());
    QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->isEnabled());
    // Nothing of alice's is left to show or to use.
    QCOMPARE(hub->dataModels()->usersList()->rowCount(), 0);
    QCOMPARE(shownContactCount(m_window.get()), 0);
    QVERIFY(hub->account()->getUserName().isEmpty());
    QVERIFY(!hub->mainConnection());
    QCOMPARE(pluginCalls(QStringLiteral("closePlugin")), closesBefore + 1);

    // A later status text of the ended session does not cover "Logged Out".
    hub->dispatcher()->setStatusText(QStringLiteral("Connecting..."));
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));

    // Logging in again works from the page it returned to.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
}

void TestOmbrix::logOutDuringLoginGivesItUp()
{
    MainClass* hub = MainClass::instance();
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    // Must run before the click, so the login's request meets both the hour-long wait and the
    // drop.
    holdLoginAnswer();
    bool loggingInWhenAsked = false;
    // Queued to fire inside the login's wait, where it records that the session is still logging
    // in and then calls the dispatcher's logout.
    QTimer::singleShot(0, hub->dispatcher(), [&] {
        loggingInWhenAsked = m_window->session()->state() == SessionFlow::State::LoggingIn;
        hub->dispatcher()->logout();
    });
    // Without a saved account, nothing opens without the service.
    QFile::remove(VCommonOperations::userStorageFolder(QStringLiteral("alice")) + QStringLiteral("/account.acc"));
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(loggingInWhenAsked);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    // A login that never finished was never logged in, so no signalLoggedOut follows.
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    QVERIFY(!hub->mainConnection());

    // The waits count again for the next login.
    m_standin.control().clearHooks();
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
}

// The account is open, but the service sits on the status request: the
// log-out ends the wait, and the window is back at the login page.
void TestOmbrix::logOutDuringTheStatusRequestGivesTheLoginUp()
{
    MainClass* hub = MainClass::instance();
    SessionFlow* session = m_window->session();
    QSignalSpy finished(session, &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(session, &SessionFlow::signalLoggedOut);
    bool loggingInWhenAsked = false;
    // Runs once the status request has reached the service, while the session is still logging in.
    holdStatusAnswer([&] {
        loggingInWhenAsked = session->state() == SessionFlow::State::LoggingIn;
        hub->dispatcher()->logout();
    });
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(loggingInWhenAsked);
    QCOMPARE(finished.count(), 1);
    // The session reports one signalLoginFinished and then one signalLoggedOut from the log-out.
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!session->isLoggedIn());
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    QVERIFY(hub->account()->getUserName().isEmpty());
    QVERIFY(!hub->mainConnection());
}

void TestOmbrix::holdLoginAnswer()
{
    MondrelTimeouts timeouts;
    timeouts.request = 3600000;
    // The timeout is set before the service starts dropping Login, so the first dropped request
    // already waits the hour; init restores the default.
    MondrelTimeouts::set(timeouts);
    m_standin.control().dropRequests(ServerProtocol::command(QStringLiteral("Login")));
}

void TestOmbrix::holdStatusAnswer(const std::function<void()>& act)
{
    MondrelTimeouts timeouts;
    timeouts.request = 3600000;
    MondrelTimeouts::set(timeouts);
    const QString command = ServerProtocol::command(QStringLiteral("UpdateUserStatus"));
    // Counts UpdateUserStatus commands among the requests the service has recorded.
    const auto statusRequests = [this, command] {
        int count = 0;
        for (const MtkConfig& request : m_standin.control().records(QStringLiteral("requests")))
            count += request.gv(QStringLiteral("command")) == command ? 1 : 0;
        return count;
    };
    // init sends bob's status update to the service before every test, so new requests are
    // detected against a baseline rather than against zero.
    const int before = statusRequests();
    // The service holds its answer for as long as the client waits.
    m_standin.control().delay(command, timeouts.request);
    // Parented to the window, so an unfired poll goes away with it.
    QTimer* poll = new QTimer(m_window.get());
    connect(poll, &QTimer::timeout, poll, [poll, before, statusRequests, act] {
        if (statusRequests() == before)
            return;
        // Stopped and scheduled for deletion before act, so that act runs once even when it spins
        // the event loop, as a quit does.
        poll->stop();
        poll->deleteLater();
        act();
    });
    // Checks every 20 milliseconds, from the GUI thread.
    poll->start(20);
}

int TestOmbrix::runQuit(const std::function<void()>& start)
{
    m_coreStopped = true;
    return runQuitLoop(m_window.get(), start);
}

void TestOmbrix::quitLogsOutFirst()
{
    MainClass* hub = MainClass::instance();
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    QSignalSpy ended(m_window.get(), &Ombrix::signalBrevantWithoutApplicationQuitEnded);
    Ombrix* window = m_window.get();
    bool loggedInWhenQuitAsked = false;
    // Above the central pane's least width.
    m_window->resize(960, 640);
    m_window->move(60, 70);

    const int result = runQuit([&] {
        typeAndClick(QStringLiteral("alice"), AlicePassword);
        loggedInWhenQuitAsked = window->session()->isLoggedIn();
        window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
    });
    QCOMPARE(result, 0);
    QVERIFY(loggedInWhenQuitAsked);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(loggedOut.count(), 1);
    // The quit emits signalBrevantWithoutApplicationQuitEnded once.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!window->session()->isLoggedIn());
    QVERIFY(hub->account()->getUserName().isEmpty());
    QVERIFY(!hub->mainConnection());
    // The geometry is kept for the next start.
    QCOMPARE(PSettings::GetValue(QStringLiteral("mainwindow/size")).toSize(), QSize(960, 640));
    // The saved position is compared with where the window actually ended up, not with (60, 70).
    QCOMPARE(PSettings::GetValue(QStringLiteral("mainwindow/position")).toPoint(), window->pos());
    // Every thread of the client core has stopped.
    QVERIFY(hub->ioService().stopped());
}

void TestOmbrix::quitDuringLogin()
{
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    Ombrix* window = m_window.get();
    // The service never answers the login, and nothing but the quit ends
    // the wait for it.
    holdLoginAnswer();
    bool loggingInWhenQuitAsked = false;
    const int result = runQuit([&] {
        // Queued before the click, so it fires inside the login's wait.
        QTimer::singleShot(0, window, [&] {
            loggingInWhenQuitAsked = window->session()->state() == SessionFlow::State::LoggingIn;
            window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
        });
        typeAndClick(QStringLiteral("alice"), AlicePassword);
    });
    QCOMPARE(result, 0);
    // The window took the quit while the login waited for the service.
    QVERIFY(loggingInWhenQuitAsked);
    QCOMPARE(finished.count(), 1);
    // The login given up by the quit reports failure, and there is no signalLoggedOut, since the
    // session was never logged in.
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(!window->session()->isLoggedIn());
    QVERIFY(!MainClass::instance()->mainConnection());
    QVERIFY(MainClass::instance()->ioService().stopped());
}

// The menu's Quit while the service sits on the login's status request:
// the request is given up, and the quit logs out and ends the program.
void TestOmbrix::quitDuringTheStatusRequest()
{
    Ombrix* window = m_window.get();
    bool loggingInWhenQuitAsked = false;
    const int result = runQuit([&] {
        // Set up inside the loop, before the click, so the login's status request is the one held.
        holdStatusAnswer([&] {
            loggingInWhenQuitAsked = window->session()->state() == SessionFlow::State::LoggingIn;
            window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
        });
        typeAndClick(QStringLiteral("alice"), AlicePassword);
    });
    QCOMPARE(result, 0);
    // The quit came while the session was still logging in.
    QVERIFY(loggingInWhenQuitAsked);
    QVERIFY(!window->session()->isLoggedIn());
    QVERIFY(!MainClass::instance()->mainConnection());
    QVERIFY(MainClass::instance()->ioService().stopped());
}

void TestOmbrix::logOutThenQuit()
{
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    const int closesBefore = pluginCalls(QStringLiteral("closePlugin"));
    Ombrix* window = m_window.get();
    const int result = runQuit([&] {
        window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger();
        // Queued after the log-out starts. QTRY_VERIFY waits inside the loop until it has ended,
        // and only then does the quit follow.
        QTimer::singleShot(0, window, [window] {
            QTRY_VERIFY(!window->session()->isLoggedIn());
            window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
        });
    });
    QCOMPARE(result, 0);
    // The user's data is unloaded at the log-out and again on the way out.
    QCOMPARE(pluginCalls(QStringLiteral("closePlugin")), closesBefore + 2);
    QVERIFY(MainClass::instance()->ioService().stopped());
}

// The installer hand-over asked for while a log-out runs (the worker's
// request reaching the log-out's nested waits) waits for the log-out to end
// and shuts down once; asked again afterwards, it is answered at once.
void TestOmbrix::handOverAskedDuringLogOut()
{
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    const int closesBefore = pluginCalls(QStringLiteral("closePlugin"));
    Ombrix* window = m_window.get();
    SessionFlow* session = window->session();
    QList<SessionFlow::State> statesAtEnd;
    // Records the session's state each time signalBrevantWithoutApplicationQuitEnded is emitted;
    // after the first time, the request and then Quit are queued.
    connect(window, &Ombrix::signalBrevantWithoutApplicationQuitEnded, this, [&] {
        statesAtEnd.append(session->state());
        // Once it has ended, the request again and then the Quit.
        if (statesAtEnd.size() == 1) {
            QTimer::singleShot(0, window, [window] {
                emit window->signalcloseBrevantWithoutApplicationQuit();
                window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
            });
        }
    });
    // Emitting the request as soon as the log-out starts makes it arrive while the log-out is
    // still running.
    connect(session, &SessionFlow::signalLogOutStarted, this,
            [window] { emit window->signalcloseBrevantWithoutApplicationQuit(); });
    const int result =
        runQuit([window] { window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger(); });
    QCOMPARE(result, 0);
    // Three ends, each with the session logged out: the request during the log-out, the request
    // asked again, and the quit.
    QCOMPARE(statesAtEnd.size(), 3);
    for (SessionFlow::State state : statesAtEnd)
        QCOMPARE(state, SessionFlow::State::LoggedOut);
    // The log-out unloaded the user, and the one shutdown again.
    QCOMPARE(pluginCalls(QStringLiteral("closePlugin")), closesBefore + 2);
    QVERIFY(MainClass::instance()->ioService().stopped());
}

// The menu's Quit arriving while the hand-over's shutdown runs waits for it
// to end: the shutdown runs once and the program ends.
void TestOmbrix::quitDuringTheHandOver()
{
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    const int closesBefore = pluginCalls(QStringLiteral("closePlugin"));
    Ombrix* window = m_window.get();
    QSignalSpy ended(window, &Ombrix::signalBrevantWithoutApplicationQuitEnded);
    // The log-out part of the shutdown is over; the client core is next.
    connect(window->session(), &SessionFlow::signalLoggedOut, this,
            [window] { window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger(); });
    const int result = runQuit([window] { emit window->signalcloseBrevantWithoutApplicationQuit(); });
    QCOMPARE(result, 0);
    // Two ends, the hand-over's and the quit's, with a single closePlugin between them.
    QCOMPARE(ended.count(), 2);
    QCOMPARE(pluginCalls(QStringLiteral("closePlugin")), closesBefore + 1);
    QVERIFY(!window->session()->isLoggedIn());
    QVERIFY(MainClass::instance()->ioService().stopped());
}

DOVRECAN_WINDOW_TEST_MAIN(TestOmbrix)

#include "tst_ombrix.moc"

// The program's window driven as a user would, through its fields and
// buttons, against the stand-in: login, the contact list with statuses,
// failed logins, the three ways of logging out and quitting.

#include "contactrowsproxy.h"
#include "cuserslist.h"
#include "mainclass.h"
#include "minimalwindow.h"
#include "psettings.h"
#include "screenshots.h"
#include "sessionflow.h"
#include "serverprotocol.h"
#include "standincontrol.h"
#include "tcpconnection.h"
#include "testpluginlog.h"
#include "vgraphicsoperations.h"
#include "vservercommands.h"

#include <boost/asio/io_context_strand.hpp>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

// The two passwords must be the ones given to person() for alice and bob in the fixture, because
// typeAndClick with them is what every test treats as a good login. LoginFailed is compared word
// for word with the login page's message label.
const QString AlicePassword = QStringLiteral("alice-pw");
const QString BobPassword = QStringLiteral("bob-pw");
const QString LoginFailed = QStringLiteral("The user name or password is wrong.");

// Our peer listener binds every address: take a port nobody holds.
int freePort()
{
    // listen() without a port takes any port the system offers. The probe closes when it leaves
    // scope, so the port is free again when returned. If listen fails, 1500 is returned instead.
    QTcpServer probe;
    return probe.listen(QHostAddress::Any) ? probe.serverPort() : 1500;
}

// Builds one fixture user: the base object from StandinProcess::user with a port of its own, a
// "vcard" holding the full name, and "contacts" as an array of {"name": …} objects. For example,
// person("bob", …, {"alice"}) gives contacts [{"name": "alice"}], and an empty list gives an empty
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

// Each contact row as the view shows it, keyed by user name.
QMap<QString, QString> shownRows(QListView* view)
{
    // A QMap keys the rows by user name, so comparing two maps checks content and not order; the
    // order of the list is checked on its own in loginShowsContactsWithStatuses. Two rows with the
    // same user name would collapse into one entry.
    QMap<QString, QString> rows;
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        // The key comes from CUsersList::UserNameRole and the value is the display text of column
        // 0, e.g. "bob" → "Bob Okafor (bob) — Away".
        rows.insert(index.data(CUsersList::UserNameRole).toString(), index.data().toString());
    }
    return rows;
}

QImage shownPicture(QListView* view, const QString& user)
{
    // Returns the row's decoration converted to ARGB32, so that it compares pixel by pixel with
    // expectedPicture. When the user is not listed, a null QImage comes back, which equals no
    // status image and so fails the comparison.
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        if (index.data(CUsersList::UserNameRole).toString() == user)
            return qvariant_cast<QPixmap>(index.data(Qt::DecorationRole)).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    return QImage();
}

QImage expectedPicture(int status)
{
    // Uses the same ContactRowsProxy::IconSize and the same ARGB32 format as shownPicture, so that
    // equal pictures compare equal.
    return VGraphicsOperations::statusImage(status, ContactRowsProxy::IconSize).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// m_home, the service process and bob's connection live for the whole run, from initTestCase to
// cleanupTestCase. A fresh MinimalWindow is built for each test in init and destroyed in cleanup.
class TestMinimalWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginShowsContactsWithStatuses();
    void offLineLoginSaysNotConnected();
    void logOutWhileReconnecting();
    void failedLoginStaysOnLoginPage_data();
    void failedLoginStaysOnLoginPage();
    void logOutReturnsToLoginPage_data();
    void logOutReturnsToLoginPage();
    void quitLogsOutFirst_data();
    void quitLogsOutFirst();

private:
    template<typename T>
    T* widget(const char* name) const
    {
        // Searches every descendant of the window by object name. A missing widget logs a warning
        // and returns null, and callers dereference the result unchecked, so a renamed widget
        // shows up as this warning followed by a crash.
        T* found = m_window->findChild<T*>(QLatin1String(name));
        if (!found)
            qWarning("no widget %s", name);
        return found;
    }
    void typeAndClick(const QString& user, const QString& password);
    bool onLoginPage() const;
    QString statusText() const { return widget<QLabel>("statusText")->text(); }
    // The plug-in writes this file, since initTestCase passes its path through the plug-in's
    // environment variable.
    QString pluginLog() const { return m_home.filePath(QStringLiteral("testplugin.log")); }
    // The log keeps growing across tests, so the tests compare the count with a value taken before
    // they act, never with an absolute number.
    int pluginCalls(const QString& call) const { return TestPluginLog::calls(pluginLog(), call).size(); }

    // Since main sets TMPDIR first, this folder is made under the run's own "tmp" folder.
    QTemporaryDir m_home;
    StandinProcess m_standin;
    // The strand is created in initTestCase, once MainClass exists, because it is bound to the
    // hub's io service. It must outlive m_bob, which is built on it, so it is reset last.
    std::unique_ptr<boost::asio::io_context::strand> m_strand;
    // A second client logged in as bob, so that alice's list has one contact on-line whose status
    // the tests can change.
    QSharedPointer<TcpConnection> m_bob;
    std::unique_ptr<MinimalWindow> m_window;
};

void TestMinimalWindow::initTestCase()
{
    // QVERIFY(m_home.isValid()) has to pass before the plug-in's environment variable is pointed
    // at a file inside m_home.
    QVERIFY(m_home.isValid());
    MainClass* hub = MainClass::instance();
    QVERIFY(hub);

    // The recording plug-in in the plug-ins folder, so the window's loading shows.
    qputenv(TestPluginLog::environmentVariable(), QFile::encodeName(pluginLog()));
    // QFile::copy does not overwrite an existing file, so the copy relies on the plug-ins folder
    // being empty at the start of the run.
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    QVERIFY(QDir().mkpath(plugins));
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), plugins + QStringLiteral("/libtestplugin.so")));

    // alice lists bob and carol, and both of them list alice back. carol never logs in, so her row
    // stays off-line throughout.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{person(QStringLiteral("alice"), AlicePassword, QStringLiteral("Alice Lindqvist"),
                           {QStringLiteral("bob"), QStringLiteral("carol")}),
                    person(QStringLiteral("bob"), BobPassword, QStringLiteral("Bob Okafor"), {QStringLiteral("alice")}),
                    person(QStringLiteral("carol"), QStringLiteral("carol-pw"), QStringLiteral("Carol Dubois"),
                           {QStringLiteral("alice")})}}};
    QString error;
    // On failure, QVERIFY2 prints the error text that start() filled in.
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();

    // Bob is on-line and away; carol stays off-line.
    m_strand.reset(new boost::asio::io_context::strand(hub->ioService()));
    // bob's connection runs on the hub's own io service, through the strand created above.
    m_bob.reset(new TcpConnection(hub->ioService(), *m_strand));
    QVERIFY(m_bob->connectToHost(m_standin.address(), QStringLiteral("2004"), m_standin.serverKey()));
    // The login must come before the status update, because the update goes over bob's logged-in
    // session. Status 2 is the one alice's list shows as "Away".
    QVERIFY(VServerCommands::Login(QStringLiteral("bob"), BobPassword, m_bob));
    QVERIFY(VServerCommands::UpdateUserStatus(2, m_bob));
}

void TestMinimalWindow::cleanupTestCase()
{
    // Teardown runs in a fixed order: bob's link is closed first, then the service stops, then the
    // client core shuts down. The strand goes last, once nothing uses it.
    if (m_bob)
        m_bob->disconnectFromHost();
    m_bob.reset();
    m_standin.stop();
    MainClass::instance()->shutdown();
    m_strand.reset();
}

void TestMinimalWindow::init()
{
    // Removes refusals, drops and delays left by the previous test, so that each test starts with
    // the service answering everything.
    m_standin.control().clearHooks();
    // Restores both timings to 5000, so a test that lowers them leaves no trace on the next one.
    MainClass::setSessionTimings(5000, 5000);
    // A test may leave bob at status 3; setting 2 again keeps every test's "Away" expectation for
    // bob true.
    QVERIFY(VServerCommands::UpdateUserStatus(2, m_bob));
    m_window.reset(new MinimalWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // A new window must open on the login page with "Logged Out". Tests rely on this starting
    // state, and the screenshot records it.
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    saveScreenshot(m_window.get(), QStringLiteral("window-login"));
}

void TestMinimalWindow::cleanup()
{
    // Logs out only when a session is open, so that a test which failed halfway does not leave a
    // logged-in core for the next window.
    if (m_window && m_window->session()->isLoggedIn())
        m_window->session()->logOut();
    m_window.reset();
}

void TestMinimalWindow::typeAndClick(const QString& user, const QString& password)
{
    QLineEdit* userEdit = widget<QLineEdit>("lineEdit");
    QLineEdit* passwordEdit = widget<QLineEdit>("lineEdit_2");
    // Both fields are cleared first, because after a log-out only the password field is emptied,
    // and typing would otherwise append to the old user name.
    userEdit->clear();
    passwordEdit->clear();
    QTest::keyClicks(userEdit, user);
    QTest::keyClicks(passwordEdit, password);
    // Tests read the outcome right after this call returns, e.g. signalLoginFinished counted once,
    // so the whole login runs within the click.
    QTest::mouseClick(widget<QPushButton>("pushButton"), Qt::LeftButton);
}

bool TestMinimalWindow::onLoginPage() const
{
    // Uses the first QStackedWidget under the window. The result is true when that widget's
    // current page contains the user-name field.
    return m_window->findChild<QStackedWidget*>()->currentWidget()->isAncestorOf(widget<QLineEdit>("lineEdit"));
}

void TestMinimalWindow::loginShowsContactsWithStatuses()
{
    // Loaded with the window, started only by the login.
    QVERIFY(!MainClass::instance()->pluginManager()->pluginObjects().isEmpty());
    // Taken before the login because the plug-in log already holds the calls of earlier tests.
    const int initsBefore = pluginCalls(QStringLiteral("initPlugin"));

    // The first argument of signalLoginFinished is the login's success flag, read below with
    // toBool().
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(m_window->session()->isLoggedIn());
    QVERIFY(!onLoginPage());
    QCOMPARE(pluginCalls(QStringLiteral("initPlugin")), initsBefore + 1);

    QCOMPARE(widget<QLabel>("ownName")->text(), QStringLiteral("Alice Lindqvist (alice)"));
    QCOMPARE(widget<QLabel>("ownStatus")->text(), QStringLiteral("Online"));
    QCOMPARE(statusText(), QStringLiteral("Connected"));
    QVERIFY(widget<QPushButton>("logoutButton")->isVisible());

    QListView* contacts = widget<QListView>("contactList");
    const QMap<QString, QString> expected{{QStringLiteral("bob"), QStringLiteral("Bob Okafor (bob) \u2014 Away")},
                                          {QStringLiteral("carol"), QStringLiteral("Carol Dubois (carol) \u2014 Offline")}};
    // Contact statuses reach the list asynchronously, so the comparison is retried for up to 20
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(contacts), expected, 20000);
    QCOMPARE(shownPicture(contacts, QStringLiteral("bob")), expectedPicture(2));
    // carol never logged in, so her row carries the status-0 picture.
    QCOMPARE(shownPicture(contacts, QStringLiteral("carol")), expectedPicture(0));
    // The away contact is listed above the off-line one.
    QCOMPARE(contacts->model()->index(0, 0).data(CUsersList::UserNameRole).toString(), QStringLiteral("bob"));

    // A contact changing status while the list is shown.
    QVERIFY(VServerCommands::UpdateUserStatus(3, m_bob));
    // bob's status 3 is shown as "Do not disturb", and his picture changes with it.
    QTRY_COMPARE_WITH_TIMEOUT(shownRows(contacts).value(QStringLiteral("bob")),
                              QStringLiteral("Bob Okafor (bob) \u2014 Do not disturb"), 20000);
    QCOMPARE(shownPicture(contacts, QStringLiteral("bob")), expectedPicture(3));
}

void TestMinimalWindow::offLineLoginSaysNotConnected()
{
    // A first login leaves alice's account saved on this machine.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    // The first login must succeed on-line, or nothing would be saved for the off-line login that
    // follows.
    QVERIFY(m_window->session()->isLoggedIn());
    m_window->session()->logOut();
    QVERIFY(!m_window->session()->isLoggedIn());

    // The server turns every login down until the hooks are cleared: the
    // client logs in off-line from the saved account and keeps reconnecting.
    MainClass::setSessionTimings(5000, 300);
    // ServerProtocol::command maps the name "Login" to the command the service matches its hooks
    // against.
    const QString login = ServerProtocol::command(QStringLiteral("Login"));
    // The very large count keeps every login attempt refused until clearHooks.
    m_standin.control().refuse(login, 1000000);
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    // Right after the off-line login the text is not yet "Connected". The loop that follows waits
    // for "Not Connected" to appear.
    QVERIFY(statusText() != QStringLiteral("Connected"));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Not Connected"), 20000);
    // Two rows, bob and carol, come from the saved account even though the service refuses the
    // login.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QListView>("contactList")->model()->rowCount(), 2, 20000);

    // Once the refusals are cleared, a later reconnect attempt succeeds and the status text turns
    // to "Connected".
    m_standin.control().clearHooks();
    QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Connected"), 20000);
}

void TestMinimalWindow::logOutWhileReconnecting()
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
    // Unlike offLineLoginSaysNotConnected, this test expects "Not Connected" as soon as the click
    // returns, because the log-out must follow at once.
    QCOMPARE(statusText(), QStringLiteral("Not Connected"));
    m_window->session()->logOut();
    QVERIFY(!m_window->session()->isLoggedIn());
    // Both the reconnect loop and its connection must be gone once logOut returns.
    QVERIFY(!hub->isReconnecting());
    QVERIFY(!hub->mainConnection());
}

void TestMinimalWindow::failedLoginStaysOnLoginPage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // A wrong password for a known user, and a user the fixture lacks. Both must produce the same
    // message.
    QTest::newRow("wrong password") << QStringLiteral("alice") << QStringLiteral("not-alice-pw");
    QTest::newRow("unknown user") << QStringLiteral("dave") << QStringLiteral("dave-pw");
}

void TestMinimalWindow::failedLoginStaysOnLoginPage()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    typeAndClick(user, password);
    // The signal fires exactly once, with success false.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(!m_window->session()->isLoggedIn());
    QVERIFY(onLoginPage());
    QLabel* error = widget<QLabel>("loginMessage");
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), LoginFailed);
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    // A failed login keeps no connection to the service open.
    QVERIFY(!MainClass::instance()->mainConnection());

    // The next attempt clears the message once it succeeds.
    typeAndClick(QStringLiteral("alice"), AlicePassword);
    QVERIFY(m_window->session()->isLoggedIn());
    // The error label is checked after a good login; by then it must be hidden, since the login
    // has left the login page.
    QVERIFY(!error->isVisible());
}

void TestMinimalWindow::logOutReturnsToLoginPage_data()
{
    QTest::addColumn<QString>("how");
    // Four ways to end a session: the pane's button, the menu action, a Local::Logout pushed by
    // the service, and the dispatcher's logout arriving while the login still runs.
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("menu") << QStringLiteral("menu");
    QTest::newRow("server's Local::Logout") << QStringLiteral("server");
    QTest::newRow("during the login") << QStringLiteral("during login");
}

void TestMinimalWindow::logOutReturnsToLoginPage()
{
    QFETCH(QString, how);
    MainClass* hub = MainClass::instance();
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    // Counted before the login, so that exactly one closePlugin per log-out can be checked.
    const int closesBefore = pluginCalls(QStringLiteral("closePlugin"));

    if (how == QLatin1String("during login")) {
        // Arrives in the login's first wait, before it has finished.
        QTimer::singleShot(0, hub->dispatcher(), &VSignalsDispatcher::logout);
        typeAndClick(QStringLiteral("alice"), AlicePassword);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
    } else {
        typeAndClick(QStringLiteral("alice"), AlicePassword);
        QVERIFY(m_window->session()->isLoggedIn());
        // Waiting until both contacts are listed means the row count of 0 checked after the
        // log-out proves that the list was emptied.
        QTRY_COMPARE_WITH_TIMEOUT(widget<QListView>("contactList")->model()->rowCount(), 2, 20000);
        if (how == QLatin1String("button")) {
            QTest::mouseClick(widget<QPushButton>("logoutButton"), Qt::LeftButton);
        } else if (how == QLatin1String("menu")) {
            m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger();
        } else {
            // A command object with its own ID and "command" set to "Local::Logout", pushed to
            // alice's session as if the service had sent it.
            MtkConfig logout;
            logout.SetID();
            logout.sv(QStringLiteral("command"), QStringLiteral("Local::Logout"));
            QVERIFY(m_standin.control().push(QStringLiteral("alice"), logout));
        }
    }

    // Every path must emit signalLoggedOut exactly once; the server path arrives asynchronously,
    // hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(loggedOut.count(), 1, 20000);
    QVERIFY(!m_window->session()->isLoggedIn());
    QVERIFY(onLoginPage());
    QCOMPARE(statusText(), QStringLiteral("Logged Out"));
    QVERIFY(!widget<QLabel>("loginMessage")->isVisible());
    QVERIFY(widget<QLineEdit>("lineEdit_2")->text().isEmpty());
    // The log-out action is disabled again on the login page.
    QVERIFY(!m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->isEnabled());
    // Nothing of alice's is left to show or to use.
    QCOMPARE(widget<QListView>("contactList")->model()->rowCount(), 0);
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

void TestMinimalWindow::quitLogsOutFirst_data()
{
    QTest::addColumn<bool>("duringLogin");
    QTest::newRow("logged in") << false;
    // The quit either comes after a finished login, or arrives in the login's first wait.
    QTest::newRow("during the login") << true;
}

void TestMinimalWindow::quitLogsOutFirst()
{
    QFETCH(bool, duringLogin);
    MainClass* hub = MainClass::instance();
    QSignalSpy finished(m_window->session(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedOut(m_window->session(), &SessionFlow::signalLoggedOut);
    // The lambda below runs inside exec(), so it uses a plain pointer captured by reference. All
    // captured locals outlive exec(), which returns only once the quit has ended the loop.
    MinimalWindow* window = m_window.get();
    bool loggedInWhenQuitAsked = false;

    // Quitting ends the event loop, as in the program: run one here.
    QTimer::singleShot(0, window, [&] {
        if (duringLogin) {
            // The quit arrives in the login's first wait.
            QTimer::singleShot(0, window, &MinimalWindow::on_actionQuit_triggered);
            typeAndClick(QStringLiteral("alice"), AlicePassword);
        } else {
            typeAndClick(QStringLiteral("alice"), AlicePassword);
            // Recorded inside the loop, because after exec the session has already been logged
            // out.
            loggedInWhenQuitAsked = window->session()->isLoggedIn();
            window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger();
        }
    });
    // Only a broken quit path lets this fire.
    QTimer stuck;
    stuck.setSingleShot(true);
    // Exit code 99 makes QCOMPARE(result, 0) fail after 120 seconds instead of hanging the run.
    connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    stuck.start(120000);
    const int result = QCoreApplication::exec();
    stuck.stop();
    // Exit code 0 means the quit path itself called exit, not the timer.
    QCOMPARE(result, 0);

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    if (!duringLogin)
        QVERIFY(loggedInWhenQuitAsked);
    // The quit logs out once, even when it arrived during the login.
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!window->session()->isLoggedIn());
    QVERIFY(hub->account()->getUserName().isEmpty());
    QVERIFY(!hub->mainConnection());
}

int main(int argc, char** argv)
{
    // The folder lives until main returns, and the XDG and TMPDIR variables point below it, so
    // files the run writes there are removed with it.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The three subfolders are created before the variables point at them.
    for (const char* sub : {"data", "config", "tmp"})
        QDir(home.path()).mkpath(QLatin1String(sub));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    // The window's single-instance server listens under the temporary folder:
    // it must never answer a real program's later start.
    qputenv("TMPDIR", QFile::encodeName(home.filePath(QStringLiteral("tmp"))));
    // The QCA initializer must exist before any crypto use and stay alive until main returns, so
    // it is declared before the application.
    QCA::Initializer qca;
    QApplication app(argc, argv);
    TestMinimalWindow test;
    // QTest::qExec runs the slots in declaration order, so the later tests see what earlier ones
    // left in the service and in the saved settings.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_minimalwindow.moc"

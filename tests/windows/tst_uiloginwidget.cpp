// The login form against the stand-in: the automatic login, the button and
// Return, remember-me, the failure message, the registration page with its
// script object, and "Lost password".

#include "freeport.h"
#include "buildconfig.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "psettings.h"
#include "screenshots.h"
#include "urlcatcher.h"
#include "sessionflow.h"
#include "standincontrol.h"
#include "loginpagebridge.h"
#include "uiloginwidget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <memory>

namespace {

// The password the fixture gives the user "alice"; rows that should log in use it, and the failing
// rows use some other value or leave it empty.
const QString AlicePassword = QStringLiteral("alice-pw");


// Counts how often a widget is shown.
class ShowCounter : public QObject
{
public:
    // No parent is set; the counter lives on the test's stack, and Qt removes an event filter by
    // itself when the filter object is destroyed.
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    // Counted from construction, so 0 means the widget was never shown, not even for a moment
    // between two checks.
    int shows = 0;

protected:
    // Counting Show events catches a frame that is shown and hidden again within one call, which a
    // later isVisible() check would miss.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        // Returning false lets the event go on to the widget, so the count never changes what the
        // form does.
        return false;
    }
};

} // namespace

// Qt Test runs initTestCase once, then each slot between init and cleanup; the slots ending in
// _data supply the rows for the slot of the same name.
class TestLoginWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void startFromSettings_data();
    void startFromSettings();
    void cursorStandsWhereTypingStarts_data();
    void cursorStandsWhereTypingStarts();
    void emptyFieldDoesNothing_data();
    void emptyFieldDoesNothing();
    void loginShowsProgressThenOutcome_data();
    void loginShowsProgressThenOutcome();
    void unreachableServiceIsSaid();
    void rememberMeStoresPrivately();
    void uncheckingKeepsStoredValues();
    void registrationPageGoesBackOnce();
    void registrationPageCannotTouchTheForm();
    void registrationPageLoadedTwice();
    void lostPasswordOpensBrowser();

private:
    // Builds a fresh form on the current m_session, so each test gets the settings it stored
    // before the call.
    void makeForm();
    template<typename T>
    T* child(const char* name) const
    {
        // The search is recursive by object name; the warning names the widget so a renamed
        // control in the form shows in the log.
        T* found = m_form->findChild<T*>(QLatin1String(name));
        if (!found)
            qWarning("no widget %s", name);
        return found;
    }
    // Which of the three frames is shown; "" or "several" when not exactly one.
    QString shownFrame() const;
    // Returns null if any step fails (no view, wrong frame, load timed out or failed), so callers
    // need only one QVERIFY.
    QWebView* openRegistrationPage();

    // Started once in initTestCase and shared by every test; per-test changes are cleared through
    // control() or by pointClientAt in cleanup.
    StandinProcess m_standin;
    // Recreated in init for every test; the form is built on this pointer and does not own it.
    std::unique_ptr<SessionFlow> m_session;
    // Set only by makeForm; a test that builds its own form leaves it null, which cleanup's reset
    // accepts.
    std::unique_ptr<uiLoginWidget> m_form;
};

void TestLoginWidget::initTestCase()
{
    // Sessions are created from MainClass::instance() in init, so it must exist before any test
    // runs.
    QVERIFY(MainClass::instance());
    // One account, "alice" with AlicePassword, on a port found free at start.
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{StandinProcess::user(QStringLiteral("alice"), AlicePassword, freePort())}}};
    QString error;
    // start fills error when it fails, and the message becomes the failure text.
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    // cleanup repeats this after every test, such as after unreachableServiceIsSaid changes
    // "mainserverip".
    m_standin.pointClientAt();
    // Only the host:port part of webBase is passed, so page URLs the form builds (registration,
    // lost password) go to the server process; lostPasswordOpensBrowser checks the full URL
    // against webBase.
    BuildConfig::setWebHost(QUrl(m_standin.webBase()).authority());
}

void TestLoginWidget::cleanupTestCase()
{
    m_standin.stop();
    MainClass::instance()->shutdown();
}

void TestLoginWidget::init()
{
    // A null QVariant clears each key, so every test starts with nothing remembered; the
    // "remember-me never set" row depends on this.
    for (const char* key : {"settings/rememberMe", "settings/username", "settings/password"})
        PSettings::SetValue(QLatin1String(key), QVariant());
    m_session.reset(new SessionFlow(MainClass::instance()));
}

void TestLoginWidget::cleanup()
{
    // Logging out before the session is destroyed keeps one test's login from reaching the next.
    if (m_session->isLoggedIn())
        m_session->logOut();
    // The form goes first because it was built on the session pointer that is reset on the next
    // line.
    m_form.reset();
    m_session.reset();
    m_standin.pointClientAt();
}

void TestLoginWidget::makeForm()
{
    m_form.reset(new uiLoginWidget(m_session.get()));
    // A fixed size keeps screenshots and the grab comparison in loginShowsProgressThenOutcome at a
    // stable size.
    m_form->resize(700, 500);
    m_form->show();
    // Visibility checks and window grabs need the window really exposed, not only show() called.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

QString TestLoginWidget::shownFrame() const
{
    QStringList shown;
    // Dereferenced directly; a missing frame shows as the warning from child().
    for (const char* name : {"loginframe", "frame_2", "frame"}) {
        if (child<QFrame>(name)->isVisible())
            shown.append(QLatin1String(name));
    }
    // For example, loginframe and frame both visible gives "several"; none visible gives an empty
    // string.
    return shown.size() == 1 ? shown.first() : shown.isEmpty() ? QString() : QStringLiteral("several");
}

void TestLoginWidget::startFromSettings_data()
{
    // A QVariant rather than bool, so a null value can stand for a key that was never written;
    // toBool() turns it into false.
    QTest::addColumn<QVariant>("rememberMe");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("remember-me off") << QVariant(false) << AlicePassword << false;
    QTest::newRow("remember-me never set") << QVariant() << AlicePassword << false;
    QTest::newRow("on with both values") << QVariant(true) << AlicePassword << true;
    QTest::newRow("on with an empty password") << QVariant(true) << QString() << false;
    QTest::newRow("on with a wrong password") << QVariant(true) << QStringLiteral("not-it") << false;
}

void TestLoginWidget::startFromSettings()
{
    QFETCH(QVariant, rememberMe);
    QFETCH(QString, password);
    QFETCH(bool, logsIn);
    // Stored before makeForm because the test expects the form to show them as soon as it is
    // built.
    PSettings::SetValue(QStringLiteral("settings/rememberMe"), rememberMe);
    PSettings::SetValue(QStringLiteral("settings/username"), QStringLiteral("alice"));
    PSettings::SetValue(QStringLiteral("settings/password"), password);
    makeForm();

    // The stored name is shown whatever remember-me says; the password never.
    QCOMPARE(child<QLineEdit>("lineEdit")->text(), QStringLiteral("alice"));
    QVERIFY(child<QLineEdit>("lineEdit_2")->text().isEmpty());
    // For the "never set" row the null QVariant gives false, so the box must be unchecked.
    QCOMPARE(child<QCheckBox>("checkBox")->isChecked(), rememberMe.toBool());
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));

    QSignalSpy loggedIn(m_form.get(), &uiLoginWidget::signalUserLoggedIn);
    QSignalSpy failed(m_form.get(), &uiLoginWidget::signalUserLoginFailed);
    QSignalSpy started(m_session.get(), &SessionFlow::signalLoginStarted);
    // Called directly, and the counts are checked at once without waiting, so the whole attempt
    // must finish inside this call.
    m_form->autoLogin();
    QCOMPARE(loggedIn.count(), logsIn ? 1 : 0);
    // Every row that does not log in counts as one failure, including rows where no login was even
    // started.
    QCOMPARE(failed.count(), logsIn ? 0 : 1);
    QCOMPARE(m_session->isLoggedIn(), logsIn);
    // Only values that can log in are tried.
    QCOMPARE(started.count(), rememberMe.toBool() && !password.isEmpty() ? 1 : 0);
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
}

void TestLoginWidget::cursorStandsWhereTypingStarts_data()
{
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focused");
    QTest::newRow("no name stored") << QString() << QString() << QStringLiteral("lineEdit");
    QTest::newRow("name stored") << QStringLiteral("alice") << QString() << QStringLiteral("lineEdit_2");
    QTest::newRow("after a wrong password") << QStringLiteral("alice") << QStringLiteral("not-it")
                                            << QStringLiteral("lineEdit_2");
}

void TestLoginWidget::cursorStandsWhereTypingStarts()
{
    QFETCH(QString, storedUser);
    QFETCH(QString, password);
    QFETCH(QString, focused);
    PSettings::SetValue(QStringLiteral("settings/username"), storedUser);
    // As in the main window: a page of a stack, shown in place of another
    // page that had the focus (as after a log-out).
    QStackedWidget stack;
    auto* other = new QLineEdit;
    stack.addWidget(other);
    // Built here rather than by makeForm; the stack owns it and destroys it at the end of the
    // function, before cleanup resets m_session.
    auto* form = new uiLoginWidget(m_session.get());
    stack.addWidget(form);
    stack.resize(700, 500);
    stack.show();
    // Focus only goes to a widget in the active window, so the check below would fail on a window
    // that is merely shown.
    QVERIFY(QTest::qWaitForWindowActive(&stack));
    other->setFocus();
    // Focus changes arrive through events, so the check retries until they are handled.
    QTRY_COMPARE(QApplication::focusWidget(), other);
    stack.setCurrentWidget(form);
    // The "after a wrong password" row: the stored name plus "not-it" is sent with the button, and
    // the focus must still end up in the password field.
    if (!password.isEmpty()) {
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("lineEdit_2")), password);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
        QVERIFY(!m_session->isLoggedIn());
    }
    // Retried, because the form may move the focus only after the page switch has been handled.
    QTRY_COMPARE(QApplication::focusWidget(), form->findChild<QLineEdit*>(focused));
}

void TestLoginWidget::emptyFieldDoesNothing_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("field");
    // Each row leaves one field empty; the third column names where Return is pressed, or
    // "pushButton" for a click.
    QTest::newRow("no password, Return in the password") << QStringLiteral("alice") << QString() << "lineEdit_2";
    QTest::newRow("no password, Return in the name") << QStringLiteral("alice") << QString() << "lineEdit";
    QTest::newRow("no name, Return in the password") << QString() << AlicePassword << "lineEdit_2";
    QTest::newRow("no name, the button") << QString() << AlicePassword << "pushButton";
}

void TestLoginWidget::emptyFieldDoesNothing()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, field);
    makeForm();
    QSignalSpy started(m_session.get(), &SessionFlow::signalLoginStarted);
    QSignalSpy finished(m_session.get(), &SessionFlow::signalLoginFinished);
    QSignalSpy loggedIn(m_form.get(), &uiLoginWidget::signalUserLoggedIn);
    QSignalSpy failed(m_form.get(), &uiLoginWidget::signalUserLoginFailed);
    // frame_2 is the frame loginShowsProgressThenOutcome expects during a login, so any show of
    // it, however brief, means a login began.
    ShowCounter progress(child<QFrame>("frame_2"));
    QTest::keyClicks(child<QLineEdit>("lineEdit"), user);
    QTest::keyClicks(child<QLineEdit>("lineEdit_2"), password);
    if (field == QLatin1String("pushButton"))
        QTest::mouseClick(child<QPushButton>("pushButton"), Qt::LeftButton);
    else
        QTest::keyClick(child<QLineEdit>(qPrintable(field)), Qt::Key_Return);
    // All five counts at zero, with the login frame still shown and no message, show an empty
    // field stops the attempt before anything visible happens.
    QCOMPARE(progress.shows, 0);
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(loggedIn.count(), 0);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
    QVERIFY(!child<QLabel>("loginMessage")->isVisible());
}

void TestLoginWidget::loginShowsProgressThenOutcome_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("logsIn");
    QTest::addColumn<QString>("message");
    QTest::newRow("good password") << QStringLiteral("alice") << AlicePassword << true << QString();
    // The two failure rows share a message, so the form does not say whether the name or the
    // password was wrong.
    QTest::newRow("wrong password") << QStringLiteral("alice") << QStringLiteral("alice-pw-2") << false
                                    << QStringLiteral("The user name or password is wrong.");
    QTest::newRow("unknown user") << QStringLiteral("dave") << QStringLiteral("dave-pw") << false
                                  << QStringLiteral("The user name or password is wrong.");
    // A name with a path part gets its own message instead of the usual wrong-credentials one.
    QTest::newRow("name that is no folder") << QStringLiteral("../alice") << AlicePassword << false
                                            << QStringLiteral("This user name cannot be used.");
}

void TestLoginWidget::loginShowsProgressThenOutcome()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, logsIn);
    QFETCH(QString, message);
    makeForm();
    QSignalSpy loggedIn(m_form.get(), &uiLoginWidget::signalUserLoggedIn);
    QSignalSpy failed(m_form.get(), &uiLoginWidget::signalUserLoginFailed);

    // What the screen holds when the hub is about to be asked: the login
    // blocks this thread, so anything not yet painted stays unseen until it ends.
    QString frameAtStart;
    QImage screenAtStart;
    QImage renderedAtStart;
    // The lambda runs when signalLoginStarted is emitted, in this thread, before the blocking
    // login, so it records exactly what the user sees while waiting.
    connect(m_session.get(), &SessionFlow::signalLoginStarted, this, [&] {
        frameAtStart = shownFrame();
        // The window as the screen shows it is compared with the widget rendered on its own; if
        // they are equal, the progress frame was painted before the login blocked.
        screenAtStart = m_form->screen()->grabWindow(m_form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        renderedAtStart = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        saveScreenshot(m_form.get(), QStringLiteral("login-progress"));
    });

    // A message of an earlier failure goes at the next try.
    QLabel* messageLabel = child<QLabel>("loginMessage");
    messageLabel->setText(QStringLiteral("earlier"));
    messageLabel->show();

    QTest::keyClicks(child<QLineEdit>("lineEdit"), user);
    QTest::keyClicks(child<QLineEdit>("lineEdit_2"), password);
    // Return in the password field starts the login, the same as the button.
    QTest::keyClick(child<QLineEdit>("lineEdit_2"), Qt::Key_Return);

    QCOMPARE(frameAtStart, QStringLiteral("frame_2"));
    QVERIFY(!screenAtStart.isNull());
    QCOMPARE(screenAtStart.size(), renderedAtStart.size());
    QVERIFY2(screenAtStart == renderedAtStart, "the progress frame was not on the screen before the login");
    QCOMPARE(loggedIn.count(), logsIn ? 1 : 0);
    // A typed login that fails emits no signalUserLoginFailed, unlike autoLogin in
    // startFromSettings; it only shows the message.
    QCOMPARE(failed.count(), 0);
    QCOMPARE(m_session->isLoggedIn(), logsIn);
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
    QCOMPARE(messageLabel->isVisible(), !message.isEmpty());
    if (!message.isEmpty())
        QCOMPARE(messageLabel->text(), message);
    // Spaces in the row tag become dashes, so "wrong password" is saved as "login-wrong-password".
    saveScreenshot(m_form.get(), QStringLiteral("login-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QCOMPARE(child<QLineEdit>("lineEdit")->text(), user);
    // A failed login keeps what was typed; a good one forgets the password.
    QCOMPARE(child<QLineEdit>("lineEdit_2")->text(), logsIn ? QString() : password);
    // Any override cursor set while the login ran must be restored on every outcome.
    QVERIFY(!QApplication::overrideCursor());
}

void TestLoginWidget::unreachableServiceIsSaid()
{
    // Nothing listens on this address: the directory cannot be asked, and
    // this user has no saved account.
    PSettings::SetValue(QStringLiteral("mainserverip"), QStringLiteral("127.0.0.254"));
    makeForm();
    // "erin" is not in the fixture, so the message must also say the user has no saved account
    // here.
    QTest::keyClicks(child<QLineEdit>("lineEdit"), QStringLiteral("erin"));
    QTest::keyClicks(child<QLineEdit>("lineEdit_2"), QStringLiteral("erin-pw"));
    QTest::mouseClick(child<QPushButton>("pushButton"), Qt::LeftButton);
    QVERIFY(!m_session->isLoggedIn());
    QCOMPARE(child<QLabel>("loginMessage")->text(),
             QStringLiteral("The service cannot be reached, and this user has not logged in on this computer before."));
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
}

void TestLoginWidget::rememberMeStoresPrivately()
{
    makeForm();
    // Clicking the box writes the setting at once, before any login is tried.
    QTest::mouseClick(child<QCheckBox>("checkBox"), Qt::LeftButton);
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/rememberMe")).toBool(), true);
    // Stored as typed before the login is tried, even when it then fails.
    QTest::keyClicks(child<QLineEdit>("lineEdit"), QStringLiteral("alice"));
    QTest::keyClicks(child<QLineEdit>("lineEdit_2"), QStringLiteral("typed pw"));
    QTest::mouseClick(child<QPushButton>("pushButton"), Qt::LeftButton);
    QVERIFY(!m_session->isLoggedIn());
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/username")).toString(), QStringLiteral("alice"));
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/password")).toString(), QStringLiteral("typed pw"));
    // The mask keeps only the group and other read and write bits; an empty result means only the
    // owner can read or change the stored password.
    QCOMPARE(QFile::permissions(PSettings::settingsFileName())
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestLoginWidget::uncheckingKeepsStoredValues()
{
    PSettings::SetValue(QStringLiteral("settings/rememberMe"), true);
    PSettings::SetValue(QStringLiteral("settings/username"), QStringLiteral("alice"));
    PSettings::SetValue(QStringLiteral("settings/password"), AlicePassword);
    makeForm();
    // Unchecking clears only the flag; the name and password stay stored, as the next two checks
    // show.
    QTest::mouseClick(child<QCheckBox>("checkBox"), Qt::LeftButton);
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/rememberMe")).toBool(), false);
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/username")).toString(), QStringLiteral("alice"));
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/password")).toString(), AlicePassword);

    // Unchecked, a login from the button stores nothing new.
    QLineEdit* password = child<QLineEdit>("lineEdit_2");
    // The password field starts empty, because stored passwords are never shown, so this sends
    // alice with "other".
    QTest::keyClicks(password, QStringLiteral("other"));
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/password")).toString(), AlicePassword);
}

QWebView* TestLoginWidget::openRegistrationPage()
{
    // pushButton_3 opens the registration page; the view is looked for only after the click.
    QTest::mouseClick(child<QPushButton>("pushButton_3"), Qt::LeftButton);
    QWebView* view = m_form->findChild<QWebView*>();
    if (!view)
        return nullptr;
    if (shownFrame() != QLatin1String("frame"))
        return nullptr;
    // The spy is made after the click; wait runs the event loop for up to 20 seconds, and the
    // first argument of loadFinished tells whether the load worked.
    QSignalSpy loaded(view, &QWebView::loadFinished);
    if (!loaded.wait(20000) || !loaded.first().first().toBool())
        return nullptr;
    return view;
}

void TestLoginWidget::registrationPageGoesBackOnce()
{
    makeForm();
    QWebView* view = openRegistrationPage();
    QVERIFY(view);
    QCOMPARE(view->url().path(), QStringLiteral("/pages/registeruser.aspx"));
    QCOMPARE(view->title(), QStringLiteral("Create an account"));
    saveScreenshot(m_form.get(), QStringLiteral("login-registration"));

    // The page's own link, and once more from its script, before the first
    // return has arrived: one return.
    QWebFrame* frame = view->page()->mainFrame();
    QSignalSpy back(m_form.get(), &uiLoginWidget::signalBackToLogin);
    // Both calls run in one script, so the second arrives before the return from the first has
    // been handled.
    frame->evaluateJavaScript(QStringLiteral("document.getElementById('back').click(); dovrecan.backToLogin();"));
    // The frame has not changed yet right after the script, so the return is handled later, not
    // inside the script call.
    QCOMPARE(shownFrame(), QStringLiteral("frame"));
    QTRY_COMPARE(back.count(), 1);
    QTRY_VERIFY(!m_form->findChild<QWebView*>());
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
    // After a further wait the count is still 1, so the second call caused no second return.
    QTest::qWait(200);
    QCOMPARE(back.count(), 1);

    // And again, with the button.
    QVERIFY(openRegistrationPage());
    // pushButton_4 is the form's own way back, next to the page's link.
    QTest::mouseClick(child<QPushButton>("pushButton_4"), Qt::LeftButton);
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
    QTRY_VERIFY(!m_form->findChild<QWebView*>());
}

void TestLoginWidget::registrationPageCannotTouchTheForm()
{
    makeForm();
    QWebView* view = openRegistrationPage();
    QVERIFY(view);
    QWebFrame* frame = view->page()->mainFrame();
    // Whatever the page finds on its object, calling it leaves the form be.
    const QString tried = frame->evaluateJavaScript(QStringLiteral(
        "var tried = [];"
        "['close', 'hide', 'deleteLater', 'login', 'autoLogin', 'on_pushButton_clicked', 'setVisible', 'lower']"
        ".forEach(function (name) {"
        "  if (typeof dovrecan[name] === 'function') { tried.push(name); try { dovrecan[name](false); } catch (e) {} }"
        "});"
        "tried.join(',');")).toString();
    qDebug() << "the page could call:" << tried;
    // The test fails only if a name containing "close" or "login" can be reached; the rest are
    // printed above.
    QVERIFY2(!tried.contains(QLatin1String("close")) && !tried.contains(QLatin1String("login")),
             qPrintable(tried));
    // A short wait lets any queued effect of those calls show up before the form is checked.
    QTest::qWait(50);
    QVERIFY(m_form->isVisible());
    QCOMPARE(shownFrame(), QStringLiteral("frame"));
    // The object still answers after the page asked it to go.
    QSignalSpy back(m_form.get(), &uiLoginWidget::signalBackToLogin);
    frame->evaluateJavaScript(QStringLiteral("dovrecan.backToLogin();"));
    QTRY_COMPARE(back.count(), 1);
    QTRY_COMPARE(shownFrame(), QStringLiteral("loginframe"));
}

// What an earlier load of the page reached is gone once the page loads again:
// its object, and with it everything its scripts connected.
void TestLoginWidget::registrationPageLoadedTwice()
{
    makeForm();
    QWebView* view = openRegistrationPage();
    QVERIFY(view);
    QWebFrame* frame = view->page()->mainFrame();
    // A QPointer turns null when the object is deleted, which is how the test sees the first
    // object go.
    const QPointer<QObject> first = frame->evaluateJavaScript(QStringLiteral("dovrecan")).value<QObject*>();
    QVERIFY(first);
    // A connection made by the page's script; after the reload it must disappear along with the
    // first object.
    frame->evaluateJavaScript(QStringLiteral("dovrecan.signalBackToLogin.connect(function () { dovrecan.backToLogin(); });"));

    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->reload();
    QTRY_COMPARE(loaded.count(), 1);
    const QPointer<QObject> second = frame->evaluateJavaScript(QStringLiteral("dovrecan")).value<QObject*>();
    QVERIFY(second);
    // A reload must give the page a new object, not reuse the old one.
    QVERIFY(second != first);
    QTRY_VERIFY(!first);
    // Exactly one object under the form after the reload, so the old one is not kept as well.
    QCOMPARE(m_form->findChildren<LoginPageBridge*>().size(), 1);

    QSignalSpy back(m_form.get(), &uiLoginWidget::signalBackToLogin);
    frame->evaluateJavaScript(QStringLiteral("dovrecan.backToLogin();"));
    QTRY_COMPARE(back.count(), 1);
    QTRY_VERIFY(!m_form->findChild<QWebView*>());
    // Leaving the page also removes the last object.
    QTRY_COMPARE(m_form->findChildren<LoginPageBridge*>().size(), 0);
}

void TestLoginWidget::lostPasswordOpensBrowser()
{
    makeForm();
    UrlCatcher catcher;
    // http URLs opened through QDesktopServices now call the catcher's openUrl slot instead of a
    // browser; the handler is removed right after the click so no other code reaches it.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "openUrl");
    QTest::mouseClick(child<QPushButton>("pushButton_2"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.urls.size(), 1);
    // The full URL must be the server's web base plus the lost-password page, which depends on the
    // web host set in initTestCase.
    QCOMPARE(catcher.urls.first().toString(), m_standin.webBase() + QStringLiteral("/pages/lostpassword.aspx"));
    QCOMPARE(shownFrame(), QStringLiteral("loginframe"));
}

// The macro builds the test's main function with a QApplication, as the tests need real widgets
// and windows.
DOVRECAN_ISOLATED_TEST_MAIN(TestLoginWidget, QApplication)

#include "tst_uiloginwidget.moc"

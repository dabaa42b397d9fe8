// The main window's update and advertisement worker, logged in through the
// window against the stand-in, with the cycle shortened to 300 ms and two
// plug-ins loaded from disk. The update questions are answered through a
// timer that clicks the real message boxes.

#include "buildconfig.h"
#include "installerhandover.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "maincontainer.h"
#include "ombrix.h"
#include "psettings.h"
#include "qmlmodules.h"
#include "screenshots.h"
#include "sessionflow.h"
#include "standincontrol.h"
#include "testmessages.h"
#include "uiloginwidget.h"
#include "updatedownload.h"
#include "updateworker.h"
#include "urlcatcher.h"
#include "windowtest.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The fixture registers alice with this password and logIn types it into the form, so both uses
// must keep the same value.
const QString Password = QStringLiteral("alice-pw");
// m_asked holds the message boxes' texts verbatim, and the tests compare them with these two
// strings character for character, so any change to the window's wording must be copied here
// exactly.
const QString DownloadQuestion = QStringLiteral("New Dovrecan version is available. Do you want to download it now?");
const QString InstallQuestion = QStringLiteral("New version of Dovrecan is redy to install. Do you want to install it now?");
// This path is the key of the served installer in the fixture, the tail of the address
// clientUpdate announces, and the path whose web mode the failure and slow-download tests change.
const QString InstallerPath = QStringLiteral("/updates/setup1097.exe");
// The text is 26 characters repeated 4000 times, so 104000 bytes; a finished download must match
// it byte for byte.
const QByteArray InstallerBody = QByteArray("installer of version 1097 ").repeated(4000);
// The text is 23 characters repeated 100 times, so 2300 bytes, served base64-encoded for the Notes
// plug-in's address.
const QByteArray SharedPluginBody = QByteArray("shared plug-in library ").repeated(100);
// A server that stops sending ends a download after this long.
const int TransferTimeoutMs = 10000;

// Announces a win32 client of version 1097 at "{web}" plus InstallerPath. The advertisement test
// shows that m_standin replaces "{web}" with its web base, so the worker sees a full address.
QJsonObject clientUpdate()
{
    return QJsonObject{{QStringLiteral("client"),
                        QJsonArray{QJsonObject{{QStringLiteral("platform"), QStringLiteral("win32")},
                                               {QStringLiteral("version"), 1097},
                                               {QStringLiteral("address"), QStringLiteral("{web}") + InstallerPath}}}}};
}

// This is where the worker leaves finished downloads. init empties it, and tests list its files to
// check what arrived.
QString updateFolder()
{
    return PSettings::GetStoragePath(QStringLiteral("/update"));
}

// This is where the hand-over expects the installer for the running version. Tests check that it
// is absent, what it contains, and that it is the URL opened at the end.
QString installer()
{
    return InstallerHandOver::installerPath(MainClass::instance()->getVersion());
}

// An unreadable or missing file gives an empty array, which never equals the non-empty bodies it
// is compared with.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QDir::Files leaves out "." and ".." and any subfolders, so only plain and hidden files are
// removed.
void emptyFolder(const QString& path)
{
    QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
}

} // namespace

// One window, one m_standin and one answering timer serve every slot; init and cleanup reset the
// per-slot state between them. Once a quit has run, m_coreStopped makes every later slot skip.
class TestOmbrixUpdateWorker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void noUpdateAsksNothingAndFollowsTheAds();
    void declinedDownloadIsAskedAgain();
    void installerAlreadyThereIsOnlyOffered();
    void failedDownloadKeepsNothing_data();
    void failedDownloadKeepsNothing();
    void logOutDuringDownload();
    void pluginUpdatesWaitUnderTheirPluginsNames();
    // The client core stops once per process: each quit runs alone (see main).
    void acceptedUpdateHandsOverToTheInstaller();
    void quitWhileAQuestionIsOpen();

private:
    // The login form's fields; the central pane has widgets of the same names.
    template<typename T>
    T* loginField(const char* name) const
    {
        return m_window->findChild<uiLoginWidget*>()->findChild<T*>(QLatin1String(name));
    }
    void logIn();
    void logOut();
    void setUpdates(const QJsonObject& updates, const QString& bigAd = QString());
    // How many times the worker asked the stand-in for a newer client.
    int clientChecks() const;
    // Runs start inside runQuitLoop on the window and returns the loop's result.
    int runQuit(const std::function<void()>& start);

    QTemporaryDir m_home;
    StandinProcess m_standin;
    std::unique_ptr<Ombrix> m_window;
    // The answers the next update questions get, in order; once they are
    // used up, what happens to a question (answered No unless replaced).
    QList<QMessageBox::StandardButton> m_answers;
    std::function<void(QMessageBox*)> m_unanswered;
    // Every update box the timer handled, in order, including those left to m_unanswered.
    QStringList m_asked;
    // Polls for the active modal box every 20 ms (see initTestCase).
    QTimer m_answering;
    // Receives file URLs in place of the desktop, so opening the installer is recorded instead of
    // performed.
    UrlCatcher m_opened;
    // Downloads begun and ended, as the window heard of them.
    int m_downloadsBegun = 0;
    int m_downloadsEnded = 0;
    // Set by runQuit before the quit starts, so it stays set even if that slot fails.
    bool m_coreStopped = false;
};

void TestOmbrixUpdateWorker::initTestCase()
{
    failOnQmlLoadErrors();
    // As the program does before its window.
    registerQmlModules();
    QVERIFY(m_home.isValid());
    QVERIFY(MainClass::instance());
    // A 300 ms cycle lets the tests see repeated questions and several checks within QTRY's
    // default timeout.
    UpdateWorker::setCycleLength(300);
    UpdateDownload::setTransferTimeout(TransferTimeoutMs);

    // QFile::copy does not overwrite, so these checks fail if the plug-ins are already in the
    // storage folder.
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    QVERIFY(QFile::copy(QStringLiteral(NOTES_PLUGIN_FILE), plugins + QStringLiteral("/libnotes.so")));
    QVERIFY(QFile::copy(QStringLiteral(CALENDAR_PLUGIN_FILE), plugins + QStringLiteral("/libcalendar.so")));

    // Two served plug-in files share the name libshared.so under different folders. One is given
    // as base64, the other as plain text.
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{StandinProcess::user(QStringLiteral("alice"), Password, freePort())}},
        {QStringLiteral("files"),
         QJsonObject{{InstallerPath, QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(InstallerBody.toBase64())}}},
                     {QStringLiteral("/plugins/notes/libshared.so"),
                      QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(SharedPluginBody.toBase64())}}},
                     {QStringLiteral("/plugins/calendar/libshared.so"),
                      QJsonObject{{QStringLiteral("text"), QStringLiteral("another body")}}}}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    // The client and the web host are pointed at m_standin before the window exists.
    m_standin.pointClientAt();
    BuildConfig::setWebHost(QUrl(m_standin.webBase()).authority());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "openUrl");

    // Only boxes titled "Dovrecan Update" are handled. The "seen" property keeps a box that stays
    // open from being recorded and answered again on the next 20 ms tick.
    connect(&m_answering, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->windowTitle() != QLatin1String("Dovrecan Update") || box->property("seen").toBool())
            return;
        box->setProperty("seen", true);
        m_asked.append(box->text());
        if (m_asked.size() == 1)
            saveScreenshot(box, QStringLiteral("update-question"));
        // Answers are used from the front. With {Yes, Yes}, the first two questions get Yes and
        // the third goes to m_unanswered.
        if (!m_answers.isEmpty())
            box->button(m_answers.takeFirst())->click();
        else
            m_unanswered(box);
    });
    m_answering.start(20);

    // The window is built only after the plug-ins are copied and the client and web host point at
    // m_standin.
    m_window.reset(new Ombrix);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // These count the progress bars the window adds and removes, one pair per download.
    connect(m_window.get(), &Ombrix::signalAddProgressBar, this, [this] { ++m_downloadsBegun; });
    connect(m_window.get(), &Ombrix::signalRemoveProgressbar, this, [this] { ++m_downloadsEnded; });
}

// The window is destroyed before m_standin stops and before the core shuts down. Logging out is
// skipped once a quit has already stopped the core.
void TestOmbrixUpdateWorker::cleanupTestCase()
{
    m_answering.stop();
    if (!m_coreStopped && m_window && m_window->session()->isLoggedIn())
        m_window->session()->logOut();
    m_window.reset();
    m_standin.stop();
    MainClass::instance()->shutdown();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestOmbrixUpdateWorker::init()
{
    if (m_coreStopped)
        QSKIP("the client core has stopped in this process; ctest runs each quit on its own");
    // This drops web modes such as "slow:20000" left by the previous slot.
    m_standin.control().clearHooks();
    // With no updates and no big advertisement, the worker has nothing to offer until a slot sets
    // its own updates.
    setUpdates(QJsonObject());
    // An installer left by an earlier slot would otherwise turn the download question into the
    // install question.
    emptyFolder(updateFolder());
    m_answers.clear();
    // By default, every question beyond m_answers is declined.
    m_unanswered = [](QMessageBox* box) { box->button(QMessageBox::No)->click(); };
    m_asked.clear();
    m_opened.urls.clear();
    m_downloadsBegun = 0;
    m_downloadsEnded = 0;
}

void TestOmbrixUpdateWorker::cleanup()
{
    if (m_coreStopped)
        return;
    // The worker must be stopped before the folder is inspected, so that no download is still
    // writing.
    logOut();
    QTRY_VERIFY(!m_window->isUpdateWorkerRunning());
    // Nothing half-written is left beside the finished files.
    for (const QString& file : QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!file.endsWith(QLatin1String(".part")), qPrintable(file));
}

void TestOmbrixUpdateWorker::logIn()
{
    QLineEdit* user = loginField<QLineEdit>("lineEdit");
    QLineEdit* password = loginField<QLineEdit>("lineEdit_2");
    // The fields may still hold text from an earlier login.
    user->clear();
    password->clear();
    QTest::keyClicks(user, QStringLiteral("alice"));
    QTest::keyClicks(password, Password);
    QTest::mouseClick(loginField<QPushButton>("pushButton"), Qt::LeftButton);
    // This is checked at once, without waiting, right after the click.
    QVERIFY(m_window->session()->isLoggedIn());
}

void TestOmbrixUpdateWorker::logOut()
{
    // The menu action is triggered only while logged in. The wait still runs, so a log-out already
    // in progress is waited out.
    if (m_window->session()->isLoggedIn())
        m_window->findChild<QAction*>(QStringLiteral("actionLog_out"))->trigger();
    QTRY_VERIFY(!m_window->session()->isLoggedIn());
}

void TestOmbrixUpdateWorker::setUpdates(const QJsonObject& updates, const QString& bigAd)
{
    // The small advertisement is always set, and the big one is empty unless a slot passes it. The
    // update object replaces whatever m_standin served before.
    const QJsonObject answer = m_standin.control().post(
        QStringLiteral("updates"),
        QJsonObject{{QStringLiteral("updates"), updates},
                    {QStringLiteral("ads"), QJsonObject{{QStringLiteral("big"), bigAd},
                                                        {QStringLiteral("small"), QStringLiteral("{web}/ads/small.html")}}}});
    QVERIFY(answer.value(QStringLiteral("ok")).toBool());
}

int TestOmbrixUpdateWorker::clientChecks() const
{
    int checks = 0;
    // Each bool comparison adds 0 or 1, so the result is the number of recorded requests with that
    // command.
    for (const MtkConfig& request : m_standin.control().records(QStringLiteral("requests")))
        checks += request.gv(QStringLiteral("command")) == QLatin1String("Server::checkOmbrixUpdate");
    return checks;
}

void TestOmbrixUpdateWorker::noUpdateAsksNothingAndFollowsTheAds()
{
    MainClass* hub = MainClass::instance();
    // The expected URL is the "{web}" form sent below after m_standin has resolved it.
    const QString big = m_standin.webBase() + QStringLiteral("/ads/big.html");
    setUpdates(QJsonObject(), QStringLiteral("{web}/ads/big.html"));
    logIn();
    QVERIFY(m_window->isUpdateWorkerRunning());
    // QTRY is used because the worker fetches advertisements on its own cycle, after login.
    QTRY_COMPARE(hub->advertisement(QStringLiteral("big")), big);
    QCOMPARE(hub->advertisement(QStringLiteral("small")), m_standin.webBase() + QStringLiteral("/ads/small.html"));
    QTRY_VERIFY(m_window->mainContainer()->advertisementView()->isVisible());
    saveScreenshot(m_window.get(), QStringLiteral("window-advertisement"));

    // The server drops the big advertisement: the strip goes.
    setUpdates(QJsonObject());
    QTRY_VERIFY(hub->advertisement(QStringLiteral("big")).isEmpty());
    QTRY_VERIFY(!m_window->mainContainer()->advertisementView()->isVisible());
    // Waiting for two more checks, about two 300 ms cycles, shows the worker kept running. The
    // empty lists below then mean it chose not to ask, rather than not having run yet.
    const int checks = clientChecks();
    QTRY_VERIFY(clientChecks() >= checks + 2);
    QCOMPARE(m_asked, QStringList());
    QCOMPARE(m_downloadsBegun, 0);
    QCOMPARE(QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestOmbrixUpdateWorker::declinedDownloadIsAskedAgain()
{
    // Every question gets the default No, so each cycle finds no installer and asks to download
    // again.
    setUpdates(clientUpdate());
    logIn();
    QTRY_VERIFY(m_asked.size() >= 3);
    QCOMPARE(m_asked.mid(0, 3), (QStringList{DownloadQuestion, DownloadQuestion, DownloadQuestion}));
    QCOMPARE(m_downloadsBegun, 0);
    QVERIFY(!QFile::exists(installer()));
}

void TestOmbrixUpdateWorker::installerAlreadyThereIsOnlyOffered()
{
    // A file already at the installer path turns the first question into the install question,
    // with nothing downloaded.
    QFile waiting(installer());
    QVERIFY(waiting.open(QIODevice::WriteOnly));
    waiting.write("fetched in an earlier session");
    waiting.close();
    setUpdates(clientUpdate());
    logIn();
    // Declined, it is offered again in the next cycle.
    QTRY_VERIFY(m_asked.size() >= 2);
    QCOMPARE(m_asked.mid(0, 2), (QStringList{InstallQuestion, InstallQuestion}));
    QCOMPARE(m_downloadsBegun, 0);
    // Declining leaves the earlier file as it was.
    QCOMPARE(contents(installer()), QByteArray("fetched in an earlier session"));
}

void TestOmbrixUpdateWorker::failedDownloadKeepsNothing_data()
{
    // Each mode is passed to setWebMode for the installer's path.
    QTest::addColumn<QString>("mode");
    QTest::newRow("404") << QStringLiteral("404");
    QTest::newRow("302 to a page") << QStringLiteral("302");
    QTest::newRow("server error") << QStringLiteral("error");
    QTest::newRow("cut off") << QStringLiteral("truncated");
}

void TestOmbrixUpdateWorker::failedDownloadKeepsNothing()
{
    QFETCH(QString, mode);
    setUpdates(clientUpdate());
    m_standin.control().setWebMode(InstallerPath, mode);
    // The first Yes starts the failing download. The second answers the next cycle's download
    // question, whose download arrives whole. The install question then gets the default No.
    m_answers = {QMessageBox::Yes, QMessageBox::Yes};
    logIn();
    QTRY_COMPARE(m_downloadsEnded, 1);
    // Nothing that was not received whole: no file, so no install question.
    QCOMPARE(QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The next cycle asks again, and this time the file comes whole.
    QTRY_VERIFY(m_asked.size() >= 3);
    QCOMPARE(m_asked.mid(0, 3), (QStringList{DownloadQuestion, DownloadQuestion, InstallQuestion}));
    // There are two downloads in all: the failed one and the whole one.
    QCOMPARE(m_downloadsEnded, 2);
    QCOMPARE(contents(installer()), InstallerBody);
}

void TestOmbrixUpdateWorker::logOutDuringDownload()
{
    setUpdates(clientUpdate());
    // With "slow:20000", the download is still running when the log-out comes.
    m_standin.control().setWebMode(InstallerPath, QStringLiteral("slow:20000"));
    // Only the log-out may end this download within the time checked below.
    UpdateDownload::setTransferTimeout(30000);
    m_answers = {QMessageBox::Yes};
    logIn();
    QTRY_COMPARE(m_downloadsBegun, 1);
    QVERIFY(m_window->statusBar()->findChild<QProgressBar*>());
    saveScreenshot(m_window.get(), QStringLiteral("window-update-download"));

    QElapsedTimer clock;
    clock.start();
    logOut();
    QTRY_VERIFY(!m_window->isUpdateWorkerRunning());
    QVERIFY2(clock.elapsed() < 10000, "the download outlived the log-out");
    // The shorter timeout is set back for the slots that follow.
    UpdateDownload::setTransferTimeout(TransferTimeoutMs);
    QTRY_COMPARE(m_downloadsEnded, 1);
    QVERIFY(!m_window->statusBar()->findChild<QProgressBar*>());
    QCOMPARE(QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The next login starts a new worker, which asks again.
    m_standin.control().clearHooks();
    logIn();
    QVERIFY(m_window->isUpdateWorkerRunning());
    // The first entry is the question answered Yes before the log-out. The second comes from the
    // new worker and gets the default No.
    QTRY_VERIFY(m_asked.size() >= 2);
    QCOMPARE(m_asked.mid(0, 2), (QStringList{DownloadQuestion, DownloadQuestion}));
}

void TestOmbrixUpdateWorker::pluginUpdatesWaitUnderTheirPluginsNames()
{
    // Builds one plug-in entry of version 2 whose address is "{web}" plus the given path.
    const auto pluginUpdate = [](const QString& name, const QString& address) {
        return QJsonObject{{QStringLiteral("name"), name},
                           {QStringLiteral("version"), 2},
                           {QStringLiteral("address"), QStringLiteral("{web}") + address}};
    };
    // Both addresses end in the same file name, which names neither plug-in.
    setUpdates(QJsonObject{{QStringLiteral("plugins"),
                            QJsonArray{pluginUpdate(QStringLiteral("Notes"), QStringLiteral("/plugins/notes/libshared.so")),
                                       pluginUpdate(QStringLiteral("Calendar"),
                                                    QStringLiteral("/plugins/calendar/libshared.so"))}}});
    logIn();
    // The files are named lib plus each plug-in's name plus .so, not after the served file. QDir
    // sorts by name, so Calendar comes before Notes.
    QTRY_COMPARE(QDir(updateFolder()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("libCalendar.so"), QStringLiteral("libNotes.so")}));
    const int checks = clientChecks();
    // Two more cycles pass, so a repeated fetch would have shown in m_downloadsBegun.
    QTRY_VERIFY(clientChecks() >= checks + 2);
    // Fetched once each, without a question, and never again while they wait there.
    QCOMPARE(m_downloadsBegun, 2);
    QCOMPARE(m_asked, QStringList());
    QCOMPARE(contents(updateFolder() + QStringLiteral("/libNotes.so")), SharedPluginBody);
    QCOMPARE(contents(updateFolder() + QStringLiteral("/libCalendar.so")), QByteArray("another body"));
}

int TestOmbrixUpdateWorker::runQuit(const std::function<void()>& start)
{
    // Set first, so init and cleanup treat the core as stopped whatever the quit returns.
    m_coreStopped = true;
    return runQuitLoop(m_window.get(), start);
}

void TestOmbrixUpdateWorker::acceptedUpdateHandsOverToTheInstaller()
{
    setUpdates(clientUpdate());
    QSignalSpy ended(m_window.get(), &Ombrix::signalBrevantWithoutApplicationQuitEnded);
    // The first Yes accepts the download and the second accepts installing the file just fetched.
    m_answers = {QMessageBox::Yes, QMessageBox::Yes};
    const int result = runQuit([this] { logIn(); });
    QCOMPARE(result, 0);
    QCOMPARE(m_asked, (QStringList{DownloadQuestion, InstallQuestion}));
    QCOMPARE(contents(installer()), InstallerBody);
    // The one shutdown path ran before the installer was opened.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!m_window->session()->isLoggedIn());
    // The core's I/O service has stopped by the time the installer URL was opened.
    QVERIFY(MainClass::instance()->ioService().stopped());
    // The file URL reached m_opened exactly once.
    QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile(installer())});
    // The worker posted the quit as its last step and is returning now.
    QTRY_VERIFY(!m_window->isUpdateWorkerRunning());
}

void TestOmbrixUpdateWorker::quitWhileAQuestionIsOpen()
{
    setUpdates(clientUpdate());
    Ombrix* window = m_window.get();
    // The download question stays open; the menu's Quit comes meanwhile.
    m_unanswered = [window](QMessageBox*) {
        QTimer::singleShot(100, window, [window] { window->findChild<QAction*>(QStringLiteral("actionQuit"))->trigger(); });
    };
    const int result = runQuit([this] { logIn(); });
    QCOMPARE(result, 0);
    QCOMPARE(m_asked, QStringList{DownloadQuestion});
    QVERIFY(!window->isUpdateWorkerRunning());
    // The quit closed the open question as well.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!QFile::exists(installer()));
    QVERIFY(m_opened.urls.isEmpty());
}

// The macro supplies main for this window test.
DOVRECAN_WINDOW_TEST_MAIN(TestOmbrixUpdateWorker)

#include "tst_ombrixupdateworker.moc"

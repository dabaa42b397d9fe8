#include "buildconfig.h"
#include "crashhandler.h"
#include "crashreportuploader.h"
#include "declarativedroparea.h"
#include "installerhandover.h"
#include "mainclass.h"
#include "ombrix.h"
#include "psettings.h"
#include "qombrixstyle.h"
#include "qmlmodules.h"
#include "sessionflow.h"
#include "singleinstance.h"
#include "translation.h"
#include "udpconnection.h"
#include "vapplication.h"
#include "waitmsec.h"

#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <QtCrypto>

#include <cstdio>

namespace {

// Lives until the process ends, so that a crash at any later point is caught.
CrashHandler* crashHandler = nullptr;

// Test hook only: when set, the window quits right after a later start made
// it show itself, so a test can watch both starts end with their exit codes.
const char TestHookQuitOnWakeUp[] = "DOVRECAN_TEST_HOOK_QUIT_ON_WAKEUP";

// Test hook only: when the user is set, the window logs in with these right
// after start and reports each outcome as one line on standard output, so an
// end-to-end test can drive the program without a display to click on.
const char TestHookLoginUser[] = "DOVRECAN_TEST_HOOK_LOGIN_USER";
const char TestHookLoginPassword[] = "DOVRECAN_TEST_HOOK_LOGIN_PASSWORD";

// Test hook only: the address of the main server, instead of the built-in
// one, so each end-to-end test can run its own stand-in on a loopback
// address of its own.
const char TestHookMainServer[] = "DOVRECAN_TEST_HOOK_MAIN_SERVER";

// Test hook only: host[:port] of the service's web pages (registration, lost
// password, crash reports, updates), instead of the built-in one, for a
// stand-in on an address or port of its own.
const char TestHookWebHost[] = "DOVRECAN_TEST_HOOK_WEB_HOST";

// Test hook only: the UDP port of the server's meeting point. A port nobody
// answers on makes every UDP link fail, so a test can see the tunnel used.
const char TestHookUdpMeetingPort[] = "DOVRECAN_TEST_HOOK_UDP_MEETING_PORT";

void applyServerTestHooks()
{
    const QString server = qEnvironmentVariable(TestHookMainServer);
    if (!server.isEmpty())
        PSettings::SetValue(QStringLiteral("mainserverip"), server);
    const QString webHost = qEnvironmentVariable(TestHookWebHost);
    if (!webHost.isEmpty())
        BuildConfig::setWebHost(webHost);
    bool ok = false;
    const uint port = qEnvironmentVariable(TestHookUdpMeetingPort).toUInt(&ok);
    if (ok && port > 0 && port <= 65535)
        UdpConnection::setMeetingPort(static_cast<quint16>(port));
}

void testHookReport(const char* line)
{
    std::printf("dovrecan-test: %s\n", line);
    std::fflush(stdout);
}

void installLoginTestHook(SessionFlow* session)
{
    if (!qEnvironmentVariableIsSet(TestHookLoginUser))
        return;
    QObject::connect(session, &SessionFlow::signalLoginFinished, session,
                     [](bool ok) { testHookReport(ok ? "login ok" : "login failed"); });
    QObject::connect(session, &SessionFlow::signalLoggedOut, session, [] { testHookReport("logged out"); });
    const QString user = qEnvironmentVariable(TestHookLoginUser);
    const QString password = qEnvironmentVariable(TestHookLoginPassword);
    QTimer::singleShot(0, session, [session, user, password] { session->logIn(user, password); });
}

} // namespace

int main(int argc, char* argv[])
{
    VApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("dovrecan"));
    QCoreApplication::setOrganizationDomain(BuildConfig::organisationDomain());
    QCoreApplication::setApplicationName(QStringLiteral("dovrecan"));
    QApplication::setStartDragDistance(20);

    if (SingleInstance::askRunningInstanceToShow())
        return 0;

    QTranslator translator;
    Translation::install(translator, QLocale::system().name());

    MainClass* hub = MainClass::instance();
    const int version = hub->getVersion();

    InstallerHandOver handOver;
    if (handOver.run(version) == InstallerHandOver::Result::HandedOver) {
        // The installer replaces this program: no thread may outlive main.
        hub->shutdown();
        return 0;
    }

    QCA::Initializer qcaInit(QCA::Practical, 64);
    setThreadPoolExpiry(10000);
    PSettings::SetValue(QStringLiteral("mainserverip"), BuildConfig::mainServerHost());
    applyServerTestHooks();
    QOmbrixStyle::applyTo(app);
    registerQmlModules();
    DeclarativeDropArea::setAccountSource([hub] { return hub->account(); });

    Ombrix window;
    QObject::connect(&app, &VApplication::signalQuitApp, &window, &Ombrix::on_actionQuit_triggered);
    if (qEnvironmentVariableIsSet(TestHookQuitOnWakeUp)) {
        QObject::connect(&window, &Ombrix::signalShownForLaterStart, &window, &Ombrix::on_actionQuit_triggered,
                         Qt::QueuedConnection);
    }
    // It waits in the tray; a login failure or a later start brings it up.
    // A desktop without a tray would leave nothing to bring it back with.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        window.showMinimized();
    else
        window.ShowNormalWindow();
    installLoginTestHook(window.session());

    const QString dumps = PSettings::dumpsFolder();
    crashHandler = new CrashHandler(dumps, DovrecanCrashInfo, DovrecanCrashInfoCount);

    // Dumps of earlier runs go out from this healthy process.
    CrashReportUploadThread upload(dumps, CrashReportUploader::defaultUrl());
    upload.start();

    const int result = app.exec();

    upload.stop();
    hub->shutdown();
    return result;
}

// The main window against the stand-in on loopback:
// - from the click on the login form's button until the central pane is
//   painted with every contact in its list, beside the hub's own login
//   (until the contact model holds every contact) in the same run, and the
//   ratio of the two medians;
// - start-up, from the start of a fresh process until the window is shown,
//   with no plug-in and with ten copies of the test plug-in (menu, dock,
//   status-bar widget and settings page each), in processes of their own.
// Run by hand:
//   bench_window [contacts] [--rounds N]
// (default: 5000 contacts, 5 rounds of each)

#include "cdeclarativeview.h"
#include "loginfixture.h"
#include "maincontainer.h"
#include "ombrix.h"
#include "qmlmodules.h"
#include "qombrixstyle.h"
#include "sessionflow.h"
#include "spread.h"
#include "testpluginlog.h"
#include "uiloginwidget.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtCrypto>

namespace {

const char StartupChild[] = "--startup-child";
const int PluginCopies = 10;

// The rows of the pane's QML contact list.
int shownContacts(Ombrix& window)
{
    QObject* toolbar = window.mainContainer()->toolbarView()->pageRootObject();
    QObject* list = toolbar ? toolbar->findChild<QQuickItem*>(QStringLiteral("contactList")) : nullptr;
    return list ? list->property("count").toInt() : -1;
}

bool onLoginPage(Ombrix& window)
{
    return window.findChild<QStackedWidget*>()->currentWidget() == window.findChild<uiLoginWidget*>();
}

// One login through the form: milliseconds from the button's click until the
// pane shows every contact and the window has painted it; -1 on failure.
double timedWindowLogin(Ombrix& window, const QString& user, int count)
{
    uiLoginWidget* form = window.findChild<uiLoginWidget*>();
    QLineEdit* name = form->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    QLineEdit* password = form->findChild<QLineEdit*>(QStringLiteral("lineEdit_2"));
    name->setText(user);
    password->setText(QStringLiteral("pw"));
    QPushButton* button = form->findChild<QPushButton*>(QStringLiteral("pushButton"));
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(button, Qt::LeftButton);
    if (!waitUntil([&] { return !onLoginPage(window) && shownContacts(window) == count; }, LoginTimeoutMs)) {
        std::fprintf(stderr, "window: %d rows shown, expected %d\n", shownContacts(window), count);
        return -1;
    }
    // The list's scene rendered, then the whole window painted with it.
    window.mainContainer()->toolbarView()->grabFramebuffer();
    window.grab();
    return double(timer.nsecsElapsed()) / 1e6;
}

bool windowLogOut(Ombrix& window)
{
    window.session()->logOut();
    QStandardItemModel* contacts = MainClass::instance()->dataModels()->usersList();
    return waitUntil([&] { return onLoginPage(window) && contacts->rowCount() == 0; }, 30000);
}

void printSpread(const char* what, const QList<double>& values)
{
    const Spread s = spread(values);
    std::printf("%s: min %.1f ms, median %.1f ms, max %.1f ms (%d rounds)\n", what, s.min, s.median, s.max,
                int(values.size()));
}

// Login with count contacts, the hub's own beside the window's.
int benchLogins(int count, int rounds)
{
    const QString user = QStringLiteral("bench%1").arg(count);
    StandinProcess standin;
    QString error;
    if (!standin.start(fixtureWith(user, count), {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error)) {
        std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
        return 1;
    }
    standin.pointClientAt();
    MainClass* hub = MainClass::instance();

    // The hub alone first: the window, once made, follows every login.
    QList<double> core;
    for (int round = 0; round < rounds; ++round) {
        double shownMs = 0;
        const double ms = timedLogin(hub, user, count, &shownMs);
        if (ms < 0 || !logOut(hub))
            return 1;
        core.append(ms);
    }

    Ombrix window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QList<double> shown;
    for (int round = 0; round < rounds; ++round) {
        const double ms = timedWindowLogin(window, user, count);
        if (ms < 0 || !windowLogOut(window))
            return 1;
        shown.append(ms);
    }

    std::printf("%d contacts:\n", count);
    printSpread("  hub login until the contact model is filled", core);
    printSpread("  login button until the central pane is painted", shown);
    std::printf("  ratio of the medians, window / hub: %.2f\n", spread(shown).median / spread(core).median);
    return 0;
}

// A fresh program's start until its window is shown: milliseconds from the
// process's start as the parent saw it, and from the child's own main.
bool timedStartup(const QString& home, int plugins, double* wallMs, double* inProcessMs)
{
    QDir(home).removeRecursively();
    const QString pluginsFolder = home + QStringLiteral("/data/dovrecan/plugins");
    QDir().mkpath(pluginsFolder);
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < plugins; ++i) {
        if (!QFile::copy(QStringLiteral(TESTPLUGIN_FILE), pluginsFolder + QStringLiteral("/libtestplugin%1.so").arg(i)))
            return false;
    }
    const QString control = home + QStringLiteral("/plugin.control");
    TestPluginLog::appendControl(control, QJsonObject{{QStringLiteral("enable"),
                                                       QJsonArray{TestPluginLog::Feature::menu(),
                                                                  TestPluginLog::Feature::dock(),
                                                                  TestPluginLog::Feature::statusBar(),
                                                                  TestPluginLog::Feature::settings()}}});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QLatin1String(TestPluginLog::environmentVariable()), home + QStringLiteral("/plugin.log"));
    env.insert(QLatin1String(TestPluginLog::controlVariable()), control);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(StartupChild)});
    QByteArray line;
    while (!line.startsWith("shown ")) {
        if (!child.waitForReadyRead(60000))
            return false;
        if (child.canReadLine())
            line = child.readLine();
        *wallMs = double(timer.nsecsElapsed()) / 1e6;
    }
    *inProcessMs = line.mid(6).trimmed().toDouble();
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return false;
    // Every copy was loaded and given the host.
    return TestPluginLog::calls(home + QStringLiteral("/plugin.log"), QStringLiteral("setHostInterface")).size()
        == plugins;
}

int benchStartups(int rounds)
{
    QTemporaryDir scratch;
    for (int plugins : {0, PluginCopies}) {
        QList<double> wall;
        QList<double> inProcess;
        for (int round = 0; round < rounds; ++round) {
            double wallMs = 0;
            double inProcessMs = 0;
            if (!timedStartup(scratch.filePath(QStringLiteral("home")), plugins, &wallMs, &inProcessMs)) {
                std::fprintf(stderr, "a start with %d plug-ins failed\n", plugins);
                return 1;
            }
            wall.append(wallMs);
            inProcess.append(inProcessMs);
        }
        std::printf("start-up with %d test plug-ins:\n", plugins);
        printSpread("  process start until the window is shown", wall);
        printSpread("  main() until the window is shown", inProcess);
    }
    return 0;
}

// The child: what the program does up to its window, without the login.
int startupChild(int argc, char** argv)
{
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("dovrecan"));
    QCoreApplication::setApplicationName(QStringLiteral("dovrecan"));
    MainClass* hub = MainClass::instance();
    QCA::Initializer qca(QCA::Practical, 64);
    QOmbrixStyle::applyTo(app);
    registerQmlModules();
    int result = 1;
    {
        Ombrix window;
        window.ShowNormalWindow();
        if (QTest::qWaitForWindowExposed(&window)) {
            std::printf("shown %.1f\n", double(timer.nsecsElapsed()) / 1e6);
            std::fflush(stdout);
            result = 0;
        }
    }
    hub->shutdown();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (argc > 1 && qstrcmp(argv[1], StartupChild) == 0)
        return startupChild(argc, argv);

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("dovrecan"));
    QCoreApplication::setApplicationName(QStringLiteral("dovrecan"));
    QCA::Initializer qca;
    int count = 5000;
    int rounds = 5;
    const QStringList args = app.arguments().mid(1);
    bool usage = false;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = false;
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args.at(++i).toInt(&ok);
        else
            count = args.at(i).toInt(&ok);
        usage = usage || !ok;
    }
    if (usage || rounds <= 0 || count <= 0) {
        std::fprintf(stderr, "usage: bench_window [contacts] [--rounds N]\n");
        return 2;
    }
    QOmbrixStyle::applyTo(app);
    registerQmlModules();
    int result = benchLogins(count, rounds);
    if (result == 0)
        result = benchStartups(rounds);
    MainClass::instance()->shutdown();
    return result;
}

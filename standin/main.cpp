// standin: the service's main server and web pages on a loopback address,
// for tests and the demo. See README.md.

#include "fixture.h"
#include "mondreltimeouts.h"
#include "standinserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <QtCrypto>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler writes one byte to the write end [1], and a QSocketNotifier on the
// read end [0] wakes the event loop from ordinary code.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Ctrl-C and SIGTERM end the event loop, so everything shuts down in order.
void quitOnSignals(QCoreApplication& app)
{
    // If no pipe can be made, the signals keep their default action and end the process without
    // the event loop's orderly shutdown.
    if (::pipe(g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    // The byte is never read back; quitting on the first wake-up is all that is needed.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // The flags stay zero, so the handler stays installed after each signal and a second Ctrl-C
    // only writes another byte.
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool readFixture(const QString& fileName, QJsonObject* fixture, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(fileName);
        return false;
    }
    QJsonParseError parseError;
    // At most 64 MiB is read, so a larger file is cut there and normally fails to parse; a
    // top-level value other than an object is refused as well.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(64 * 1024 * 1024), &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: %2").arg(fileName, parseError.errorString());
        return false;
    }
    *fixture = doc.object();
    return true;
}

// Called only for --demo, after the ready line; the web address comes from the running server, so
// it shows the port actually bound even when --http-port was 0.
void printDemoHelp(const StandinServer& server, const StandinServer::Options& options)
{
    QTextStream out(stdout);
    out << "\nDemo service on " << options.address << ": TCP 2004, UDP 2004, web " << server.webBase() << "\n"
        << "Users (password \"demo\"): alice (port 1501), bob (port 1502), carol (port 1503),\n"
        << "each the others' contact.\n\n"
        << "Point a client at it: its setting \"mainserverip\" must be " << options.address << "\n"
        << "(the client's default is 127.0.0.2). The client pins this server's key on first use\n"
        << "(settings \"mainserverkey\" and \"mainserverkeyaddress\"); the demo keeps its keys in\n"
        << "  " << options.keyFile << "\n"
        << "so they stay the same across restarts.\n\n"
        << "Web pages:  " << server.webBase() << "/pages/registeruser.aspx\n"
        << "Controls:   curl " << server.webBase() << "/control/show/users\n\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("standin"));
    // The QCA initializer must outlive every key generation and signature, so it lives for the
    // whole of main.
    QCA::Initializer qca;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The service's main server and web pages on loopback."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Loopback address to bind (default 127.0.0.2)."),
                                           QStringLiteral("127.0.0.N"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption httpOption(QStringLiteral("http-port"),
                                        QStringLiteral("Port of the web pages (default 8080; 0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("8080"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("Fixture file (JSON)."),
                                           QStringLiteral("file"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Serve alice, bob and carol (password \"demo\")."));
    const QCommandLineOption keysOption(QStringLiteral("keys"),
                                        QStringLiteral("Keep the generated keys in this file and reuse them."),
                                        QStringLiteral("file"));
    const QCommandLineOption bitsOption(QStringLiteral("key-bits"),
                                        QStringLiteral("Size of generated RSA keys (default 2048)."),
                                        QStringLiteral("bits"), QStringLiteral("2048"));
    const QCommandLineOption silenceOption(
        QStringLiteral("heart-beat-silence"),
        QStringLiteral("For tests: close links silent this long (ms) instead of the usual limit."),
        QStringLiteral("ms"));
    parser.addOptions({addressOption, httpOption, fixtureOption, demoOption, keysOption, bitsOption, silenceOption});
    // For --help or an unknown option, process prints its message and exits the program itself.
    parser.process(app);

    StandinServer::Options options;
    options.address = parser.value(addressOption);
    bool ok = false;
    options.httpPort = parser.value(httpOption).toInt(&ok);
    // Port 0 is allowed and lets the system pick any free port; the port really bound is printed
    // later from server.httpPort().
    if (!ok || options.httpPort < 0 || options.httpPort > 65535) {
        std::fprintf(stderr, "standin: bad --http-port\n");
        return 2;
    }
    options.keyBits = parser.value(bitsOption).toInt();
    if (parser.isSet(silenceOption)) {
        const int silence = parser.value(silenceOption).toInt();
        if (silence <= 0) {
            std::fprintf(stderr, "standin: bad --heart-beat-silence\n");
            return 2;
        }
        // The process-wide timeouts are changed before the server is created and started.
        MondrelTimeouts timeouts = MondrelTimeouts::get();
        timeouts.heartBeatSilence = silence;
        // The heartbeat interval becomes at most a third of the silence and never below 1 ms; e.g.
        // silence 900 gives an interval of at most 300, silence 2 gives 1.
        timeouts.heartBeatInterval = qMin(timeouts.heartBeatInterval, qMax(1, silence / 3));
        MondrelTimeouts::set(timeouts);
    }
    options.keyFile = parser.value(keysOption);
    const bool demo = parser.isSet(demoOption);
    QString error;
    // When both --demo and --fixture are given, --demo wins and the fixture file is not read.
    if (demo) {
        // The profile plug-in as the build leaves it beside the stand-in.
        QFile profilePlugin(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libpelidor.so"));
        // A missing or unreadable plug-in file gives an empty catalogue rather than an error.
        options.fixture = Fixture::demo(profilePlugin.open(QIODevice::ReadOnly) ? profilePlugin.readAll() : QByteArray());
        if (options.keyFile.isEmpty()) {
            options.keyFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                + QStringLiteral("/dovrecan-standin/demo-keys-") + options.address + QStringLiteral(".json");
        }
    } else if (parser.isSet(fixtureOption)) {
        if (!readFixture(parser.value(fixtureOption), &options.fixture, &error)) {
            std::fprintf(stderr, "standin: %s\n", qPrintable(error));
            return 2;
        }
    } else {
        std::fprintf(stderr, "standin: give --fixture FILE or --demo\n");
        return 2;
    }

    StandinServer server;
    // Exit code 3 marks an address already in use, 2 any other start failure or bad argument;
    // otherwise the event loop's result is returned.
    switch (server.start(options, &error)) {
    case StandinServer::Started:
        break;
    case StandinServer::AddressInUse:
        std::fprintf(stderr, "standin: %s\n", qPrintable(error));
        return 3;
    default:
        std::fprintf(stderr, "standin: %s\n", qPrintable(error));
        return 2;
    }
    // Signals are caught only once the server runs; a signal before this point still ends the
    // process outright.
    quitOnSignals(app);
    // Test fixtures wait for this line.
    std::printf("standin ready address=%s tcp=2004 udp=2004 http=%u\n", qPrintable(options.address),
                static_cast<unsigned>(server.httpPort()));
    // Flushed at once because stdout to a pipe is fully buffered, and a waiting test would
    // otherwise not see the ready line.
    std::fflush(stdout);
    if (demo)
        printDemoHelp(server, options);
    // After the loop quits, server is destroyed before the QCA initializer and app, since it was
    // declared after them.
    return app.exec();
}

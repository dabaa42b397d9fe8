// How long a login holds the window when the service's address accepts
// connections and never answers: the longest time the GUI thread's event
// loop did not run during SessionFlow::logIn, with and without an account
// saved on this machine. The library's own time-outs are used. Run by
// hand: bench_loginfreeze. The first case meets a directory whose key is
// not yet pinned here (the first start), the others one whose key is.

#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "sessionflow.h"
#include "vcommonoperations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCrypto>

#include <cstdio>

namespace {

// Logs in and reports the whole call and the longest stretch without an
// event-loop pass (the login's own short waits run the loop).
void measure(SessionFlow& session, const QString& user, const char* what)
{
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTick.restart());
    });
    tick.start(20);
    sinceTick.start();
    QElapsedTimer whole;
    whole.start();
    const bool ok = session.logIn(user, QStringLiteral("pw"));
    const qint64 total = whole.elapsed();
    longest = qMax(longest, sinceTick.elapsed());
    tick.stop();
    std::printf("%-34s logged in: %-3s call: %6lld ms, longest freeze: %6lld ms\n", what, ok ? "yes" : "no",
                static_cast<long long>(total), static_cast<long long>(longest));
    if (session.isLoggedIn())
        session.logOut();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QApplication app(argc, argv);
    QCA::Initializer qca;

    // A listener that takes connections into its backlog and never says a word.
    QTcpServer silent;
    QString address;
    for (int n = 200; n < 250 && address.isEmpty(); ++n) {
        const QString candidate = QStringLiteral("127.0.0.%1").arg(n);
        if (silent.listen(QHostAddress(candidate), 2004))
            address = candidate;
    }
    if (address.isEmpty()) {
        std::printf("no free 127.0.0.N for port 2004\n");
        return 1;
    }
    PSettings::SetValue(QStringLiteral("mainserverip"), address);

    MainClass* hub = MainClass::instance();
    SessionFlow session(hub);
    measure(session, QStringLiteral("frank"), "first start, no account saved:");
    // Any key will do: the silent directory never gets as far as checking it.
    PSettings::SetValue(QStringLiteral("mainserverkey"), QStringLiteral("pinned"));
    PSettings::SetValue(QStringLiteral("mainserverkeyaddress"), address);
    measure(session, QStringLiteral("frank"), "key pinned, no account saved:");

    OmbrixAccount saved;
    saved.setUserName(QStringLiteral("grace"));
    saved.setPassword(QStringLiteral("pw"));
    QFile file(VCommonOperations::userStorageFolder(QStringLiteral("grace")) + QStringLiteral("/account.acc"));
    if (!file.open(QIODevice::WriteOnly) || file.write(saved.saveAccount().toLatin1()) <= 0)
        return 1;
    file.close();
    measure(session, QStringLiteral("grace"), "key pinned, account saved:");

    hub->shutdown();
    return 0;
}

// Child process for the crash handler tests: installs the handler (QtTest
// has its own, so the real one can only be watched from outside), prints the
// dump path and dies the way its argument says.

#include "crashhandler.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>

namespace {

volatile int* volatile nowhere = nullptr;
// Never reached; keeps the recursion formally finite.
volatile int depthLimit = -1;

void nullWrite()
{
    *nowhere = 1;
}

// Each frame keeps a buffer the compiler cannot drop, so the stack runs out.
int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == depthLimit)
        return 0;
    return recurse(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        fprintf(stderr, "usage: crashhelper <dumps folder> <segv|abort|fpe|overflow|thread>\n");
        return 2;
    }
    // A core file would only slow the test down.
    const struct rlimit noCore = { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);

    const QString mode = QString::fromLocal8Bit(argv[2]);
    CrashHandler handler(QString::fromLocal8Bit(argv[1]), DovrecanCrashInfo, DovrecanCrashInfoCount);
    if (!handler.isInstalled())
        return 3;
    QTextStream(stdout) << handler.dumpPath() << Qt::endl;

    if (mode == QLatin1String("segv"))
        nullWrite();
    else if (mode == QLatin1String("abort"))
        abort();
    else if (mode == QLatin1String("fpe"))
        raise(SIGFPE);
    else if (mode == QLatin1String("overflow"))
        return recurse(0);
    else if (mode == QLatin1String("thread"))
        std::thread(nullWrite).join();
    return 4;
}

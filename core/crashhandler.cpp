/*
 * Installs a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT that writes a text dump and
 * then lets the signal end the process with its default action. The constructor does every step
 * that needs allocation or libraries beforehand: it fixes the dump path, copies the custom
 * entries, warms up backtrace and sets an alternate stack, all into a global state. The handler
 * then only opens, writes and reads files. Only one handler can be installed at a time, and the
 * destructor restores the previous actions.
 */
#include "crashhandler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// Constant-initialised, so it is in place before main runs.
const CrashCustomEntry DovrecanCrashInfo[2] = {
    { "prod", "dovrecan" },
    { "ver", "1.0096" },
};

namespace {

const int HandledSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr int HandledCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);
// At most this many custom entries are copied; any beyond it passed to the constructor are
// ignored.
constexpr int MaxEntries = 8;
constexpr int MaxFrames = 128;
// Floor for the alternate stack, used when SIGSTKSZ is smaller.
constexpr size_t MinAltStack = 64 * 1024;

// Everything the handler reads, filled before any crash can use it.
struct HandlerState
{
    // The encoded dump path with its terminator; the constructor refuses paths that do not fit.
    char path[PATH_MAX];
    CrashCustomEntry entries[MaxEntries];
    int entryCount;
    // The actions replaced at install, in the order of HandledSignals, put back by the destructor.
    struct sigaction previous[HandledCount];
    void* altStack;
    size_t altStackSize;
    bool ownsAltStack;
};

HandlerState g_state;
std::atomic<bool> g_installed { false };
// The thread writing the dump; 0 while nobody is.
std::atomic<pid_t> g_writer { 0 };
// Threads coordinate through g_writer inside the handler; an atomic that needed a lock could hang
// if the signal arrived while that lock was held.
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler needs a lock-free atomic");

pid_t currentThreadId()
{
    // The kernel thread id, which differs for each thread, unlike getpid; it is read by syscall so
    // the handler needs no library state.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

void writeAll(int fd, const char* data, size_t size)
{
    // Retries after EINTR and short writes; any other error stops quietly, since a handler has
    // nowhere to report it.
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, strlen(text));
}

// Fixed-size text field that may lack its terminator.
void writeField(int fd, const char* field, size_t capacity)
{
    writeAll(fd, field, strnlen(field, capacity));
}

// Formats without printf or allocation, filling digits from the end of the buffer: 255 in base 16
// gives "ff", and the do-while makes 0 give "0".
void writeNumber(int fd, unsigned long value, unsigned base)
{
    char digits[32];
    int i = sizeof(digits);
    do {
        const unsigned d = static_cast<unsigned>(value % base);
        digits[--i] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && i > 0);
    writeAll(fd, digits + i, sizeof(digits) - static_cast<size_t>(i));
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "unknown";
    }
}

void copyFile(int out, const char* path)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(out, buffer, static_cast<size_t>(n));
    }
    close(in);
}

void writeDump(int sig, const siginfo_t* info)
{
    // O_EXCL creates the file fresh; if a file already exists at this path, nothing is written.
    const int fd = open(g_state.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeText(fd, "dovrecan crash dump\n");
    for (int i = 0; i < g_state.entryCount; ++i) {
        const CrashCustomEntry& entry = g_state.entries[i];
        writeField(fd, entry.name, sizeof(entry.name));
        writeText(fd, "=");
        writeField(fd, entry.value, sizeof(entry.value));
        writeText(fd, "\n");
    }
    writeText(fd, "signal=");
    writeNumber(fd, static_cast<unsigned long>(sig), 10);
    writeText(fd, " ");
    writeText(fd, signalName(sig));
    writeText(fd, "\n");
    if (info) {
        writeText(fd, "code=");
        writeNumber(fd, static_cast<unsigned long>(static_cast<unsigned>(info->si_code)), 10);
        writeText(fd, "\naddress=0x");
        writeNumber(fd, reinterpret_cast<unsigned long>(info->si_addr), 16);
        writeText(fd, "\n");
    }
    writeText(fd, "pid=");
    writeNumber(fd, static_cast<unsigned long>(getpid()), 10);
    writeText(fd, "\ntid=");
    writeNumber(fd, static_cast<unsigned long>(currentThreadId()), 10);
    writeText(fd, "\n\nbacktrace:\n");
    void* frames[MaxFrames];
    // backtrace_symbols_fd writes straight to the descriptor rather than returning allocated
    // strings.
    const int depth = backtrace(frames, MaxFrames);
    backtrace_symbols_fd(frames, depth, fd);
    writeText(fd, "\nmaps:\n");
    // The memory map lets the raw addresses in the backtrace be matched later to the libraries
    // that were loaded.
    copyFile(fd, "/proc/self/maps");
    close(fd);
}

void dieOf(int sig)
{
    // The default action is restored before the signal is raised again, so the handler does not
    // catch its own signal a second time.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Still blocked inside the handler: delivered, with the default action,
    // as soon as the handler returns.
    raise(sig);
}

void onCrashSignal(int sig, siginfo_t* info, void*)
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    // The first crashing thread claims g_writer; a repeat on the same thread means writeDump
    // itself faulted, and any other thread is parked.
    if (!g_writer.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // The dump writer itself crashed: give up on the dump.
            dieOf(sig);
            return;
        }
        // Another thread is writing; it ends the process when done.
        for (;;)
            pause();
    }
    writeDump(sig, info);
    dieOf(sig);
}

} // namespace

CrashHandler::CrashHandler(const QString& dumpsFolder, const CrashCustomEntry* entries, int count)
{
    // exchange lets only the first handler install: a second one logs and leaves m_installed
    // false, so its destructor does nothing.
    if (g_installed.exchange(true)) {
        qDebug() << "CrashHandler: a handler is already installed";
        return;
    }

    QDir().mkpath(dumpsFolder);
    m_dumpPath = QDir(dumpsFolder).absoluteFilePath(
        QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".dmp"));
    const QByteArray path = QFile::encodeName(m_dumpPath);
    if (path.size() >= PATH_MAX) {
        qDebug() << "CrashHandler: dump path too long" << m_dumpPath;
        // Cleared again so that a later handler can still install.
        g_installed = false;
        return;
    }
    // Zeroing first leaves the copied path terminated, since its length is below PATH_MAX.
    memset(&g_state, 0, sizeof(g_state));
    memcpy(g_state.path, path.constData(), static_cast<size_t>(path.size()));
    // count is clamped to 0..8: 10 entries keep the first 8, and a negative count keeps none.
    g_state.entryCount = qBound(0, count, MaxEntries);
    for (int i = 0; i < g_state.entryCount; ++i)
        g_state.entries[i] = entries[i];

    // The first call loads the unwinder library; doing it now keeps dlopen
    // and malloc out of the handler.
    void* warmUp[2];
    backtrace(warmUp, 2);

    // A stack overflow leaves no stack to run the handler on.
    size_t stackSize = static_cast<size_t>(SIGSTKSZ);
    if (stackSize < MinAltStack)
        stackSize = MinAltStack;
    // If the allocation or sigaltstack fails, the handler is still installed, only without its own
    // stack.
    g_state.altStack = malloc(stackSize);
    if (g_state.altStack) {
        stack_t stack;
        memset(&stack, 0, sizeof(stack));
        stack.ss_sp = g_state.altStack;
        stack.ss_size = stackSize;
        // sigaltstack sets the stack for the calling thread only, so a stack overflow on another
        // thread gets no alternate stack.
        if (sigaltstack(&stack, nullptr) == 0) {
            g_state.altStackSize = stackSize;
            g_state.ownsAltStack = true;
        } else {
            free(g_state.altStack);
            g_state.altStack = nullptr;
        }
    }

    for (int i = 0; i < HandledCount; ++i) {
        struct sigaction action;
        memset(&action, 0, sizeof(action));
        action.sa_sigaction = onCrashSignal;
        // SA_ONSTACK takes effect only on a thread that has an alternate stack; the empty mask
        // adds nothing beyond the signal being handled, which stays blocked.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(HandledSignals[i], &action, &g_state.previous[i]);
    }
    m_installed = true;
}

CrashHandler::~CrashHandler()
{
    if (!m_installed)
        return;
    for (int i = 0; i < HandledCount; ++i)
        sigaction(HandledSignals[i], &g_state.previous[i], nullptr);
    if (g_state.ownsAltStack) {
        stack_t current;
        // The stack is freed only while it is still this thread's active alternate stack, and it
        // is disabled before it is freed.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_state.altStack) {
            stack_t off;
            memset(&off, 0, sizeof(off));
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
            free(g_state.altStack);
        }
        // Installed on another thread: leaving it allocated beats freeing a stack in use.
        g_state.altStack = nullptr;
        g_state.ownsAltStack = false;
    }
    g_installed = false;
}

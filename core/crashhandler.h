#ifndef CRASHHANDLER_H
#define CRASHHANDLER_H

#include <QString>

// One name/value pair written into every dump, fixed-size so that the signal
// handler only copies bytes.
struct CrashCustomEntry
{
    char name[64];
    char value[64];
};

// The product's entries: "prod" and "ver".
extern const CrashCustomEntry DovrecanCrashInfo[2];
constexpr int DovrecanCrashInfoCount = 2;

// Writes a text dump when the process dies of SIGSEGV, SIGBUS, SIGILL,
// SIGFPE or SIGABRT, then lets the signal kill the process as it would have.
//
// Everything the handler needs (the file name, the entries, an alternate
// stack for stack overflows of the installing thread) is prepared here, so
// that the handler itself only makes async-signal-safe calls. Uploading
// belongs to the next start, never to the crashed process. One handler per
// process; the program never deletes it.
class CrashHandler
{
public:
    CrashHandler(const QString& dumpsFolder, const CrashCustomEntry* entries, int count);
    ~CrashHandler();

    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

    bool isInstalled() const { return m_installed; }
    // The file the next crash writes: "<uuid>.dmp" in the dumps folder.
    QString dumpPath() const { return m_dumpPath; }

private:
    bool m_installed = false;
    QString m_dumpPath;
};

#endif

#ifndef TESTMESSAGES_H
#define TESTMESSAGES_H

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

// Hands a message on to the handler QtTest installed. QtTest's logger reads
// the running test's name without a lock, so a debug line from a network
// thread while the test moves to its next row can crash it: those go to the
// standard error themselves. Warnings still reach QtTest, which matches them
// against the messages a test expects.
inline void forwardToTestLog(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
{
    const bool mainThread
        = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (previous && (mainThread || (type != QtDebugMsg && type != QtInfoMsg))) {
        previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

namespace TestMessages {
inline QtMessageHandler& testLogHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
inline void forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    forwardToTestLog(testLogHandler(), type, context, message);
}
} // namespace TestMessages

// For a test whose network threads log: call it in initTestCase, once
// QtTest's handler is in place. QtTest puts back the handler it found when
// it ends, so nothing need undo this.
inline void keepThreadDebugOutOfTestLog()
{
    TestMessages::testLogHandler() = qInstallMessageHandler(TestMessages::forward);
}

#endif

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

#endif

#ifndef TESTMESSAGES_H
#define TESTMESSAGES_H

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cstdio>

inline bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Hands a message on to the handler QtTest installed. QtTest's logger reads
// the running test's name without a lock, so a debug line from a network
// thread while the test moves to its next row can crash it: those go to the
// standard error themselves. Warnings still reach QtTest, which matches them
// against the messages a test expects.
inline void forwardToTestLog(QtMessageHandler previous, QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
{
    if (previous && (onMainThread() || (type != QtDebugMsg && type != QtInfoMsg))) {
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

// True for the words with which Qt says that a QML page, element or module
// did not load: a module that is not installed, a type it lacks, a plug-in
// that does not load, a file that is not there, a page that does not compile.
inline bool isQmlLoadError(const QString& message)
{
    static const QRegularExpression failure(QStringLiteral(
        "is not installed|(Type|Script) \\S+ unavailable|is not a type|is ambiguous\\. Found in"
        "|is instantiated recursively|plugin cannot be loaded for module|module \"[^\"]*\" plugin \"[^\"]*\" not found"
        "|static plugin for module .* cannot be loaded|Component is not ready|Cannot assign to non-existent property"
        "|Invalid property assignment|Non-existent attached object|Syntax error|Expected token"
        "|\\.qml:? *(File not found|No such file or directory)"));
    return failure.match(message).hasMatch();
}

namespace TestMessages {
inline int& qmlLoadFailuresExpected()
{
    static int expected = 0;
    return expected;
}
inline QtMessageHandler& beforeQmlLoadCheck()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
inline void failOnQmlLoadError(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (beforeQmlLoadCheck())
        beforeQmlLoadCheck()(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // QtTest's results are kept by the main thread, where QML pages load.
    if (onMainThread() && QTest::currentTestFunction() && qmlLoadFailuresExpected() == 0 && isQmlLoadError(message)) {
        const QByteArray reason = "QML did not load: " + message.toLocal8Bit();
        QTest::qFail(reason.constData(), context.file ? context.file : "(QML)", context.line);
    }
}
} // namespace TestMessages

// While it lives, QML that does not load is printed without failing the
// test: for a step that loads a missing or broken page on purpose.
class ExpectedQmlLoadFailure
{
public:
    ExpectedQmlLoadFailure() { ++TestMessages::qmlLoadFailuresExpected(); }
    ~ExpectedQmlLoadFailure() { --TestMessages::qmlLoadFailuresExpected(); }
    ExpectedQmlLoadFailure(const ExpectedQmlLoadFailure&) = delete;
    ExpectedQmlLoadFailure& operator=(const ExpectedQmlLoadFailure&) = delete;
};

// For a test that loads QML pages or elements, itself or through the
// program's views: call it in initTestCase. A page, element or module that
// does not load then fails the test that loads it, with Qt's reason, and the
// message is still printed. A step that loads a broken page on purpose holds
// an ExpectedQmlLoadFailure, or reads its component's errors unprinted.
inline void failOnQmlLoadErrors()
{
    const QtMessageHandler previous = qInstallMessageHandler(TestMessages::failOnQmlLoadError);
    if (previous != TestMessages::failOnQmlLoadError)
        TestMessages::beforeQmlLoadCheck() = previous;
}

#endif

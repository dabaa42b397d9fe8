#ifndef WINDOWTEST_H
#define WINDOWTEST_H

// What the tests that drive the main window against the stand-in share.

#include "freeport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtCrypto>
#include <QtTest>

#include <functional>

// Quitting ends the event loop, as in the program: runs one, calls start in
// it (with context) and returns the exit code; 99 when the quit hung.
inline int runQuitLoop(QObject* context, const std::function<void()>& start)
{
    QTimer::singleShot(0, context, start);
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    stuck.start(120000);
    const int result = QCoreApplication::exec();
    stuck.stop();
    return result;
}

// A test main whose process has data, settings and temporary folders of its
// own: the window's single-instance server listens under the temporary
// folder, and must never answer a real program's later start.
#define DOVRECAN_WINDOW_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        QTemporaryDir home;                                                                       \
        if (!home.isValid())                                                                      \
            return 1;                                                                             \
        for (const char* sub : {"data", "config", "tmp"})                                         \
            QDir(home.path()).mkpath(QLatin1String(sub));                                         \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));      \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));  \
        qputenv("TMPDIR", QFile::encodeName(home.filePath(QStringLiteral("tmp"))));              \
        QCA::Initializer qca;                                                                     \
        QApplication app(argc, argv);                                                             \
        TestClass test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                   \
    }

#endif

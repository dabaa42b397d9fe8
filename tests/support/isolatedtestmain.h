#ifndef ISOLATEDTESTMAIN_H
#define ISOLATEDTESTMAIN_H

#include <QFile>
#include <QTemporaryDir>
#include <QtCrypto>
#include <QtTest>

// A test main whose process gets data and settings folders of its own, set
// before anything reads them, and QCA for the keys it signs with.
#define DOVRECAN_ISOLATED_TEST_MAIN(TestClass, ApplicationClass)                                  \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        QTemporaryDir home;                                                                       \
        if (!home.isValid())                                                                      \
            return 1;                                                                             \
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));      \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));  \
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));                               \
        ApplicationClass app(argc, argv);                                                         \
        QCA::Initializer qca;                                                                     \
        TestClass test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                   \
    }

#endif

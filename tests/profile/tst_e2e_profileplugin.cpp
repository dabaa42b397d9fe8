// The program as a user starts it, with the profile plug-in in its plug-ins
// folder beside the test plug-in.
#include "clientprocess.h"
#include "standincontrol.h"

#include <QFile>
#include <QJsonArray>
#include <QtTest>

class TestE2eProfilePlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedAtStartAndGoneCleanlyAtQuit();

private:
    StandinProcess m_standin;
};

void TestE2eProfilePlugin::initTestCase()
{
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{StandinProcess::user(QStringLiteral("alice"), QStringLiteral("pw"),
                                                               ClientProcess::freeTcpPort())}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
}

void TestE2eProfilePlugin::loadedAtStartAndGoneCleanlyAtQuit()
{
    ClientProcess client;
    QVERIFY(client.pointAt(m_standin));
    QVERIFY(client.installProfilePlugin());
    QVERIFY(client.start(QStringLiteral("alice"), QStringLiteral("pw")));
    QVERIFY(client.waitForReport(QStringLiteral("login ok")));

    // Both plug-ins are mapped into the program, each from the data folder.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(client.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    QVERIFY(mapped.contains(client.dataFolder() + QStringLiteral("/plugins/libpelidor.so")));
    QVERIFY(mapped.contains(client.dataFolder() + QStringLiteral("/plugins/libtestplugin.so")));
    QCOMPARE(client.log(QStringLiteral("setHostInterface")).size(), 1);

    // Logging out, quitting and the plug-in's own clean-up at exit end well.
    QVERIFY(client.quit());
    QVERIFY(client.waitForReport(QStringLiteral("logged out")));
}

QTEST_GUILESS_MAIN(TestE2eProfilePlugin)

#include "tst_e2e_profileplugin.moc"

// The built program, started as a user would: one instance per user, a
// later start hands over to the running one, quitting ends cleanly.

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

class TestDovrecanStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void laterStartWakesRunningInstance();
    void takesOverAfterCrashedInstance();

private:
    // Owned by the test, so that cleanup() can end what a failed check left running.
    QProcess* startProgram(bool quitOnWakeUp);
    bool isAnswering() const;
    QString socketPath() const { return m_home->filePath(QStringLiteral("tmp/dovrecan")); }
    QStringList dumps() const;

    QScopedPointer<QTemporaryDir> m_home;
    QList<QProcess*> m_started;
};

void TestDovrecanStartup::init()
{
    m_home.reset(new QTemporaryDir);
    QVERIFY(m_home->isValid());
    for (const char* sub : { "tmp", "config", "data", "runtime" })
        QVERIFY(QDir(m_home->path()).mkpath(QLatin1String(sub)));
    QFile::setPermissions(m_home->filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestDovrecanStartup::cleanup()
{
    // A failed check must not leave programs behind.
    for (QProcess* process : qAsConst(m_started)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    qDeleteAll(m_started);
    m_started.clear();
}

QProcess* TestDovrecanStartup::startProgram(bool quitOnWakeUp)
{
    auto* process = new QProcess;
    m_started.append(process);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_home->filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DOVRECAN_TEST_HOOK_QUIT_ON_WAKEUP"));
    if (quitOnWakeUp)
        env.insert(QStringLiteral("DOVRECAN_TEST_HOOK_QUIT_ON_WAKEUP"), QStringLiteral("1"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(DOVRECAN_PROGRAM), QStringList());
    return process;
}

bool TestDovrecanStartup::isAnswering() const
{
    // Connecting and leaving without a word is harmless: the instance drops such peers.
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    return probe.waitForConnected(100);
}

QStringList TestDovrecanStartup::dumps() const
{
    return QDir(m_home->filePath(QStringLiteral("config/dovrecan/dumps")))
        .entryList(QStringList() << QStringLiteral("*.dmp"), QDir::Files);
}

void TestDovrecanStartup::laterStartWakesRunningInstance()
{
    QProcess* first = startProgram(true);
    QVERIFY(first->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(isAnswering(), 30000);

    QProcess* second = startProgram(false);
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    // The hook quits the first instance only from the path that showed its
    // window for the later start; it then ends like a Quit, every thread stopped.
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitStatus(), QProcess::NormalExit);
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(dumps().isEmpty());
    QVERIFY(!QFile::exists(socketPath()));
}

void TestDovrecanStartup::takesOverAfterCrashedInstance()
{
    QProcess* crashed = startProgram(false);
    QVERIFY(crashed->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(isAnswering(), 30000);
    crashed->kill();
    QVERIFY(crashed->waitForFinished(10000));
    // What a crash leaves: the socket file, with nobody behind it.
    QVERIFY(QFile::exists(socketPath()));
    QVERIFY(!isAnswering());

    QProcess* next = startProgram(true);
    QVERIFY(next->waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(isAnswering(), 30000);

    QProcess* later = startProgram(false);
    QVERIFY(later->waitForFinished(30000));
    QCOMPARE(later->exitCode(), 0);
    QVERIFY(next->waitForFinished(30000));
    QCOMPARE(next->exitStatus(), QProcess::NormalExit);
    QCOMPARE(next->exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestDovrecanStartup)
#include "tst_dovrecanstartup.moc"

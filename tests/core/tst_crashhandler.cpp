/*
 * Runs an external crash helper, whose path comes from CRASH_HELPER, once per kind of crash and
 * checks what its crash handler leaves behind. The helper gets a dump folder and a mode, prints
 * the path of the dump it writes and then dies. The tests check that it still dies by the original
 * signal, that exactly one UUID-named .dmp file appears at the printed path, and that the file
 * holds the product, version and signal lines, followed by a backtrace section and then the memory
 * map. A second test crashes twice into the same folder and expects two different files.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesDump_data();
    void crashLeavesDump();
    void eachCrashGetsItsOwnFile();

private:
    // Runs the helper to its death; returns the dump path it announced.
    QString crash(const QString& folder, const QString& mode, QProcess& process);
};

QString TestCrashHandler::crash(const QString& folder, const QString& mode, QProcess& process)
{
    process.start(QStringLiteral(CRASH_HELPER), QStringList() << folder << mode);
    // A helper still running after 60 s gives an empty path, and the comparisons after it then
    // fail.
    if (!process.waitForFinished(60000))
        return QString();
    // The helper's only standard output is the dump path, so the trimmed text is that path.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

void TestCrashHandler::crashLeavesDump_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");

    QTest::newRow("null pointer write") << "segv" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "SIGABRT";
    QTest::newRow("raised SIGFPE") << "fpe" << int(SIGFPE) << "SIGFPE";
    QTest::newRow("stack overflow") << "overflow" << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("fault on another thread") << "thread" << int(SIGSEGV) << "SIGSEGV";
}

void TestCrashHandler::crashLeavesDump()
{
    QFETCH(QString, mode);
    QFETCH(int, signal);
    QFETCH(QString, signalName);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Not there yet: installing the handler creates it.
    const QString folder = dir.filePath(QStringLiteral("dumps"));

    QProcess process;
    const QString announced = crash(folder, mode, process);

    // Dies by the signal itself, as without the handler.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.exitCode(), signal);

    const QStringList dumps = QDir(folder).entryList(QStringList() << QStringLiteral("*.dmp"), QDir::Files);
    // Exactly one file, so the handler writes a single dump per crash and nothing else in the
    // folder matches *.dmp.
    QCOMPARE(dumps.size(), 1);
    QCOMPARE(QDir(folder).filePath(dumps.first()), announced);
    // The name must be a lowercase UUID, which gives each crash its own file name.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.dmp$"))
                .match(dumps.first()).hasMatch());

    QFile file(announced);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    QVERIFY(text.contains(QStringLiteral("\nprod=dovrecan\n")));
    QVERIFY(text.contains(QStringLiteral("\nver=1.0096\n")));
    // On failure the message shows the first 400 characters of the dump, enough to see the header
    // lines.
    QVERIFY2(text.contains(QStringLiteral("\nsignal=%1 %2\n").arg(signal).arg(signalName)), qPrintable(text.left(400)));

    // Both markers start with a newline, so they match only at the start of a line; backtrace > 0
    // also requires that the header lines come before it.
    const int backtrace = text.indexOf(QStringLiteral("\nbacktrace:\n"));
    const int maps = text.indexOf(QStringLiteral("\nmaps:\n"));
    QVERIFY(backtrace > 0);
    QVERIFY(maps > backtrace);
    // backtrace_symbols_fd names the helper's own frames.
    QVERIFY(text.mid(backtrace, maps - backtrace).contains(QStringLiteral("crashhelper")));
    // The memory map follows whole, up to the stack.
    QVERIFY(text.mid(maps).contains(QStringLiteral("[stack]")));
}

void TestCrashHandler::eachCrashGetsItsOwnFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess first;
    QProcess second;
    // Same folder and same mode twice: only the name chosen at crash time can keep the two dumps
    // apart.
    const QString a = crash(dir.path(), QStringLiteral("segv"), first);
    const QString b = crash(dir.path(), QStringLiteral("segv"), second);
    QVERIFY(!a.isEmpty());
    QVERIFY(a != b);
    QVERIFY(QFile::exists(a));
    QVERIFY(QFile::exists(b));
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"

/*
 * Checks which page failures failOnQmlLoadErrors turns into test failures, by running this same
 * binary twice. main picks the class from an environment variable: without it, TestQmlLoadFailures
 * runs, and its initTestCase starts a child copy with the variable set. The child runs PageLoads,
 * which loads every row of pageRows, and its output is kept in m_lines. verdicts then runs once
 * per row of the same table and finds the child's PASS or FAIL! line for that row. Both classes
 * read pageRows, so the two sides always name the same rows.
 */
#include "qmlpagesupport.h"
#include "testmessages.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

// What failOnQmlLoadErrors makes of pages that do not load: each row is
// loaded by a test of its own in a child process, whose verdicts are read.
namespace {

// main only checks that this variable is set, so the "1" written by the parent is never read.
const char InnerVariable[] = "DOVRECAN_QML_LOAD_PAGES";

// The pages, whether the row expects its failure, and what the child's test
// says of the row: "PASS", or the words its failure must contain.
void pageRows()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("verdict");

    // The only page that loads, so the child must report PASS for it without any expectation being
    // declared.
    QTest::newRow("loads") << QByteArray("import QtQuick 2.15\nItem {}\n") << false << "PASS";
    QTest::newRow("module not installed") << QByteArray("import NoSuchModule 1.0\nItem {}\n") << false
                                          << "module \"NoSuchModule\" is not installed";
    QTest::newRow("not a type") << QByteArray("import QtQuick 2.15\nNoSuchItem {}\n") << false
                                << "NoSuchItem is not a type";
    QTest::newRow("unknown property") << QByteArray("import QtQuick 2.15\nItem { noSuchProperty: 1 }\n") << false
                                      << "Cannot assign to non-existent property";
    // The error text here is hard to predict, so the verdict is only the common prefix that
    // verdicts looks for in any case.
    QTest::newRow("does not compile") << QByteArray("import QtQuick 2.15\nItem { width: }\n") << false
                                      << "QML did not load";
    // The same page as "module not installed", with the failure declared as expected, so the child
    // should pass where that row fails.
    QTest::newRow("failure expected") << QByteArray("import NoSuchModule 1.0\nItem {}\n") << true << "PASS";
}

} // namespace

// The child: loads each page as a page test does, and checks nothing itself.
class PageLoads : public QObject
{
    Q_OBJECT

private slots:
    // Set once for the whole child run, before any row loads a page.
    void initTestCase() { failOnQmlLoadErrors(); }
    void load_data() { pageRows(); }
    void load()
    {
        QFETCH(QByteArray, qml);
        QFETCH(bool, expected);
        QuickPage page;
        if (expected) {
            // The guard is scoped to this block, so only this one load may fail without failing
            // the row.
            ExpectedQmlLoadFailure failure;
            page.load(qml);
        } else {
            page.load(qml);
        }
    }
};

class TestQmlLoadFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verdicts_data() { pageRows(); }
    void verdicts();

private:
    QStringList m_lines;
};

void TestQmlLoadFailures::initTestCase()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(InnerVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Passing -maxwarnings 0 lifts QtTest's limit on printed warnings, so no verdict line is cut
    // from a long run.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-maxwarnings"), QStringLiteral("0")});
    // A child that runs longer than 120 s fails the whole test case here before any row is
    // checked.
    QVERIFY(child.waitForFinished(120000));
    m_lines = QString::fromLocal8Bit(child.readAll()).split(QLatin1Char('\n'));
    // The child must fail because the rows that are not expected to load fail in it.
    QVERIFY2(child.exitCode() != 0, "the child's failing rows fail it");
}

void TestQmlLoadFailures::verdicts()
{
    QFETCH(QString, verdict);
    // QtTest's plain output names a row as "Class::function(tag)", for example
    // "PageLoads::load(loads)".
    const QString row = QStringLiteral("PageLoads::load(%1)").arg(QString::fromLatin1(QTest::currentDataTag()));
    QString said;
    for (const QString& line : qAsConst(m_lines)) {
        if ((line.startsWith(QLatin1String("PASS")) || line.startsWith(QLatin1String("FAIL!"))) && line.contains(row)) {
            said = line;
            break;
        }
    }
    // If the row has no verdict line, the child's whole output is printed to help find out why.
    QVERIFY2(!said.isEmpty(), qPrintable(m_lines.join(QLatin1Char('\n'))));
    if (verdict == QLatin1String("PASS")) {
        QVERIFY2(said.startsWith(QLatin1String("PASS")), qPrintable(said));
    } else {
        QVERIFY2(said.startsWith(QLatin1String("FAIL!")), qPrintable(said));
        // A FAIL! line must carry the "QML did not load: " prefix as well as the row's own words.
        QVERIFY2(said.contains(QLatin1String("QML did not load: ")) && said.contains(verdict), qPrintable(said));
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set only in the child's environment, so this branch decides which of the two test classes
    // this process runs.
    if (qEnvironmentVariableIsSet(InnerVariable)) {
        PageLoads pages;
        return QTest::qExec(&pages, argc, argv);
    }
    TestQmlLoadFailures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qmlloadfailures.moc"

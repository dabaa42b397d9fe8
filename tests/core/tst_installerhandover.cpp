/*
 * Checks InstallerHandOver, which looks for the downloaded installer of one version under the
 * storage's update folder. If the file is there, it asks through a question callback, opens the
 * file through an opener callback, and reports a failed open through a notice callback. Tests swap
 * in lambdas that record each call and return planned answers, then compare the Result of run().
 * init() deletes the version-1096 installer so every test creates exactly the file it needs.
 */
#include "installerhandover.h"

#include "buildconfig.h"
#include "psettings.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands where the desktop would open the file.
class FileUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Filled by open(), which QDesktopServices calls by name, so open() must stay a slot.
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestInstallerHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void handOver_data();
    void handOver();
    void otherVersionIsNotOffered();
    void defaultOpenerOpensTheFile();

private:
    QTemporaryDir m_home;
};

void TestInstallerHandOver::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
}

void TestInstallerHandOver::init()
{
    QFile::remove(InstallerHandOver::installerPath(1096));
}

// questions, opened and notices count calls of each callback; each call appends a title and a
// text, hence the factor two below. A missing file stops run() before it asks, No stops it before
// opening, and an opener returning false adds one notice and gives OpenFailed.
void TestInstallerHandOver::handOver_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("notices");

    using R = InstallerHandOver::Result;
    QTest::newRow("no installer") << false << true << true << int(R::NoInstaller) << 0 << 0 << 0;
    QTest::newRow("user says No") << true << false << true << int(R::Declined) << 1 << 0 << 0;
    QTest::newRow("opened") << true << true << true << int(R::HandedOver) << 1 << 1 << 0;
    QTest::newRow("cannot open") << true << true << false << int(R::OpenFailed) << 1 << 1 << 1;
}

void TestInstallerHandOver::handOver()
{
    QFETCH(bool, present);
    QFETCH(bool, answerYes);
    QFETCH(bool, opens);
    QFETCH(int, result);
    QFETCH(int, questions);
    QFETCH(int, opened);
    QFETCH(int, notices);

    // Pins the layout: the storage path for /update, then setup, the version and .exe.
    const QString path = PSettings::GetStoragePath(QStringLiteral("/update")) + QStringLiteral("/setup1096.exe");
    QCOMPARE(InstallerHandOver::installerPath(1096), path);
    if (present) {
        // An empty file is enough, since only its existence matters.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList asked;
    QStringList told;
    QList<QUrl> urls;
    InstallerHandOver handOver;
    handOver.setQuestion([&](const QString& title, const QString& text) {
        asked << title << text;
        return answerYes;
    });
    handOver.setNotice([&](const QString& title, const QString& text) { told << title << text; });
    handOver.setOpener([&](const QUrl& url) {
        urls << url;
        return opens;
    });

    QCOMPARE(int(handOver.run(1096)), result);
    QCOMPARE(asked.size(), questions * 2);
    QCOMPARE(urls.size(), opened);
    QCOMPARE(told.size(), notices * 2);
    if (questions) {
        QCOMPARE(asked.at(0), QStringLiteral("Dovrecan update"));
        QCOMPARE(asked.at(1), QStringLiteral("New Dovrecan version is available. Do you want to update it now?"));
    }
    if (opened)
        QCOMPARE(urls.first(), QUrl::fromLocalFile(path));
    if (notices) {
        QCOMPARE(told.at(0), QStringLiteral("Dovrecan update"));
        QCOMPARE(told.at(1), QStringLiteral("Update error. Please download the latest version from our website at ")
                     + BuildConfig::webHost() + QStringLiteral(". We are sorry for the inconvenience."));
    }
    // The installer stays for the plug-in manager's clean-up.
    QCOMPARE(QFile::exists(path), present);
}

// A leftover installer for 1095 must not count for 1096: run() gives NoInstaller without asking.
void TestInstallerHandOver::otherVersionIsNotOffered()
{
    QFile file(InstallerHandOver::installerPath(1095));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    int asked = 0;
    InstallerHandOver handOver;
    handOver.setQuestion([&](const QString&, const QString&) {
        ++asked;
        return true;
    });
    handOver.setOpener([](const QUrl&) { return true; });
    QCOMPARE(handOver.run(1096), InstallerHandOver::Result::NoInstaller);
    QCOMPARE(asked, 0);
    QFile::remove(file.fileName());
}

void TestInstallerHandOver::defaultOpenerOpensTheFile()
{
    const QString path = InstallerHandOver::installerPath(1096);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    FileUrlCatcher desktop;
    // Sends every QDesktopServices::openUrl of a file URL to the catcher. With no opener set, the
    // URL arriving there shows the default opener went through the desktop services with the
    // installer's path.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    InstallerHandOver handOver;
    handOver.setQuestion([](const QString&, const QString&) { return true; });
    QCOMPARE(handOver.run(1096), InstallerHandOver::Result::HandedOver);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(desktop.urls, QList<QUrl> { QUrl::fromLocalFile(path) });
}

QTEST_MAIN(TestInstallerHandOver)
#include "tst_installerhandover.moc"

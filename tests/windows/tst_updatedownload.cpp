// Downloads against the stand-in: a file reaches its place only whole, and
// nothing else is left in its folder; a body without end is given up with
// the process's memory flat.

#include "isolatedtestmain.h"
#include "standincontrol.h"
#include "updatedownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString FilePath = QStringLiteral("/plugins/libnotes.so");
const QByteArray FileBody = QByteArray("a plug-in's bytes ").repeated(1000);

// The process's resident memory in bytes.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

class TestUpdateDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void outcome_data();
    void outcome();
    void endlessBodyKeepsMemoryFlat();

private:
    QString target() const { return m_folder->filePath(QStringLiteral("libNotes.so")); }
    QStringList folderContents() const
    {
        return QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    StandinProcess m_standin;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestUpdateDownload::initTestCase()
{
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{StandinProcess::user(QStringLiteral("alice"), QStringLiteral("pw"))}},
        {QStringLiteral("files"),
         QJsonObject{{FilePath, QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(FileBody.toBase64())}}}}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
}

void TestUpdateDownload::cleanupTestCase()
{
    m_standin.stop();
}

void TestUpdateDownload::init()
{
    m_standin.control().clearHooks();
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

void TestUpdateDownload::outcome_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("kept");
    QTest::newRow("whole") << QString() << true;
    QTest::newRow("not found") << QStringLiteral("404") << false;
    QTest::newRow("cut short") << QStringLiteral("truncated") << false;
    QTest::newRow("small body without a length") << QStringLiteral("stream:70000") << true;
}

void TestUpdateDownload::outcome()
{
    QFETCH(QString, mode);
    QFETCH(bool, kept);
    if (!mode.isEmpty())
        m_standin.control().setWebMode(FilePath, mode);
    UpdateDownload download;
    QString why;
    QCOMPARE(download.fetch(QUrl(m_standin.webBase() + FilePath), target(), &why), kept);
    QCOMPARE(why.isEmpty(), kept);
    QCOMPARE(folderContents(), kept ? QStringList{QStringLiteral("libNotes.so")} : QStringList());
}

// 1 GB of zeros without a length: given up at the limit, nothing kept, and
// never more than the read buffer's worth held.
void TestUpdateDownload::endlessBodyKeepsMemoryFlat()
{
    const qint64 gigabyte = 1024LL * 1024 * 1024;
    m_standin.control().setWebMode(FilePath, QStringLiteral("stream:%1").arg(gigabyte));
    UpdateDownload download;
    const qint64 start = residentBytes();
    QVERIFY(start > 0);
    qint64 highest = start;
    qint64 received = 0;
    connect(&download, &UpdateDownload::progress, this, [&](qint64 got, qint64) {
        received = got;
        highest = qMax(highest, residentBytes());
    });
    QString why;
    QVERIFY(!download.fetch(QUrl(m_standin.webBase() + FilePath), target(), &why));
    qDebug() << why << "after" << received << "bytes; resident" << start / 1024 / 1024 << "MB at the start,"
             << highest / 1024 / 1024 << "MB at most";
    QVERIFY(received > UpdateDownload::MaxFileBytes / 2);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks back for a while, so resident memory
    // says nothing about what the download keeps there.
    QVERIFY2(highest - start < 50 * 1024 * 1024, qPrintable(QString::number(highest - start)));
#endif
    QCOMPARE(folderContents(), QStringList());
}

DOVRECAN_ISOLATED_TEST_MAIN(TestUpdateDownload, QCoreApplication)
#include "tst_updatedownload.moc"

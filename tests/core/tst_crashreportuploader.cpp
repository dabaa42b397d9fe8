/*
 * Tests CrashReportUploader and CrashReportUploadThread against CrashReportPage, a small local
 * HTTP server that records each POST and answers from a list. requestBody turns a dump into a form
 * body of Base64 data, with every "+" written as "{p}", plus fixed version and platform fields.
 * uploadAll takes the regular, non-hidden .dmp files of a folder, posts them smallest first,
 * deletes only those whose answer is exactly "ok" and returns how many were deleted. The thread
 * runs the same upload, reports its count through signalFinished and must stop at once even while
 * a post waits for an answer. defaultUrl is also checked, including the host set through
 * BuildConfig.
 */
#include "crashreportuploader.h"

#include "buildconfig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray contentType;
    QByteArray body;
};

// Minimal web page: records each POST and answers with the next body of its
// list; an empty list leaves the request unanswered.
class CrashReportPage : public QObject
{
    Q_OBJECT
public:
    bool listen()
    {
        // Listens on 127.0.0.x with x from 20 to 219, chosen by hashing the test's name; port 0
        // takes any free port, which url() then reads back.
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(20 + qHash(QStringLiteral("tst_crashreportuploader")) % 200));
        connect(&m_server, &QTcpServer::newConnection, this, &CrashReportPage::slotConnection);
        return m_server.listen(address, 0);
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://%1:%2/backend/crashreport.aspx")
                        .arg(m_server.serverAddress().toString())
                        .arg(m_server.serverPort()));
    }

    // Answers are used one per complete request, in order.
    QList<QByteArray> answers;
    QList<HttpRequest> requests;

private slots:
    void slotConnection()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Each socket feeds its own read, so bytes from one request never mix with another's.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { read(socket); });
        }
    }

private:
    void read(QTcpSocket* socket)
    {
        // Bytes gathered so far are kept on the socket itself, so a request that arrives in
        // several parts is put together across readyRead calls.
        QByteArray data = socket->property("data").toByteArray() + socket->readAll();
        socket->setProperty("data", data);
        // Nothing is parsed until the blank line that ends the headers has arrived.
        const int end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest request;
        int length = 0;
        // Splitting on '\n' leaves each line's '\r' behind, and the trimmed() calls below remove
        // it.
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const int colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toInt();
            else if (name == "content-type")
                request.contentType = value;
        }
        // Waits for the whole body: with headers ending at 100 and a length of 40, it needs at
        // least 100 + 4 + 40 = 144 bytes.
        if (data.size() < end + 4 + length)
            return;
        request.body = data.mid(end + 4, length);
        // Clearing the saved bytes lets a later request on the same socket start from nothing.
        socket->setProperty("data", QVariant());
        requests.append(request);
        // With no answer left the request is still recorded, but the socket stays open with no
        // reply, which is how stopEndsPendingPost gets a page that never answers.
        if (answers.isEmpty())
            return;
        const QByteArray answer = answers.takeFirst();
        // Content-Length and "Connection: close", followed by the disconnect, tell the client the
        // answer is complete.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                      + QByteArray::number(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCrashReportUploader : public QObject
{
    Q_OBJECT

private slots:
    void requestBody_data();
    void requestBody();

    void postsSmallestFirstAndDeletesOnlyOk();
    void unreachablePageKeepsDumps();
    void stopEndsPendingPost();
    void threadReportsWhatWasAccepted();

    void defaultUrl();
};

void TestCrashReportUploader::requestBody_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<QByteArray>("body");

    // Even an empty dump gives all three fields, with an empty dumpdata value.
    QTest::newRow("empty") << QByteArray() << QByteArray("dumpdata=&ver=1.0096&platform=dovrecanwin32");
    // Base64 "+/8=": only the "+" is rewritten.
    QTest::newRow("plus, slash and padding") << QByteArray("\xfb\xff", 2)
                                             << QByteArray("dumpdata={p}/8=&ver=1.0096&platform=dovrecanwin32");
    // Three bytes give four Base64 characters, all "+", so the body carries four "{p}" in a row.
    QTest::newRow("only pluses") << QByteArray("\xfb\xef\xbe", 3)
                                 << QByteArray("dumpdata={p}{p}{p}{p}&ver=1.0096&platform=dovrecanwin32");
    // Plain Base64 with no "+" goes through unchanged, padding included.
    QTest::newRow("text") << QByteArray("prod=dovrecan")
                          << QByteArray("dumpdata=cHJvZD1kb3ZyZWNhbg==&ver=1.0096&platform=dovrecanwin32");
}

void TestCrashReportUploader::requestBody()
{
    QFETCH(QByteArray, dump);
    QFETCH(QByteArray, body);
    QCOMPARE(CrashReportUploader::requestBody(dump), body);
}

void TestCrashReportUploader::postsSmallestFirstAndDeletesOnlyOk()
{
    QTemporaryDir dir;
    // Sizes: a is 300 bytes, b is 3 times 7 = 21, c is 10 and d is 40, so name order and size
    // order differ.
    QVERIFY(dir.isValid());
    // Names in another order than sizes; b's Base64 is all "+".
    const QMap<QString, QByteArray> dumps = {
        { "a.dmp", QByteArray(300, 'a') },
        { "b.dmp", QByteArray("\xfb\xef\xbe").repeated(7) },
        { "c.dmp", QByteArray(10, 'c') },
        { "d.dmp", QByteArray(40, 'd') },
    };
    for (auto it = dumps.cbegin(); it != dumps.cend(); ++it)
        QVERIFY(writeFile(dir.filePath(it.key()), it.value()));
    // Not dumps to send.
    QVERIFY(writeFile(dir.filePath(".hidden.dmp"), QByteArray(5, 'h')));
    QVERIFY(writeFile(dir.filePath("notes.txt"), QByteArray(6, 'n')));
    // A symbolic link and a folder that both end in .dmp, next to a hidden dump and a non-dump
    // file; since exactly four requests are expected, all four of these must be skipped.
    QVERIFY(QFile::link(dir.filePath("a.dmp"), dir.filePath("link.dmp")));
    QVERIFY(QDir(dir.path()).mkdir("folder.dmp"));

    CrashReportPage page;
    QVERIFY(page.listen());
    // In size order: c (10), b (21), d (40), a (300).
    page.answers = { "ok", "OK", "ok\n", "ok" };

    CrashReportUploader uploader(dir.path(), page.url());
    // Two accepted, c and a: the match with "ok" is exact, not case-blind and not trimmed.
    QCOMPARE(uploader.uploadAll(), 2);

    const QStringList order = { "c.dmp", "b.dmp", "d.dmp", "a.dmp" };
    QCOMPARE(page.requests.size(), order.size());
    for (int i = 0; i < order.size(); ++i) {
        const HttpRequest& request = page.requests.at(i);
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/backend/crashreport.aspx"));
        QCOMPARE(request.contentType, QByteArray("application/x-www-form-urlencoded"));
        // Each body is compared with requestBody of the dump expected at that place in size order.
        QCOMPARE(request.body, CrashReportUploader::requestBody(dumps.value(order.at(i))));
    }
    QVERIFY(page.requests.at(1).body.contains("{p}"));
    // b's Base64 is all "+", so its body shows that every "+" was replaced.
    QVERIFY(!page.requests.at(1).body.contains('+'));

    QVERIFY(!QFile::exists(dir.filePath("c.dmp")));
    QVERIFY(QFile::exists(dir.filePath("b.dmp")));
    QVERIFY(QFile::exists(dir.filePath("d.dmp")));
    QVERIFY(!QFile::exists(dir.filePath("a.dmp")));
    // The hidden dump was never posted, so it is still there.
    QVERIFY(QFile::exists(dir.filePath(".hidden.dmp")));
}

void TestCrashReportUploader::unreachablePageKeepsDumps()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("x.dmp"), QByteArray(10, 'x')));

    // A port that was just free: nobody answers there.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    CrashReportUploader uploader(dir.path(),
                                 QUrl(QStringLiteral("http://127.0.0.1:%1/backend/crashreport.aspx").arg(port)));
    // A failed post counts as not accepted and deletes nothing.
    QCOMPARE(uploader.uploadAll(), 0);
    QVERIFY(QFile::exists(dir.filePath("x.dmp")));
}

void TestCrashReportUploader::stopEndsPendingPost()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("x.dmp"), QByteArray(10, 'x')));
    QVERIFY(writeFile(dir.filePath("y.dmp"), QByteArray(20, 'y')));

    CrashReportPage page; // never answers
    QVERIFY(page.listen());

    CrashReportUploadThread upload(dir.path(), page.url());
    QSignalSpy finished(&upload, &CrashReportUploadThread::signalFinished);
    upload.start();
    // The first post has arrived and waits for an answer that never comes.
    QTRY_COMPARE(page.requests.size(), 1);

    // Quitting must not wait for a silent page.
    upload.stop();
    // stop returns only once the thread has ended, even though the post is still waiting.
    QVERIFY(!upload.isRunning());
    // The second dump was never posted, and neither file was deleted, as no answer came.
    QCOMPARE(page.requests.size(), 1);
    QVERIFY(QFile::exists(dir.filePath("x.dmp")));
    QVERIFY(QFile::exists(dir.filePath("y.dmp")));
}

void TestCrashReportUploader::threadReportsWhatWasAccepted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("x.dmp"), QByteArray(10, 'x')));
    QVERIFY(writeFile(dir.filePath("y.dmp"), QByteArray(20, 'y')));

    CrashReportPage page;
    QVERIFY(page.listen());
    page.answers = { "ok", "ok" };

    CrashReportUploadThread upload(dir.path(), page.url());
    QSignalSpy finished(&upload, &CrashReportUploadThread::signalFinished);
    upload.start();
    QTRY_COMPARE(finished.count(), 1);
    // The signal's first argument is the number of dumps accepted, here both.
    QCOMPARE(finished.first().first().toInt(), 2);
    QTRY_VERIFY(!upload.isRunning());
    // Both were accepted, so the folder holds no files at all.
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

void TestCrashReportUploader::defaultUrl()
{
    const QUrl url = CrashReportUploader::defaultUrl();
    QCOMPARE(url.scheme(), QStringLiteral("http"));
    QCOMPARE(url.path(), QStringLiteral("/backend/crashreport.aspx"));
    // The built-in host is not fixed here; the test only needs it to be there.
    QVERIFY(!url.host().isEmpty());

    // A host given at run time replaces the built-in one, port included,
    // until an empty one restores it.
    BuildConfig::setWebHost(QStringLiteral("127.0.0.9:8123"));
    // The host set at run time replaces the whole authority, port included.
    QCOMPARE(CrashReportUploader::defaultUrl().authority(), QStringLiteral("127.0.0.9:8123"));
    BuildConfig::setWebHost(QString());
    // An empty host brings back exactly the URL read first.
    QCOMPARE(CrashReportUploader::defaultUrl(), url);
}

QTEST_GUILESS_MAIN(TestCrashReportUploader)
#include "tst_crashreportuploader.moc"

/*
 * Checks which requests CNetworkAccessManager answers itself with an in-memory CNetworkReply, and
 * in what order those replies announce their content. initTestCase builds one
 * CQmlResourcesProvider for every test, fed by the pictures account and a SchemePlugin that claims
 * the "notes" and "silent" prefixes. Each test makes its own manager over that provider.
 * Announcements records signal names as they arrive, and settle runs the event loop far enough for
 * queued signals to land, so a test can check after it that nothing more came. The plug-in's
 * record of requests is shared by all rows, so pluginSchemes clears it before each one.
 */
#include "cnetworkaccessmanager.h"
#include "cnetworkreply.h"
#include "cqmlresourcesprovider.h"
#include "isolatedtestmain.h"
#include "nullplugin.h"
#include "viewtestsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Records the reply's announcements in the order they arrive.
class Announcements : public QObject
{
public:
    explicit Announcements(QNetworkReply* reply)
    {
        // Each test builds this right after get() and before the event loop runs again, so every
        // announcement of the reply is caught.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { names << QStringLiteral("metaDataChanged"); });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            names << QStringLiteral("downloadProgress");
            // Only the last progress pair is kept; the starting -1, -1 shows a reply that never
            // reported progress.
            progress = {received, total};
        });
        connect(reply, &QNetworkReply::readyRead, this, [this] { names << QStringLiteral("readyRead"); });
        connect(reply, &QNetworkReply::finished, this, [this] { names << QStringLiteral("finished"); });
    }
    QStringList names;
    QPair<qint64, qint64> progress{-1, -1};
};

// Lets the event loop run past two passes: the reply's first pass and the
// one its queued announcements are delivered on.
void settle()
{
    bool passed = false;
    // The outer shot only queues the inner one, so passed turns true no earlier than the second
    // event-loop pass after this call; QTRY_VERIFY keeps processing events until then.
    QTimer::singleShot(0, [&passed] { QTimer::singleShot(0, [&passed] { passed = true; }); });
    QTRY_VERIFY(passed);
}

// Serves "notes:" with bytes of its own and claims "silent:" without ever
// producing anything.
class SchemePlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    bool checkQmlResourcePrefix(QString prefix) override
    {
        // Either prefix is enough for the manager to route the request to an in-memory reply.
        return prefix == QLatin1String("notes") || prefix == QLatin1String("silent");
    }
    QByteArray getQmlResource(QString prefix, QString name) override
    {
        // Prefix and name are joined with '|', e.g. "notes|/today", so pluginSchemes can compare
        // exactly what was asked.
        asked << prefix + QLatin1Char('|') + name;
        // For "notes" the name "/today" gives "note:/today"; "silent" is claimed but returns an
        // empty array.
        return prefix == QLatin1String("notes") ? QByteArrayLiteral("note:") + name.toUtf8() : QByteArray();
    }
    QStringList asked;
};

} // namespace

// Which requests the engine's manager answers in memory, and how its replies
// announce what they produced.
class TestCNetworkReply : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void routing_data();
    void routing();
    void announcementOrderAndLength_data();
    void announcementOrderAndLength();
    void abortedBeforeTheFirstPassAnnouncesNothing();
    void destroyedBeforeTheFirstPassAnnouncesNothing();
    void pluginSchemes_data();
    void pluginSchemes();

private:
    // A member, so it outlives the provider whose plug-in list hands out its address.
    SchemePlugin m_plugin;
    // Answers from the test's own account and plug-in.
    std::unique_ptr<CQmlResourcesProvider> m_provider;
};

void TestCNetworkReply::initTestCase()
{
    // QSignalSpy on the manager's finished signal needs the QNetworkReply* argument type
    // registered.
    qRegisterMetaType<QNetworkReply*>();
    CQmlResourcesProvider::Environment environment;
    // The account is fetched once here and the same one is returned on every call.
    environment.account = [account = picturesAccount()] { return account; };
    environment.plugins = [this] { return QList<QObject*>{&m_plugin}; };
    m_provider.reset(new CQmlResourcesProvider(environment));
}

void TestCNetworkReply::routing_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<bool>("inMemory");
    QTest::newRow("avatar GET") << "avatar:/alice/40/s" << QByteArray("GET") << true;
    QTest::newRow("avatar HEAD") << "avatar:/alice" << QByteArray("HEAD") << true;
    QTest::newRow("progress") << "progressindicator:/1/2" << QByteArray("GET") << true;
    QTest::newRow("plug-in scheme") << "notes:/today" << QByteArray("GET") << true;
    QTest::newRow("avatar POST") << "avatar:/alice" << QByteArray("POST") << false;
    QTest::newRow("file") << "file:///tmp/none.png" << QByteArray("GET") << false;
    QTest::newRow("qrc") << "qrc:/Ombrix/Resources/blankavatar.png" << QByteArray("GET") << false;
    QTest::newRow("unknown scheme") << "nosuchscheme:/x" << QByteArray("GET") << false;
}

void TestCNetworkReply::routing()
{
    // A fresh manager for each row, over the shared provider.
    CNetworkAccessManager manager(m_provider.get());
    QFETCH(QString, url);
    QFETCH(QByteArray, operation);
    QFETCH(bool, inMemory);
    const QNetworkRequest request{QUrl(url)};
    QNetworkReply* reply = nullptr;
    if (operation == "GET")
        reply = manager.get(request);
    else if (operation == "HEAD")
        reply = manager.head(request);
    else
        reply = manager.post(request, QByteArray("x"));
    // An answer in memory is recognised by the reply's type: only then is it a CNetworkReply.
    QCOMPARE(qobject_cast<CNetworkReply*>(reply) != nullptr, inMemory);
    if (inMemory)
        QCOMPARE(reply->operation(), QNetworkAccessManager::GetOperation);
    // Stopped before the manager on the stack goes out of scope; deleteLater frees it on a later
    // event-loop pass.
    reply->abort();
    reply->deleteLater();
}

void TestCNetworkReply::announcementOrderAndLength_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QSize>("size");
    QTest::newRow("a picture") << "avatar:/alice/40/s" << QSize(40, 40);
    // The program's schemes answer what they do not have with a transparent pixel.
    QTest::newRow("nothing produced") << "avatar:/alice/x" << QSize(1, 1);
    // A resource the res: scheme lacks gets the same one-pixel answer.
    QTest::newRow("missing resource") << "res:/Flags/Resources/XX.png" << QSize(1, 1);
}

void TestCNetworkReply::announcementOrderAndLength()
{
    CNetworkAccessManager manager(m_provider.get());
    QFETCH(QString, url);
    QFETCH(QSize, size);
    QNetworkReply* reply = manager.get(QNetworkRequest{QUrl(url)});
    // Deletes the reply when the test returns.
    QScopedPointer<QNetworkReply> owner(reply);
    Announcements announced(reply);
    // Counts the manager's own finished signal alongside the reply's.
    QSignalSpy managerFinished(&manager, &QNetworkAccessManager::finished);
    // Waits for all four, since the reply delivers them on later passes.
    QTRY_COMPARE(announced.names.size(), 4);
    QCOMPARE(announced.names,
             QStringList({"metaDataChanged", "downloadProgress", "readyRead", "finished"}));
    QCOMPARE(managerFinished.count(), 1);

    // Content-Length, the bytes waiting before the read and the bytes read must all agree; e.g. N
    // bytes give the header "N" and bytesAvailable N.
    const QByteArray length = reply->rawHeader("Content-Length");
    QCOMPARE(reply->bytesAvailable(), length.toLongLong());
    const QByteArray content = reply->readAll();
    QCOMPARE(QByteArray::number(content.size()), length);
    // The last progress report is (N, N) for N bytes read: received equals total.
    QCOMPARE(announced.progress, qMakePair(qint64(content.size()), qint64(content.size())));
    // The bytes are a picture of the row's size, 40 by 40 or the single pixel.
    QCOMPARE(decoded(content).size(), size);
    // Once everything has been read, nothing is left and a further read returns empty.
    QCOMPARE(reply->bytesAvailable(), qint64(0));
    QCOMPARE(reply->read(16), QByteArray());

    // Announced once only.
    settle();
    QCOMPARE(announced.names.size(), 4);
}

void TestCNetworkReply::abortedBeforeTheFirstPassAnnouncesNothing()
{
    CNetworkAccessManager manager(m_provider.get());
    QNetworkReply* reply = manager.get(QNetworkRequest{QUrl(QStringLiteral("avatar:/alice"))});
    QScopedPointer<QNetworkReply> owner(reply);
    Announcements announced(reply);
    // Aborted before the event loop has run once, so none of the four announcements may follow.
    reply->abort();
    settle();
    QVERIFY(announced.names.isEmpty());
}

void TestCNetworkReply::destroyedBeforeTheFirstPassAnnouncesNothing()
{
    CNetworkAccessManager manager(m_provider.get());
    QSignalSpy managerFinished(&manager, &QNetworkAccessManager::finished);
    // The reply is deleted straight away; the manager must then never report it finished.
    delete manager.get(QNetworkRequest{QUrl(QStringLiteral("avatar:/alice"))});
    settle();
    QCOMPARE(managerFinished.count(), 0);
}

void TestCNetworkReply::pluginSchemes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("asked");
    QTest::newRow("served") << "notes:/today" << QByteArray("note:/today") << "notes|/today";
    QTest::newRow("claimed, nothing produced") << "silent:/x" << QByteArray() << "silent|/x";
}

// The plug-in gets the text after the colon and its bytes go out unchanged.
void TestCNetworkReply::pluginSchemes()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, content);
    QFETCH(QString, asked);
    // The plug-in is shared by every row, so what earlier rows asked is cleared.
    m_plugin.asked.clear();
    CNetworkAccessManager manager(m_provider.get());
    QScopedPointer<QNetworkReply> reply(manager.get(QNetworkRequest{QUrl(url)}));
    QVERIFY(qobject_cast<CNetworkReply*>(reply.data()));
    QSignalSpy finished(reply.data(), &QNetworkReply::finished);
    // The plug-in's answer also arrives on a later pass, hence the wait.
    QTRY_COMPARE(finished.count(), 1);
    // The header follows the plug-in's bytes: "11" for "note:/today", "0" for the silent prefix.
    QCOMPARE(reply->rawHeader("Content-Length"), QByteArray::number(content.size()));
    QCOMPARE(reply->readAll(), content);
    QCOMPARE(m_plugin.asked, QStringList{asked});
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCNetworkReply, QApplication)
#include "tst_cnetworkreply.moc"

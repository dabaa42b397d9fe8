#include "nullplugin.h"
#include "vsignalsdispatcher.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <functional>

// A plug-in object as the host sees it: only signalReceived matters here.
class RecordingPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    struct Event
    {
        QString name;
        QMap<QString, QVariant> params;
        QThread* thread;
    };
    QList<Event> events;
    std::function<void()> onEvent;

    QString getPluginName() override { return QStringLiteral("recorder"); }
    void signalReceived(QString event, QMap<QString, QVariant> parameters) override
    {
        events.append({event, parameters, QThread::currentThread()});
        if (onEvent)
            onEvent();
    }
};

typedef std::function<void(VSignalsDispatcher&)> Raise;
Q_DECLARE_METATYPE(Raise)

class TestVSignalsDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void broadcastsNameAndMap_data();
    void broadcastsNameAndMap();
    void signalOnlyEventsReachNoPlugin_data();
    void signalOnlyEventsReachNoPlugin();
    void orderOfSignalAndBroadcast();
    void withoutPluginsSignalStillEmitted();
    void nonPluginObjectsAreSkipped();
    void raisedOnWorkerThread();
    void acceptNewUserWithoutReceiverReturnsAtOnce();
    void acceptNewUserTakesTheAnswer_data();
    void acceptNewUserTakesTheAnswer();
};

void TestVSignalsDispatcher::broadcastsNameAndMap_data()
{
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("params");

    QTest::newRow("status") << Raise([](VSignalsDispatcher& d) { d.userStatusChanged(2); })
                            << "signalUserStatusChanged" << QVariantMap{{"status", 2}};
    QTest::newRow("added") << Raise([](VSignalsDispatcher& d) { d.newContactAdded("bob"); })
                           << "signalNewContactAdded" << QVariantMap{{"username", "bob"}};
    QTest::newRow("edited") << Raise([](VSignalsDispatcher& d) { d.contactEdited("bob"); })
                            << "signalContactEdited" << QVariantMap{{"username", "bob"}};
    QTest::newRow("deleted") << Raise([](VSignalsDispatcher& d) { d.contactDeleted("bob"); })
                             << "signalContactDeleted" << QVariantMap{{"username", "bob"}};
    QTest::newRow("personal") << Raise([](VSignalsDispatcher& d) { d.personalDataChanged(); })
                              << "signalPersonalDataChanged" << QVariantMap{};
    QTest::newRow("view widget") << Raise([](VSignalsDispatcher& d) { d.userViewWidgetChanged("bob", "chat"); })
                                 << "signaluserViewWidgetChanged"
                                 << QVariantMap{{"username", "bob"}, {"name", "chat"}};
    QTest::newRow("connection") << Raise([](VSignalsDispatcher& d) { d.newConnectionCreatedAsync("p1", "bob", "c9"); })
                                << "signalNewConnectionCreatedAsync"
                                << QVariantMap{{"username", "bob"}, {"connectionid", "c9"}, {"connectionplaceholder", "p1"}};
    QTest::newRow("free") << Raise([](VSignalsDispatcher& d) { d.broadcastToPlugins("mainViewChanged", {{"widgetname", "x"}}); })
                          << "mainViewChanged" << QVariantMap{{"widgetname", "x"}};
}

void TestVSignalsDispatcher::broadcastsNameAndMap()
{
    QFETCH(Raise, raise);
    QFETCH(QString, name);
    QFETCH(QVariantMap, params);

    RecordingPlugin first, second;
    VSignalsDispatcher dispatcher;
    dispatcher.setPluginSource([&] { return QList<QObject*>{&first, &second}; });
    raise(dispatcher);

    for (RecordingPlugin* p : {&first, &second}) {
        QCOMPARE(p->events.size(), 1);
        QCOMPARE(p->events.first().name, name);
        QCOMPARE(p->events.first().params, params);
    }
    // Status travels as an int, not as text.
    if (params.contains("status"))
        QCOMPARE(int(first.events.first().params.value("status").type()), int(QVariant::Int));
}

void TestVSignalsDispatcher::signalOnlyEventsReachNoPlugin_data()
{
    QTest::addColumn<Raise>("raise");
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("logout") << Raise([](VSignalsDispatcher& d) { d.logout(); }) << QByteArray(SIGNAL(signalLogout()));
    QTest::newRow("status text") << Raise([](VSignalsDispatcher& d) { d.setStatusText("x"); })
                                 << QByteArray(SIGNAL(signalSetStatusText(QString)));
    QTest::newRow("download") << Raise([](VSignalsDispatcher& d) { d.userDownloadProgress("bob", 40); })
                              << QByteArray(SIGNAL(signalUserDownloadProgress(QString, int)));
    QTest::newRow("upload") << Raise([](VSignalsDispatcher& d) { d.userUploadProgress("bob", 40); })
                            << QByteArray(SIGNAL(signalUserUploadProgress(QString, int)));
    QTest::newRow("switch view") << Raise([](VSignalsDispatcher& d) { d.switchUserView("bob", {{"a", 1}}, true); })
                                 << QByteArray(SIGNAL(signalswitchUserView(QString, QMap<QString, QVariant>, bool)));
    QTest::newRow("dirty") << Raise([](VSignalsDispatcher& d) { d.setTotalDirtyDocumentsCount(3); })
                           << QByteArray(SIGNAL(signalSetTotalDirtyDocumentsCount(int)));
    QTest::newRow("load widget") << Raise([](VSignalsDispatcher& d) { d.loadWidget("a", "b"); })
                                 << QByteArray(SIGNAL(signalLoadWidget(QString, QString)));
}

void TestVSignalsDispatcher::signalOnlyEventsReachNoPlugin()
{
    QFETCH(Raise, raise);
    QFETCH(QByteArray, signal);

    RecordingPlugin plugin;
    VSignalsDispatcher dispatcher;
    dispatcher.setPluginSource([&] { return QList<QObject*>{&plugin}; });
    QSignalSpy spy(&dispatcher, signal.constData());
    raise(dispatcher);
    QCOMPARE(spy.count(), 1);
    QVERIFY(plugin.events.isEmpty());
}

void TestVSignalsDispatcher::orderOfSignalAndBroadcast()
{
    RecordingPlugin plugin;
    VSignalsDispatcher dispatcher;
    dispatcher.setPluginSource([&] { return QList<QObject*>{&plugin}; });
    QStringList order;
    plugin.onEvent = [&] { order << "plugin"; };
    connect(&dispatcher, &VSignalsDispatcher::signalContactEdited, [&] { order << "signal"; });
    connect(&dispatcher, &VSignalsDispatcher::signalNewConnectionCreatedAsync, [&] { order << "signal"; });

    dispatcher.contactEdited("bob");
    QCOMPARE(order, (QStringList{"signal", "plugin"}));
    order.clear();
    dispatcher.newConnectionCreatedAsync("p", "bob", "c");
    QCOMPARE(order, (QStringList{"plugin", "signal"}));
}

void TestVSignalsDispatcher::withoutPluginsSignalStillEmitted()
{
    VSignalsDispatcher dispatcher;
    QSignalSpy spy(&dispatcher, &VSignalsDispatcher::signalNewContactAdded);
    dispatcher.newContactAdded("bob");
    dispatcher.setPluginSource([] { return QList<QObject*>(); });
    dispatcher.newContactAdded("carol");
    QCOMPARE(spy.count(), 2);
}

void TestVSignalsDispatcher::nonPluginObjectsAreSkipped()
{
    QObject stranger;
    RecordingPlugin plugin;
    VSignalsDispatcher dispatcher;
    dispatcher.setPluginSource([&] { return QList<QObject*>{&stranger, nullptr, &plugin}; });
    dispatcher.personalDataChanged();
    QCOMPARE(plugin.events.size(), 1);
}

void TestVSignalsDispatcher::raisedOnWorkerThread()
{
    RecordingPlugin plugin;
    VSignalsDispatcher dispatcher;
    dispatcher.setPluginSource([&] { return QList<QObject*>{&plugin}; });
    QThread* receivedOn = nullptr;
    QString receivedUser;
    connect(&dispatcher, &VSignalsDispatcher::signalContactEdited, this, [&](QString user) {
        receivedOn = QThread::currentThread();
        receivedUser = user;
    });

    QThread* worker = QThread::create([&] { dispatcher.contactEdited("bob"); });
    worker->start();
    QVERIFY(worker->wait(5000));

    // Plug-ins heard of it at once, on the raising thread; the GUI side only later, queued.
    QCOMPARE(plugin.events.size(), 1);
    QCOMPARE(plugin.events.first().thread, worker);
    QVERIFY(receivedOn == nullptr);
    QTRY_COMPARE(receivedOn, QThread::currentThread());
    QCOMPARE(receivedUser, QStringLiteral("bob"));
    delete worker;
}

void TestVSignalsDispatcher::acceptNewUserWithoutReceiverReturnsAtOnce()
{
    VSignalsDispatcher dispatcher;
    QVERIFY(!dispatcher.acceptNewUser("bob"));
}

void TestVSignalsDispatcher::acceptNewUserTakesTheAnswer_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
}

void TestVSignalsDispatcher::acceptNewUserTakesTheAnswer()
{
    QFETCH(int, button);
    QFETCH(bool, accepted);

    VSignalsDispatcher dispatcher;
    QString asked;
    // The receiver answers later, as a dialog would.
    connect(&dispatcher, &VSignalsDispatcher::signalAcceptNewUser, this, [&](QString user) {
        asked = user;
        QTimer::singleShot(100, &dispatcher, [&] { dispatcher.setAcceptNewUserAnswer(button); });
    });
    QCOMPARE(dispatcher.acceptNewUser("bob"), accepted);
    QCOMPARE(asked, QStringLiteral("bob"));
}

QTEST_MAIN(TestVSignalsDispatcher)
#include "tst_vsignalsdispatcher.moc"

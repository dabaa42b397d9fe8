// The TCP and UDP peer link adapters: their bookkeeping beside the library's
// link, over a real loopback link where the behaviour needs one.

#include "ivconnection.h"
#include "commandrecord.h"
#include "loopbacklinklistener.h"
#include "mtkconfig.h"
#include "testmessages.h"
#include "vtcpconnection.h"
#include "vudpconnection.h"

#include <QCoreApplication>
#include <QUuid>
#include <QtCrypto>
#include <QtTest>

#include <memory>

namespace {

// Our own loopback address, so suites running side by side stay apart.
QString ownAddress()
{
    return QStringLiteral("127.0.0.%1").arg(3 + qHash(QStringLiteral("tst_connectionadapters")) % 250);
}

} // namespace

// Each slot builds its own adapter or connected link on the one listener opened in initTestCase.
class TestConnectionAdapters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freshAdapter_data();
    void freshAdapter();
    void interfaceFoundThroughTheMetaObject_data();
    void interfaceFoundThroughTheMetaObject();
    void closedStaysClosed_data();
    void closedStaysClosed();
    void closedFlagWinsOverAnOpenSocket();
    void endReportedByTheLinkClosesTheAdapter();
    void keepAlivesDoNotCountAsUse();

private:
    // "tcp" gives a VTcpConnection and any other string a VUdpConnection. Both use the listener's
    // io and its tower's strand.
    std::unique_ptr<IVConnection> make(const QString& twin);
    QSharedPointer<VTcpConnection> connectedTcp();

    LoopbackLinkListener m_listener;
};

void TestConnectionAdapters::initTestCase()
{
    keepThreadDebugOutOfTestLog();
    QVERIFY(m_listener.listen(ownAddress()));
}

void TestConnectionAdapters::cleanupTestCase()
{
    m_listener.close();
}

std::unique_ptr<IVConnection> TestConnectionAdapters::make(const QString& twin)
{
    if (twin == QLatin1String("tcp"))
        return std::unique_ptr<IVConnection>(new VTcpConnection(m_listener.io(), m_listener.tower().getStrand()));
    return std::unique_ptr<IVConnection>(new VUdpConnection(m_listener.io(), m_listener.tower().getStrand()));
}

QSharedPointer<VTcpConnection> TestConnectionAdapters::connectedTcp()
{
    return m_listener.connectedLink();
}

void TestConnectionAdapters::freshAdapter_data()
{
    QTest::addColumn<QString>("twin");
    QTest::newRow("tcp") << "tcp";
    QTest::newRow("udp") << "udp";
}

// A new adapter has no ID until generateConnectionId. Each call replaces the ID with a new braced
// UUID string, and the setters read back what they were given.
void TestConnectionAdapters::freshAdapter()
{
    QFETCH(QString, twin);
    std::unique_ptr<IVConnection> link = make(twin);
    QCOMPARE(link->getIdleTime(), 0);
    QVERIFY(!link->isClosed());
    QVERIFY(!link->isConnected());
    QVERIFY(!link->isAuthenticated());
    QVERIFY(link->getAuthString().isEmpty());
    QVERIFY(link->getUserName().isEmpty());
    QVERIFY(link->getConnectionId().isEmpty());

    link->generateConnectionId();
    const QString first = link->getConnectionId();
    QVERIFY(first.startsWith(QLatin1Char('{')));
    QVERIFY(!QUuid::fromString(first).isNull());
    link->generateConnectionId();
    QVERIFY(link->getConnectionId() != first);

    link->setUserName(QStringLiteral("bob"));
    link->setConnectionType(0);
    link->setAuthString(QByteArray(32, 'c'));
    link->setAuthenticated(true);
    QCOMPARE(link->getUserName(), QStringLiteral("bob"));
    QCOMPARE(link->getConnectionType(), 0);
    QCOMPARE(link->getAuthString(), QByteArray(32, 'c'));
    QVERIFY(link->isAuthenticated());
    // Deleting through the interface destroys the whole link object.
}

void TestConnectionAdapters::interfaceFoundThroughTheMetaObject_data()
{
    // Reuses the "tcp" and "udp" rows.
    freshAdapter_data();
}

// From the QObject side, qt_metacast must resolve the interface name, the adapter's own class name
// and its base class name to the same object, and must return null for "IVHost".
void TestConnectionAdapters::interfaceFoundThroughTheMetaObject()
{
    QFETCH(QString, twin);
    std::unique_ptr<IVConnection> link = make(twin);
    QObject* object = dynamic_cast<QObject*>(link.get());
    QVERIFY(object);
    QCOMPARE(qobject_cast<IVConnection*>(object), link.get());
    QCOMPARE(static_cast<IVConnection*>(object->qt_metacast("IVConnection")), link.get());
    const QByteArray own = twin == QLatin1String("tcp") ? "VTcpConnection" : "VUdpConnection";
    const QByteArray base = twin == QLatin1String("tcp") ? "TcpConnection" : "UdpConnection";
    QCOMPARE(object->qt_metacast(own.constData()), static_cast<void*>(object));
    QCOMPARE(object->qt_metacast(base.constData()), static_cast<void*>(object));
    QCOMPARE(object->qt_metacast("IVHost"), static_cast<void*>(nullptr));
}

void TestConnectionAdapters::closedStaysClosed_data()
{
    freshAdapter_data();
}

void TestConnectionAdapters::closedStaysClosed()
{
    QFETCH(QString, twin);
    std::unique_ptr<IVConnection> link = make(twin);
    // closeConnection succeeds even on an adapter that never connected. Later setters do not clear
    // the closed state, and calling setClosed again keeps it.
    QVERIFY(link->closeConnection());
    QVERIFY(link->isClosed());
    QVERIFY(!link->isConnected());
    link->setAuthenticated(true);
    link->setConnectionType(1);
    QVERIFY(link->isClosed());
    link->setClosed();
    QVERIFY(link->isClosed());
}

void TestConnectionAdapters::closedFlagWinsOverAnOpenSocket()
{
    const QSharedPointer<VTcpConnection> link = connectedTcp();
    QVERIFY(link);
    QVERIFY(link->isConnected());
    // A routine that gives up on a link marks it without closing the socket.
    link->setClosed();
    // Through the const MondrelConnection pointer the call still gives false, so it dispatches to
    // the adapter's isConnected and not the socket's.
    QVERIFY(link->TcpConnection::isConnected());
    QVERIFY(!link->isConnected());
    const MondrelConnection* base = link.data();
    QVERIFY(!base->isConnected());
}

void TestConnectionAdapters::endReportedByTheLinkClosesTheAdapter()
{
    const QSharedPointer<VTcpConnection> link = connectedTcp();
    QVERIFY(link);
    QVERIFY(!link->isClosed());
    QSharedPointer<TcpConnection> other;
    // The condition short-circuits, so takeAccepted is only called until it returns a link, which
    // other then keeps.
    QTRY_VERIFY(other || (other = m_listener.takeAccepted()));
    other->disconnectFromHost();
    QTRY_VERIFY(link->isClosed());
    QVERIFY(!link->isConnected());
}

void TestConnectionAdapters::keepAlivesDoNotCountAsUse()
{
    const QSharedPointer<VTcpConnection> link = connectedTcp();
    QVERIFY(link);
    QCOMPARE(link->getIdleTime(), 0);
    QCOMPARE(link->getSocketIdleTime(), 0);

    // Waits for at least one unit of idle time before pushing, so that a reset to 0 can be seen.
    QTRY_VERIFY_WITH_TIMEOUT(link->getIdleTime() >= 1, 5000);
    link->pushCommand(commandRecord(QStringLiteral("ping")));
    link->pushCommand(commandRecord(QStringLiteral("pong")));
    QVERIFY(link->getIdleTime() >= 1);
    // Case matters, and so does any other name, the empty one included.
    link->pushCommand(commandRecord(QStringLiteral("Ping")));
    QCOMPARE(link->getIdleTime(), 0);

    QTRY_VERIFY_WITH_TIMEOUT(link->getIdleTime() >= 1, 5000);
    // An empty command name sent through sendCommand also resets the idle time.
    link->sendCommand(commandRecord(QString()), 1);
    QCOMPARE(link->getIdleTime(), 0);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // QCA stays initialized while the tests run and is released when main returns.
    QCA::Initializer qca;
    TestConnectionAdapters test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_connectionadapters.moc"

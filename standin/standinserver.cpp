#include "standinserver.h"

#include "controlapi.h"
#include "fixture.h"
#include "hooks.h"
#include "ioservicethread.h"
#include "mtcpsocket.h"
#include "servicestore.h"
#include "sessionmanager.h"
#include "tcpacceptor.h"
#include "tcpconnection.h"
#include "udpmeetingpoint.h"
#include "vcryptography.h"
#include "webpages.h"
#include "webserver.h"

#include <boost/asio/io_context_strand.hpp>

#include <QDebug>
#include <QHostAddress>

namespace {
// One port number serves both the TCP acceptor and the UDP meeting point.
constexpr quint16 ServicePort = 2004;
}

struct StandinServer::Parts
{
    // Declared in the order of need; destroyed in reverse, so every link and
    // the acceptor are gone before the io thread stops.
    IoServiceThread io;
    // The strand runs on the io thread's context and is handed to the acceptor.
    boost::asio::io_context::strand strand{io.io()};
    ServiceStore store;
    Hooks hooks;
    QByteArray privateKey;
    QByteArray publicKey;
    QString address;
    QString webBase;
    // Stays false while start() runs or after it fails, so web requests get 503 instead of
    // reaching pages or controls that may not exist yet.
    bool ready = false;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<WebPages> pages;
    std::unique_ptr<ControlApi> control;
    std::unique_ptr<WebServer> web;
    std::unique_ptr<TcpAcceptor> acceptor;
    std::unique_ptr<UdpMeetingPoint> meeting;

    // Control requests are checked first; every other request goes to the pages.
    WebResponse answer(const WebRequest& request)
    {
        if (!ready)
            return WebResponse::text(503, "starting\n");
        if (ControlApi::handles(request))
            return control->answer(request);
        return pages->answer(request);
    }
};

StandinServer::StandinServer()
    : m_parts(new Parts)
{
}

// Clears ready, then stops the UDP side, the acceptor and all links, so nothing reaches the
// session manager while Parts is destroyed.
StandinServer::~StandinServer()
{
    Parts& p = *m_parts;
    p.ready = false;
    if (p.meeting)
        p.meeting->stop();
    if (p.acceptor)
        p.acceptor->close();
    if (p.sessions)
        p.sessions->closeAll();
    m_parts.reset();
}

// A failure returns at once and leaves the parts already built in place; the web port keeps
// answering 503 because ready stays false.
StandinServer::StartResult StandinServer::start(const Options& options, QString* error)
{
    Parts& p = *m_parts;
    if (!VCryptography::isAvailable()) {
        *error = QStringLiteral("no RSA through QCA (install libqca-qt5-2-plugins)");
        return NoCrypto;
    }
    const QHostAddress host(options.address);
    if (host.isNull() || host.protocol() != QAbstractSocket::IPv4Protocol) {
        *error = QStringLiteral("not an IPv4 address: ") + options.address;
        return BadFixture;
    }
    p.address = options.address;

    // The web port first: the fixture's "{web}" addresses need it.
    p.web.reset(new WebServer([&p](const WebRequest& request) { return p.answer(request); }));
    if (!p.web->listen(host, static_cast<quint16>(options.httpPort))) {
        *error = QStringLiteral("cannot listen on %1:%2 (%3)").arg(p.address).arg(options.httpPort).arg(p.web->errorString());
        return AddressInUse;
    }
    // Built from the port the web server reports rather than from the option.
    p.webBase = QStringLiteral("http://%1:%2").arg(p.address).arg(p.web->port());

    KeyRing keys(options.keyFile, options.keyBits);
    if (!keys.load(error))
        return BadFixture;
    if (!keys.pair(QStringLiteral("server"), &p.privateKey, &p.publicKey)) {
        *error = QStringLiteral("cannot generate the server key");
        return NoCrypto;
    }
    // The fixture gets the web base and the key ring; keys it creates are written back only when
    // the ring reports a change.
    if (!Fixture::load(options.fixture, p.webBase, &keys, &p.store, error))
        return BadFixture;
    if (keys.changed() && !keys.save(error))
        return BadFixture;

    p.sessions.reset(new SessionManager(p.store, p.hooks, p.address, p.publicKey));
    p.pages.reset(new WebPages(p.store, p.hooks));
    p.control.reset(new ControlApi(p.store, p.hooks, *p.sessions));
    p.control->setInfo({p.address, p.web->port(), p.publicKey});

    SessionManager* sessions = p.sessions.get();
    p.acceptor.reset(new TcpAcceptor(p.io.io(), p.strand));
    p.acceptor->setKeys(p.privateKey, p.publicKey);
    p.acceptor->setHandler([sessions](const QSharedPointer<TcpConnection>& link) {
        // An error from remote_endpoint (for example a socket already closed) gives an empty seen
        // address instead of failing the adoption.
        boost::system::error_code ec;
        const auto peer = link->getSocket()->socket().remote_endpoint(ec);
        const QString seen = ec ? QString() : QString::fromStdString(peer.address().to_string());
        sessions->adopt(link, seen);
    });
    if (!p.acceptor->listen(p.address, ServicePort)) {
        *error = QStringLiteral("cannot listen on %1:%2").arg(p.address).arg(ServicePort);
        return AddressInUse;
    }

    // Runs on the meeting point's own thread, so only the any-thread calls of the session manager
    // are used; no user-key callback is given, so openers' signatures are not checked.
    p.meeting.reset(new UdpMeetingPoint([sessions](const QString& peer, const QString& sender, const QString& id) {
        // Returning false makes the meeting point refuse the opener at once.
        if (!sessions->isOnlineFromAnyThread(peer))
            return false;
        MtkConfig notice;
        notice.SetID();
        notice.sv(QStringLiteral("command"), QStringLiteral("Local::InitUdpConnection"));
        notice.sv(QStringLiteral("sender"), sender);
        notice.sv(QStringLiteral("sessionid"), id);
        sessions->pushFromAnyThread(peer, notice);
        return true;
    }));
    if (!p.meeting->start(p.address, ServicePort, error))
        return AddressInUse;

    p.ready = true;
    return Started;
}

quint16 StandinServer::httpPort() const
{
    // 0 until the web server object exists.
    return m_parts->web ? m_parts->web->port() : 0;
}

QString StandinServer::webBase() const
{
    return m_parts->webBase;
}

QByteArray StandinServer::serverPublicKey() const
{
    return m_parts->publicKey;
}

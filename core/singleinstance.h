#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running client per user: a later start asks the running one, through
// a local socket, to show its window, and exits if it answers.
namespace SingleInstance {

constexpr char ServerName[] = "dovrecan";
constexpr char WakeUp[] = "dovrecanwakeup";
constexpr char Answer[] = "isrunning";

// Client side waits, in milliseconds.
constexpr int ConnectWaitMs = 100;
constexpr int WriteWaitMs = 100;
constexpr int AnswerWaitMs = 500;
// Server side: how long one later start may take to send its request and
// to take the answer.
constexpr int ServerWaitMs = 30000;

// Writes the wake-up to the server named serverName and returns true only
// when it answers exactly "isrunning". The answer may arrive in pieces: the
// reader goes on until it has the whole answer, sees a byte that cannot be
// part of it, or its wait ends.
bool askRunningInstanceToShow(const QString& serverName = QLatin1String(ServerName));

} // namespace SingleInstance

// The running instance's side: listens under the product's name, reads each
// later start's request without blocking the GUI thread, asks the window to
// show itself and answers "isrunning". A silent or slow peer is dropped
// after ServerWaitMs.
class SingleInstanceServer : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Takes the name over from a socket file that a crashed instance left
    // behind; fails (and the program goes on without a server) when a live
    // instance holds it.
    bool listen(const QString& name = QLatin1String(SingleInstance::ServerName));
    bool isListening() const;
    QString fullServerName() const;

    // Tests shorten the per-peer bound; the program keeps ServerWaitMs.
    void setPeerWait(int ms) { m_peerWaitMs = ms; }

signals:
    void signalShowWindow();

private slots:
    void slotNewConnection();

private:
    void readRequest(QLocalSocket* socket);
    void restrictToUser();

    QLocalServer* m_server;
    int m_peerWaitMs = SingleInstance::ServerWaitMs;
};

#endif

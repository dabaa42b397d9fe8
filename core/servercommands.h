#ifndef SERVERCOMMANDS_H
#define SERVERCOMMANDS_H

#include "mtkconfig.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class IOCommandsTower;
class OmbrixAccount;
class TcpConnection;
class VSignalsDispatcher;

// Decides what happens to each record in the input mailbox: commands to the
// host ("Local::") run as pool jobs, plug-in records ("WebLocal::" or holding
// ":::") are announced to every plug-in, everything else stays put.
//
// Each host command is one row of a table: its name, the keys it needs with
// a value, whether a peer may send it, and its handler. A record that misses
// a key or comes from someone who may not send it is dropped with a line in
// the log, before the handler runs.
class ServerCommands : public QObject
{
    Q_OBJECT

public:
    // What the commands need of the rest of the client, wired by the hub.
    // The mailbox and the dispatcher outlive this object; the functions are
    // called from pool jobs and may be left empty.
    struct Environment
    {
        IOCommandsTower* inputMailbox = nullptr;
        VSignalsDispatcher* dispatcher = nullptr;
        // The plug-ins in load order.
        std::function<QList<QObject*>()> plugins;
        // Null when there is none.
        std::function<QSharedPointer<OmbrixAccount>()> account;
        // A link to the server, not connected yet; null while the connection
        // pool is not running.
        std::function<QSharedPointer<TcpConnection>()> newServerLink;
        std::function<void(const QString& tunnelId, const QString& sender)> acceptTunnel;
        std::function<void(const QString& sender, const QString& sessionId)> acceptUdp;
        // Saves the account, uploading it too; returns once saved or handed
        // to a save that is running.
        std::function<void()> saveAccount;
        // The people the user follows changed.
        std::function<void()> followsChanged;
    };

    explicit ServerCommands(Environment environment, QObject* parent = nullptr);

    void processCommand(QString id, QString command);
    void handleLocalCommand(MtkConfig record);

    // Test injection point: the pause after each fetched record (150 ms) and
    // before asking again (50 ms).
    static void setExchangePacing(int afterRecordMs, int beforeRefetchMs);

public slots:
    void slotCommandReceived(QString id, QString command);

private:
    struct HostCommand;
    static const QList<HostCommand>& hostCommands();
    static bool acceptedFromOrigin(const MtkConfig& record, const HostCommand& command);

    void announceToPlugins(const QString& id, const QString& command);
    QSharedPointer<OmbrixAccount> account() const;

    void exchangeMessageAvailable(const MtkConfig& record);
    void vcardUpdate(const MtkConfig& record);
    void userStatusChanged(const MtkConfig& record);
    void initTunnelConnection(const MtkConfig& record);
    void initUdpConnection(const MtkConfig& record);
    void logout(const MtkConfig& record);
    void removeUserFromFollowers(const MtkConfig& record);

    const Environment m_environment;
};

#endif

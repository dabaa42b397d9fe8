#ifndef BUFFEREDSERVERCOMMANDS_H
#define BUFFEREDSERVERCOMMANDS_H

#include "mtkconfig.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class OmbrixAccount;
class TcpConnection;
class VSignalsDispatcher;

// Keeps records that must reach another user through the server in the
// user's "bufferedservercommands.bff" and sends them, oldest first, from one
// pool job until each is accepted: to the server registered for the
// recipient, as a web post for "webuser", or over the main-server connection
// for records added for it (while that connection is up). A record that
// cannot go yet is tried again on the next round and holds back only the
// records of its own recipient (or of the main connection) behind it.
//
// The queue belongs to the logged-in user: the first add or load after a
// log-in reads that user's file, and stop ends the session.
class BufferedServerCommands : public QObject
{
    Q_OBJECT

public:
    // What the sender needs of the rest of the client, given once by whoever
    // makes it (the hub gives its own). Any may be null or answer null.
    struct Environment
    {
        std::function<QSharedPointer<OmbrixAccount>()> account;
        std::function<QSharedPointer<TcpConnection>()> mainConnection;
        VSignalsDispatcher* dispatcher = nullptr;
        QString webUrl;
    };

    explicit BufferedServerCommands(Environment environment, QObject* parent = nullptr);
    // Ends the session and waits for the sender job.
    ~BufferedServerCommands() override;

    void add(QString recipient, MtkConfig record);
    void addMainServerCommand(MtkConfig record);
    void load();
    void stop();

    QList<MtkConfig> queue();
    bool isSending();

    static QString fileName(const QString& user);
    // The file layout; reading keeps every record before a damaged spot.
    static QByteArray serialize(const QList<MtkConfig>& queue);
    static QList<MtkConfig> deserialize(const QByteArray& content, bool* damaged = nullptr);

signals:
    void signalStop();

private:
    void append(MtkConfig record);
    void sendCommands();
    // False with *why set when the record could not go this time.
    bool send(const MtkConfig& record, const QString& user, QString* why);
    bool sendOverMainConnection(MtkConfig copy, QString* why);
    void removeSent(const QString& user, const MtkConfig& record);
    bool sessionEnded(quint64 session) const;
    void uploadProgress(const QString& user, int count);

    // With the mutex held.
    void bindLocked(const QString& user);
    void saveLocked();
    void startSenderLocked();

    QSharedPointer<OmbrixAccount> account();

    const Environment m_environment;

    QMutex m_mutex;
    QWaitCondition m_wake; // ends pauses early, and tells the destructor the job ended
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_destroying{false};
    std::atomic<quint64> m_session{0};
    bool m_active = false; // a job runs and has not decided to end
    QFuture<void> m_sender;
    QString m_user; // whose file the queue holds; empty when none
    QList<MtkConfig> m_queue;
};

#endif

#ifndef STANDINCONTROL_H
#define STANDINCONTROL_H

#include "mtkconfig.h"
#include "ombrixaccount.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSharedPointer>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// The test side of the stand-in's control channel (JSON over HTTP under
// /control/). Every call blocks for at most a few seconds and needs no event
// loop. Failures give an empty object and a warning.
class StandinControl
{
public:
    StandinControl() = default;
    StandinControl(const QString& address, quint16 httpPort);

    // Raw access: GET /control/<path> or POST with a JSON body.
    QJsonObject get(const QString& path) const;
    QJsonObject post(const QString& action, const QJsonObject& args = QJsonObject()) const;

    // Pushes a record to the user's logged-in link; false when off-line.
    bool push(const QString& user, const MtkConfig& record) const;
    bool storeExchange(const QString& user, const MtkConfig& record) const;
    // The next count requests with that "command" ("*": any) are refused,
    // answered late, or not answered at all.
    void refuse(const QString& command, int count = 1) const;
    void delay(const QString& command, int ms, int count = 1) const;
    void dropRequests(const QString& command, int count = 1) const;
    // Closes the user's logged-in link (all: every link speaking for the user).
    int dropSession(const QString& user, bool all = false) const;
    QDateTime setSaveTime(const QString& user, const QDateTime& time) const;
    QDateTime shiftSaveTime(const QString& user, qint64 seconds) const;
    void failStores(int count) const;
    void setExchangeBatch(int count) const;
    // "404", "302", "error", "truncated", "slow", "slow:<ms>" or "stream:<bytes>" (zeros, no length)
    // for the next count requests of path.
    void setWebMode(const QString& path, const QString& mode, int count = 1) const;
    void clearHooks() const;
    // When the service last stored the user's uploaded account; empty when it
    // keeps none.
    QString accountSaveTime(const QString& user) const;

    // "accounts", "vcards", "links", "stores", "posts", "pushes", "received",
    // "requests", "searches", "sessions", "users".
    QJsonArray show(const QString& what) const;
    // The records under key of each item shown.
    QList<MtkConfig> records(const QString& what, const QString& key = QStringLiteral("record")) const;

    // The account the server keeps for user, opened with password; null when
    // there is none or it does not open. Read without logging in, which would
    // take the user's session from its client.
    QSharedPointer<OmbrixAccount> storedAccount(const QString& user, const QString& password) const;

    static MtkConfig recordFromJson(const QJsonObject& json);
    static QJsonObject recordToJson(const MtkConfig& record);

private:
    QJsonObject request(const QByteArray& method, const QString& path, const QByteArray& body) const;

    QString m_address;
    quint16 m_port = 0;
};

// Starts build/bin/standin (beside the test executable) on a free
// 127.0.0.N with a fixture, waits until it is ready and stops it at the end.
class StandinProcess
{
public:
    StandinProcess();
    ~StandinProcess();

    // extraArguments: e.g. {"--heart-beat-silence", "2000"}.
    bool start(const QJsonObject& fixture, const QStringList& extraArguments = QStringList(), QString* error = nullptr);
    // Starts the stand-in again after stop(), on the same address with the
    // same fixture and arguments. The server key stays the same only when
    // those arguments name a key file ("--keys FILE").
    bool restart(QString* error = nullptr);
    void stop();
    bool isRunning() const;
    // The stand-in's process id, 0 when it does not run.
    qint64 processId() const;

    QString address() const { return m_address; }
    quint16 httpPort() const { return m_httpPort; }
    QString webBase() const;
    QByteArray serverKey() const { return m_serverKey; }
    const StandinControl& control() const { return m_control; }

    // Points this process's client side at the stand-in: "mainserverip" and
    // the pinned key ("mainserverkey", "mainserverkeyaddress").
    void pointClientAt() const;

    // A fixture user entry with the fields most tests need.
    static QJsonObject user(const QString& name, const QString& password, int tcpPort = 1500);

private:
    bool startOn(const QString& address, const QJsonObject& fixture, const QStringList& extra, QString* error,
                 bool* addressTaken);

    std::unique_ptr<QProcess> m_process;
    QTemporaryDir m_dir;
    QString m_address;
    quint16 m_httpPort = 0;
    QByteArray m_serverKey;
    StandinControl m_control;
    QJsonObject m_fixture;
    QStringList m_extraArguments;
};

#endif

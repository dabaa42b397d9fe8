#ifndef VCOMMONOPERATIONS_H
#define VCOMMONOPERATIONS_H

#include "mtkconfig.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <functional>

class AccountSaveQueue;
class OmbrixAccount;
class QComboBox;
class TcpConnection;
class VSignalsDispatcher;

// Account operations shared by the windows, panes and the command layer.
// All are static and run on the caller's thread; the server calls block it.
// What they need of the rest of the client comes from one environment, which
// the hub installs when it is built; until then the operations that need it
// do nothing.
class VCommonOperations : public QObject
{
    Q_OBJECT

public:
    // Functions may be left empty, and may answer null; any thread.
    struct Environment
    {
        std::function<QSharedPointer<OmbrixAccount>()> account;
        std::function<QSharedPointer<TcpConnection>()> mainConnection;
        std::function<VSignalsDispatcher*()> dispatcher;
        // Queues a record for a user through the server's exchange store.
        std::function<void(const MtkConfig& record, const QString& receiver)> sendThroughExchange;
        // The process-wide save flag: tryBeginSave sets it if it was clear,
        // endSave clears it.
        std::function<bool()> tryBeginSave;
        std::function<void()> endSave;
    };
    // Replaces the environment; the operations that run keep the one they
    // started with.
    static void setEnvironment(Environment environment);

    explicit VCommonOperations(QObject* parent = nullptr);

    // Stores the status in the account, tells the windows and plug-ins and
    // the server, and saves the account.
    static void setUserStatus(int status);

    // Writes the account to "account.acc" and, with toServer, uploads it
    // first. While another save runs the request is left to that one, which
    // runs it next; the call then returns at once.
    static void saveAccount(bool toServer);

    // Uploads the own vCard and queues one "Local::vcardupdate" record, all
    // copies with one "ID", through the exchange for every user the server
    // reports as connected to this one, so that each fetches the new card.
    static void announceOwnVCard();

    // Changes the password on the server and, only once the server accepted
    // it, in the account, which is then saved. False (account unchanged) for
    // an empty password, without an account or a main connection, or when
    // the server refuses.
    static bool setPassword(QString password);

    // Tells the server the local addresses and the listening port; stores
    // the address the server saw under "externalIp". False without an
    // account or an answer.
    static bool sendHostInformation();

    // Adds one item per country: flag icon, name, and the code as item data.
    static void fillCountryCombo(QComboBox* box);

    // The port of our own listener: "servers/tcpport", with 1500 for a
    // missing, zero or unusable value.
    static int listenerPort(const QSharedPointer<OmbrixAccount>& account);

    // The user's storage folder. Names are folded to lower case, so the
    // folder found at login (the name as typed) and the one saves go to (the
    // account's name) are one folder on a case-sensitive file system too.
    static QString userStorageFolder(const QString& user);
    // The setting under which the server's save time of this user's
    // "account.acc" is kept: one per user, as the file is.
    static QString lastSaveTimeKey(const QString& user);

private:
    static Environment environment();
    static AccountSaveQueue& saveQueue();
    static void saveNow(const QSharedPointer<OmbrixAccount>& account, bool toServer);
};

#endif

#ifndef ACCOUNTSAVEQUEUE_H
#define ACCOUNTSAVEQUEUE_H

#include <QList>
#include <QMutex>
#include <QSharedPointer>

#include <functional>

class OmbrixAccount;

// Lets one account save run at a time without losing the saves asked for
// meanwhile. A request made while a save runs is remembered and returns at
// once; the thread running the save then runs it too before it lets go.
// Requests waiting for the same account merge into one, uploading if any
// of them asked to.
//
// The busy state itself lives outside (the hub's account-save flag): tryBegin
// sets it if it was clear, end clears it. Both are only called with this
// queue's lock held, so a request can never slip in between the last look at
// the waiting requests and the clearing of the flag.
class AccountSaveQueue
{
public:
    typedef QSharedPointer<OmbrixAccount> Account;
    typedef std::function<void(const Account& account, bool toServer)> SaveJob;

    AccountSaveQueue(std::function<bool()> tryBegin, std::function<void()> end, SaveJob save);
    AccountSaveQueue(const AccountSaveQueue&) = delete;
    AccountSaveQueue& operator=(const AccountSaveQueue&) = delete;

    // Saves on the calling thread when no save runs (with every request that
    // arrives meanwhile); else leaves the request to the running save.
    void request(const Account& account, bool toServer);

    int waitingCount() const;

private:
    struct Request
    {
        Account account;
        bool toServer;
    };

    void addLocked(const Account& account, bool toServer);

    const std::function<bool()> m_tryBegin;
    const std::function<void()> m_end;
    const SaveJob m_save;
    mutable QMutex m_mutex;
    QList<Request> m_waiting;
};

#endif

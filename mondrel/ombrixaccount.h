#ifndef OMBRIXACCOUNT_H
#define OMBRIXACCOUNT_H

#include "accountseal.h"
#include "mondrel_global.h"
#include "mtkconfig.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

// The logged-in user's account: name, keys, settings tree, contact tree, own
// vCard, people followed, privacy switches and contact groups. It is shared
// with the plug-ins and used from many threads, so every operation locks.
// The trees lock themselves; handles to them stay valid while the account lives.
class MONDREL_EXPORT OmbrixAccount : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxAccountTextSize = AccountSeal::MaxTextSize;

    explicit OmbrixAccount(QObject* parent = nullptr);
    ~OmbrixAccount() override;

    // Opens a password-protected account text. False for empty, damaged or
    // foreign text and for a wrong password; the account is then left empty.
    bool openAccount(const QString& text, const QString& password, bool flag = true);
    // The account as pure ASCII text, protected by the account's password.
    // Empty when the account has no password to protect it with.
    QString saveAccount() const;

    QString getUserName() const;
    void setUserName(const QString& name);
    int getStatus() const;
    void setStatus(int status);

    // Kept in memory only, never saved ("tempPassword" lives here).
    MtkConfig getValues() const;
    QString getValue(const QString& key) const;
    void setValue(const QString& key, const QString& value);

    QByteArray getSetting(const QString& path) const;
    void setSetting(const QString& path, const QByteArray& value, bool flag = true);
    VDataStructurePtr getSettings() const;
    VDataStructurePtr getContacts() const;
    VDataStructurePtr getVCard() const;

    QByteArray getPrivateKey() const;
    QByteArray getPublicKey() const;
    void setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem);

    // Sets the password that protects the saved text and that the server
    // knows the account by (derived with the current user name). An empty
    // password is ignored: the account stays protected by the previous one.
    void setPassword(const QString& password);
    // What the server stores for the password; derivePasswordValue with the
    // same name and plain password gives the same bytes.
    QByteArray getPasswordValue() const;
    static QByteArray derivePasswordValue(const QString& user, const QString& password);

    bool checkUserExist(const QString& user) const;

    bool followUser(const QString& user);
    bool stopFollowUser(const QString& user);
    QStringList getPeopleYouFollow() const;

    void setAccountPrivacy(const QString& key, bool value);
    bool getAccountPrivacy(const QString& key) const;
    // The switches as a tree in binary form, values "1"/"0".
    QByteArray serializePrivacySettings() const;

    QStringList getGroups() const;
    QStringList getGroupUsers(const QString& group) const;
    bool createGroup(const QString& group);
    bool deleteGroup(const QString& group);
    bool addUserToGroup(const QString& user, const QString& group);
    bool deleteUserFromGroup(const QString& user, const QString& group);
    bool changeGroupName(const QString& oldName, const QString& newName);

private:
    void resetLocked();
    QByteArray contentLocked() const;
    int groupIndexLocked(const QString& group) const;

    mutable QRecursiveMutex m_mutex;
    QString m_userName;
    int m_status = 0;
    MtkConfig m_values;
    VDataStructurePtr m_settings;
    VDataStructurePtr m_contacts;
    VDataStructurePtr m_vcard;
    QByteArray m_privateKey;
    QByteArray m_publicKey;
    QByteArray m_passwordValue;
    // Derived from the password; the saved text is sealed with it, so saving
    // needs no password.
    AccountSeal m_seal;
    QStringList m_following;
    MtkConfig m_privacy;
    QList<QPair<QString, QStringList>> m_groups;
};

#endif

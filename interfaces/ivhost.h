/*
 * Declares what a host offers to plug-ins and other code: its account, sending records to users
 * and to the main server, opening and closing links known by id, queuing buffered and exchange
 * commands, updating the shown view and progress, and reading privacy settings. Each operation is
 * pure virtual, so an implementing class must supply all of them before it can be instantiated.
 */
#ifndef IVHOST_H
#define IVHOST_H

#include "mtkconfig.h"
#include "vdatastructure.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

// Only declared here, so code that just passes these pointers need not include their headers.
class IVSignalDispatcher;
class OmbrixAccount;
class QObject;
class TcpConnection;

// What plug-ins (and parts of the program) may ask of the host. Plug-ins call
// by position: the order of the operations must never change.
class IVHost
{
public:
    // Virtual, so deleting a host through an IVHost pointer runs the implementing class's
    // destructor.
    virtual ~IVHost() {}

    virtual QSharedPointer<OmbrixAccount> getAccount() = 0;
    virtual void sendCommand(MtkConfig record, QString receiver, bool kind, QString connectionId) = 0;
    virtual void pushMainServerCommand(MtkConfig record) = 0;
    virtual QString createConnection(QString user, bool kind) = 0;
    virtual void createConnectionAsync(QString user, QString placeholder, bool kind) = 0;
    virtual void closeConnection(QString connectionId) = 0;
    virtual bool isConnectionActive(QString connectionId) = 0;
    virtual bool hasActiveConnection(QString user, bool kind) = 0;
    virtual IVSignalDispatcher* getSignalDispatcher() = 0;
    virtual void setActivityHandler(QString name, QByteArray value) = 0;
    virtual void setUserActivity(QString user, QString activity, bool on) = 0;
    virtual void saveAccountAsync() = 0;
    virtual MtkConfig takeInputCommand(QString id) = 0;
    // The caller gets shared ownership: a copy it holds keeps that connection object alive even
    // after the host stops using it.
    virtual QSharedPointer<TcpConnection> getMainServerConnection() = 0;
    virtual QString getPluginStoragePath(QString plugin) = 0;
    virtual QList<QVariant> getEmptyList() = 0;
    virtual bool addExchangeCommand(MtkConfig record, QString receiver) = 0;
    virtual void addBufferedCommand(QString receiver, MtkConfig record) = 0;
    virtual void addMainServerBufferedCommand(MtkConfig record, bool flag) = 0;
    virtual void addBufferedServerCommand(QString recipient, MtkConfig record) = 0;
    virtual void displayActivityNotification(QString text) = 0;
    virtual bool isKnownUser(QString user) = 0;
    virtual bool addContactRequest(QString user, QString message, int type) = 0;
    virtual QObject* getPageRootObject() = 0;
    virtual void switchUserView(QString user, QMap<QString, QVariant> arguments, bool flag) = 0;
    virtual QSharedPointer<VDataStructure> getDataStructure() = 0;
    virtual void setUserUploadProgress(QString user, int percent) = 0;
    virtual void setUserDownloadProgress(QString user, int percent) = 0;
    virtual void setActivityButtonText() = 0;
    virtual void syncPrivacySettings(QStringList users) = 0;
    virtual bool getPrivacySetting(QString user, QString key) = 0;
    virtual int getConnectionIdleTime(QString connectionId) = 0;
    virtual void setDirtyDocumentsCount(QString plugin, int count) = 0;
};

#endif

// The hub's side of IVHost: every operation forwards to the member that does
// the work and keeps no state of its own.

#include "mainclass.h"

#include "cdeclarativeview.h"
#include "connectionsthread.h"
#include "psettings.h"
#include "tcpconnection.h"
#include "vcommonoperations.h"

#include <QtConcurrent>

// Returns the locked copy from account(), so the caller keeps the account even if a log-out
// replaces it meanwhile.
QSharedPointer<OmbrixAccount> MainClass::getAccount()
{
    return account();
}

void MainClass::sendCommand(MtkConfig record, QString receiver, bool kind, QString connectionId)
{
    // The record is this call's own copy, so marking it binary before the tower queues it leaves
    // the caller's record untouched.
    record.SetValue(QStringLiteral("binary"), true);
    m_commandTower.putOutputCommand(record, receiver, kind, connectionId);
}

void MainClass::pushMainServerCommand(MtkConfig record)
{
    // A locked copy keeps the link alive for this call even if another thread replaces it; with no
    // link, or one not connected, the record is dropped without a word.
    const QSharedPointer<TcpConnection> connection = mainConnection();
    if (connection && connection->isConnected())
        connection->pushCommand(record);
}

QString MainClass::createConnection(QString user, bool kind)
{
    return m_connectionsThread->getOrCreateConnection(user, kind, true);
}

void MainClass::createConnectionAsync(QString user, QString placeholder, bool kind)
{
    // The pool takes the placeholder before the user, the reverse of this method's order.
    m_connectionsThread->createConnectionAsync(placeholder, user, kind, true);
}

void MainClass::closeConnection(QString connectionId)
{
    m_connectionsThread->closeConnection(connectionId);
}

bool MainClass::isConnectionActive(QString connectionId)
{
    return m_connectionsThread->isConnectionActive(connectionId);
}

bool MainClass::hasActiveConnection(QString user, bool kind)
{
    return m_connectionsThread->hasActiveConnection(user, kind);
}

IVSignalDispatcher* MainClass::getSignalDispatcher()
{
    return &m_dispatcher;
}

void MainClass::setActivityHandler(QString name, QByteArray value)
{
    // The setting key is the name under "activityhandlers/", so a name of "chat" is stored as
    // "activityhandlers/chat".
    account()->setSetting(QStringLiteral("activityhandlers/") + name, value, true);
}

void MainClass::setUserActivity(QString user, QString activity, bool on)
{
    m_dataModels.setUserActivity(user, activity, on);
}

void MainClass::saveAccountAsync()
{
    // Runs on the global thread pool and returns at once; the future is dropped, so nobody waits
    // for the save or learns its outcome.
    QtConcurrent::run([] { VCommonOperations::saveAccount(true); });
}

MtkConfig MainClass::takeInputCommand(QString id)
{
    return m_commandTower.takeInputCommand(id);
}

QSharedPointer<TcpConnection> MainClass::getMainServerConnection()
{
    return mainConnection();
}

// For user "User1" and plugin "notes" the path handed to GetStoragePath is
// "/pluginsstorage/user1/notes".
QString MainClass::getPluginStoragePath(QString plugin)
{
    // The user's folder in lower case, as everywhere else.
    return PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/") + account()->getUserName().toLower()
                                     + QLatin1Char('/') + plugin);
}

QList<QVariant> MainClass::getEmptyList()
{
    return QList<QVariant>();
}

bool MainClass::addExchangeCommand(MtkConfig record, QString receiver)
{
    m_exchangeQueue.enqueue(record, receiver);
    // Reports true whatever becomes of the record in the queue.
    return true;
}

void MainClass::addBufferedCommand(QString receiver, MtkConfig record)
{
    m_bufferedCommands.add(receiver, record);
}

// The flag is not used; every record goes to the main-server buffer the same way.
void MainClass::addMainServerBufferedCommand(MtkConfig record, bool)
{
    m_bufferedServerCommands.addMainServerCommand(record);
}

void MainClass::addBufferedServerCommand(QString recipient, MtkConfig record)
{
    m_bufferedServerCommands.add(recipient, record);
}

void MainClass::displayActivityNotification(QString text)
{
    m_dispatcher.displayActivityNotification(text);
}

bool MainClass::isKnownUser(QString user)
{
    // A record from a link nobody proved carries an empty sender; logged out,
    // the own name is empty too, and the two must not match.
    if (user.isEmpty())
        return false;
    const QSharedPointer<OmbrixAccount> own = account();
    // The own name must match exactly, while "webuser" matches in any case, so "WebUser" counts as
    // known.
    if (user == own->getUserName() || user.toLower() == QLatin1String("webuser"))
        return true;
    // Otherwise known only when the contacts tree holds a node whose "section" value is this user.
    return !own->getContacts()->GetStructureByValue(QStringLiteral("section"), user, false).isNull();
}

bool MainClass::addContactRequest(QString user, QString message, int type)
{
    return m_dataModels.addContactRequest(user, message, type);
}

QObject* MainClass::getPageRootObject()
{
    // QPointer turns null once the root object is destroyed, so a caller gets null rather than a
    // dangling pointer; the lock pairs with setPageRootObject.
    QMutexLocker locker(&m_pointerMutex);
    return m_pageRootObject.data();
}

void MainClass::setPageRootObject(QObject* root)
{
    QMutexLocker locker(&m_pointerMutex);
    m_pageRootObject = root;
}

void MainClass::setInfoPanel(CDeclarativeView* panel)
{
    // Held as a QPointer under the same lock, so infoPanel() answers null once the panel is
    // deleted or before it is handed over.
    QMutexLocker locker(&m_pointerMutex);
    m_infoPanel = panel;
}

CDeclarativeView* MainClass::infoPanel() const
{
    QMutexLocker locker(&m_pointerMutex);
    return m_infoPanel.data();
}

void MainClass::switchUserView(QString user, QMap<QString, QVariant> arguments, bool flag)
{
    m_dispatcher.switchUserView(user, arguments, flag);
}

QSharedPointer<VDataStructure> MainClass::getDataStructure()
{
    return dataStructure();
}

void MainClass::setUserUploadProgress(QString user, int percent)
{
    m_dispatcher.userUploadProgress(user, percent);
}

void MainClass::setUserDownloadProgress(QString user, int percent)
{
    m_dispatcher.userDownloadProgress(user, percent);
}

void MainClass::setActivityButtonText()
{
    m_dispatcher.setActivityButtonText();
}

void MainClass::syncPrivacySettings(QStringList users)
{
    m_dataModels.syncPrivacySettings(users);
}

bool MainClass::getPrivacySetting(QString user, QString key)
{
    return m_dataModels.getPrivacySetting(user, key);
}

int MainClass::getConnectionIdleTime(QString connectionId)
{
    // The pool answers for the given connection id; the hub adds nothing.
    return m_connectionsThread->getConnectionIdleTime(connectionId);
}

void MainClass::setDirtyDocumentsCount(QString plugin, int count)
{
    m_dataModels.setDirtyDocumentsCount(plugin, count);
}

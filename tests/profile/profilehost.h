#ifndef PROFILEHOST_H
#define PROFILEHOST_H

#include "ivhost.h"
#include "ombrixaccount.h"
#include "psettings.h"

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QSharedPointer>
#include <QString>

// The host side as the profile plug-in sees it: the account it hands out
// (a test may swap it between two calls) and the saves asked of it; every
// other operation does nothing.
class ProfileHost : public IVHost
{
public:
    QSharedPointer<OmbrixAccount> account{new OmbrixAccount};
    int saves = 0;

    QSharedPointer<OmbrixAccount> getAccount() override { return account; }
    void saveAccountAsync() override { ++saves; }

    void sendCommand(MtkConfig, QString, bool, QString) override {}
    void pushMainServerCommand(MtkConfig) override {}
    QString createConnection(QString, bool) override { return QString(); }
    void createConnectionAsync(QString, QString, bool) override {}
    void closeConnection(QString) override {}
    bool isConnectionActive(QString) override { return false; }
    bool hasActiveConnection(QString, bool) override { return false; }
    IVSignalDispatcher* getSignalDispatcher() override { return nullptr; }
    void setActivityHandler(QString, QByteArray) override {}
    void setUserActivity(QString, QString, bool) override {}
    MtkConfig takeInputCommand(QString) override { return MtkConfig(); }
    QSharedPointer<TcpConnection> getMainServerConnection() override { return {}; }
    QString getPluginStoragePath(QString) override { return QString(); }
    QList<QVariant> getEmptyList() override { return {}; }
    bool addExchangeCommand(MtkConfig, QString) override { return false; }
    void addBufferedCommand(QString, MtkConfig) override {}
    void addMainServerBufferedCommand(MtkConfig, bool) override {}
    void addBufferedServerCommand(QString, MtkConfig) override {}
    void displayActivityNotification(QString) override {}
    bool isKnownUser(QString) override { return false; }
    bool addContactRequest(QString, QString, int) override { return false; }
    QObject* getPageRootObject() override { return nullptr; }
    void switchUserView(QString, QMap<QString, QVariant>, bool) override {}
    QSharedPointer<VDataStructure> getDataStructure() override { return {}; }
    void setUserUploadProgress(QString, int) override {}
    void setUserDownloadProgress(QString, int) override {}
    void setActivityButtonText() override {}
    void syncPrivacySettings(QStringList) override {}
    bool getPrivacySetting(QString, QString) override { return false; }
    int getConnectionIdleTime(QString) override { return 0; }
    void setDirtyDocumentsCount(QString, int) override {}
};

namespace ProfilePlugin {

// Where the program looks for plug-ins, under this process's data folder.
inline QString pluginsFolder()
{
    return PSettings::GetStoragePath(QStringLiteral("/plugins"));
}

// Puts the built plug-in where the program looks for plug-ins; true when it
// is there.
inline bool install()
{
    const QString target = pluginsFolder() + QStringLiteral("/libpelidor.so");
    return QFile::exists(target) || QFile::copy(QStringLiteral(PELIDOR_FILE), target);
}

} // namespace ProfilePlugin

#endif

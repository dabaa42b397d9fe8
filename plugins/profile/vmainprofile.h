#ifndef VMAINPROFILE_H
#define VMAINPROFILE_H

#include "findusersmodel.h"
#include "groupdatamodel.h"
#include "groupoperations.h"
#include "groupusersdatamodel.h"

#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

class IVHost;
class OmbrixAccount;

// The plug-in's one process-wide object: the host interface and the four
// objects the plug-in publishes to QML. Every class of the plug-in reaches
// the host and its siblings through instance().
class VMainProfile : public QObject
{
    Q_OBJECT

public:
    // Made on first use by whichever thread comes first; deleted at process
    // exit, after which it answers null.
    static VMainProfile* instance();

    IVHost* host() const { return m_host; }
    void setHost(IVHost* host) { m_host = host; }
    // The host's account as it is now; null before the host is set.
    QSharedPointer<OmbrixAccount> account() const;

    GroupOperations* groupOperations() { return &m_groupOperations; }
    GroupDataModel* groupModel() { return &m_groupModel; }
    groupUsersDataModel* groupUsersModel() { return &m_groupUsersModel; }
    FindUsersModel* findUsersModel() { return &m_findUsersModel; }

    // Host events are of no interest to the plug-in.
    void signalReceived(QString name, QMap<QString, QVariant> parameters);

private:
    VMainProfile() = default;
    ~VMainProfile() override = default;
    static void destroy();

    IVHost* m_host = nullptr;
    GroupOperations m_groupOperations;
    GroupDataModel m_groupModel;
    groupUsersDataModel m_groupUsersModel;
    FindUsersModel m_findUsersModel;
};

#endif

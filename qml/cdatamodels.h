#ifndef CDATAMODELS_H
#define CDATAMODELS_H

#include "cfollowers.h"
#include "cmainpluginslist.h"
#include "cmodelenvironment.h"
#include "cpluginslist.h"
#include "cuserrequestdetailsdatamodel.h"
#include "cuserrequestsdatamodel.h"
#include "cuserslist.h"
#include "cyoufollow.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

// Owns every list model published to QML, built in the order below on the
// GUI thread and destroyed in the reverse order. It also carries the host
// interface's operations that end in the models, so the hub forwards each
// with one call; all of them may be called from any thread.
class CDataModels : public QObject
{
    Q_OBJECT

public:
    explicit CDataModels(const CModelEnvironment& environment);

    CUsersList* usersList() { return &m_usersList; }
    CFollowers* followers() { return &m_followers; }
    CPluginsList* pluginsList() { return &m_pluginsList; }
    CUserRequestsDataModel* userRequests() { return &m_userRequests; }
    CUserRequestDetailsDataModel* userRequestDetails() { return &m_userRequestDetails; }
    CYouFollow* youFollow() { return &m_youFollow; }
    CMainPluginsList* mainPluginsList() { return &m_mainPluginsList; }

    // The QML context property names with their models, in member order.
    QList<QPair<QString, QObject*>> contextProperties();

    // Switches one of a contact's activities and tells the contact list and
    // the activity button; false (and nothing raised) for a user who is not
    // a contact.
    bool setUserActivity(const QString& user, const QString& activity, bool on);
    // Stores the request through the request model; false when the store failed.
    bool addContactRequest(const QString& user, const QString& message, int type);
    void setDirtyDocumentsCount(const QString& plugin, int count);
    void syncPrivacySettings(const QStringList& users);
    bool getPrivacySetting(const QString& user, const QString& key);

private:
    CModelEnvironment m_environment;
    CUsersList m_usersList;
    CFollowers m_followers;
    CPluginsList m_pluginsList;
    CUserRequestsDataModel m_userRequests;
    CUserRequestDetailsDataModel m_userRequestDetails;
    CYouFollow m_youFollow;
    CMainPluginsList m_mainPluginsList;
};

#endif

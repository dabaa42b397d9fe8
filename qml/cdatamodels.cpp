/*
 * Builds the QML list models from one environment and links them: the plug-in list and the request
 * details both use the main plug-in list, and the requests model uses its details. The host's
 * forwarded calls land here. Each is passed on to a model, the contact data, the dispatcher or the
 * privacy store.
 */
#include "cdatamodels.h"

#include "ombrixaccount.h"
#include "vdatastructure.h"
#include "vsignalsdispatcher.h"

CDataModels::CDataModels(const CModelEnvironment& environment)
    : m_environment(environment)
    , m_usersList(environment)
    , m_followers(environment)
    , m_pluginsList()
    , m_userRequests()
    , m_userRequestDetails()
    , m_youFollow(environment)
    , m_mainPluginsList(environment)
{
    // The links are set in the body, after every member exists, because m_mainPluginsList is built
    // last.
    m_pluginsList.setMainPluginsList(&m_mainPluginsList);
    m_userRequests.setDetails(&m_userRequestDetails);
    m_userRequestDetails.setMainPluginsList(&m_mainPluginsList);
}

QList<QPair<QString, QObject*>> CDataModels::contextProperties()
{
    // The pages look these names up as spelled here, "Reqests" included, so a renamed entry needs
    // the same change in QML.
    return {{QStringLiteral("contactsModel"), &m_usersList},
            {QStringLiteral("friendsModel"), &m_followers},
            {QStringLiteral("pluginsModel"), &m_pluginsList},
            {QStringLiteral("contactReqestsModel"), &m_userRequests},
            {QStringLiteral("contactReqestsDetailsModel"), &m_userRequestDetails},
            {QStringLiteral("peopleYouFollowModel"), &m_youFollow},
            {QStringLiteral("mainPluginsModel"), &m_mainPluginsList}};
}

bool CDataModels::setUserActivity(const QString& user, const QString& activity, bool on)
{
    const QSharedPointer<OmbrixAccount> account = m_environment.account();
    // Having no account or no contact data fails the same way as an unknown user.
    const VDataStructurePtr contacts = account ? account->getContacts() : VDataStructurePtr();
    // Only a user who has a section in the contact data counts as a contact.
    if (!contacts || !contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr()))
        return false;
    // For example user "bob", activity "chat" and on store "1" under "bob/activities/chat".
    contacts->setSetting(user + QStringLiteral("/activities/") + activity,
                         on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"), true);
    // At once on the GUI thread; from elsewhere the row changes there later.
    m_usersList.slotContactChanged(user);
    // Without a dispatcher the button is left as it is; the setting is stored all the same.
    if (VSignalsDispatcher* dispatcher = m_environment.dispatcher()) {
        if (on)
            dispatcher->setActivityButtonText();
        else
            dispatcher->clearActivityButtonText();
    }
    return true;
}

bool CDataModels::addContactRequest(const QString& user, const QString& message, int type)
{
    return m_userRequests.addRequest(user, message, type);
}

void CDataModels::setDirtyDocumentsCount(const QString& plugin, int count)
{
    m_mainPluginsList.updateDirtyDocuments(plugin, count);
}

void CDataModels::syncPrivacySettings(const QStringList& users)
{
    // The privacy store belongs to the environment, not to any model.
    m_environment.privacy().sync(users);
}

bool CDataModels::getPrivacySetting(const QString& user, const QString& key)
{
    return m_environment.privacy().get(user, key);
}

/*
 * Builds the callback bundles through which the resource provider, the data models, the users'
 * operations and each QML view read the hub. The callbacks capture this and reach the hub's
 * members only when called, so bundles built while the hub is still being constructed touch
 * nothing not yet made; the plain pointers stored are addresses only.
 */
#include "mainclass.h"

#include "vcommonoperations.h"
#include "vservercommands.h"

// The QML layer reaches the hub only through what is handed over here. The
// sources ask the hub's members when they are used, never while the hub is
// still being built.

CQmlResourcesProvider::Environment MainClass::resourcesEnvironment()
{
    CQmlResourcesProvider::Environment environment;
    environment.account = [this] { return account(); };
    environment.plugins = [this] { return m_pluginManager.pluginObjects(); };
    environment.pluginPages = [this]() -> const CPluginsList* { return m_dataModels.pluginsList(); };
    return environment;
}

CModelEnvironment MainClass::modelEnvironment()
{
    // Followers and privacy come from static sources that need no hub.
    return CModelEnvironment([this] { return account(); }, [this] { return &m_dispatcher; },
                             [](const QString& user) { return VServerCommands::getFollowers(user); },
                             DatabaseOperations::serverPrivacyFetcher());
}

CUsersOperations::Environment MainClass::usersOperationsEnvironment()
{
    CUsersOperations::Environment environment;
    environment.account = [this] { return account(); };
    environment.dispatcher = [this] { return &m_dispatcher; };
    environment.models = &m_dataModels;
    environment.saveAccount = [] { VCommonOperations::saveAccount(true); };
    environment.announceOwnVCard = [] { VCommonOperations::announceOwnVCard(); };
    // Records for a user go to the buffered server sender rather than straight to a link.
    environment.queueForUser = [this](const QString& user, const MtkConfig& record) {
        m_bufferedServerCommands.add(user, record);
    };
    environment.pageRoot = [this] { return getPageRootObject(); };
    environment.infoPanel = [this] { return infoPanel(); };
    return environment;
}

CViewEnvironment MainClass::viewEnvironment()
{
    CViewEnvironment environment;
    environment.resources = &m_resourcesProvider;
    // Rebuilt on every call: the models' own properties plus "usersOperations".
    environment.contextProperties = [this] {
        QList<QPair<QString, QObject*>> properties = m_dataModels.contextProperties();
        properties.append({QStringLiteral("usersOperations"), m_qmlObjects.usersOperations()});
        return properties;
    };
    environment.plugins = [this] { return m_pluginManager.pluginObjects(); };
    return environment;
}

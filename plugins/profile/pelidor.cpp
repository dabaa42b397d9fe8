/*
 * Answers the host's plug-in interface. Most calls return empty values or do nothing. Host set-up,
 * start-up, host signals and the QML extensions go to VMainProfile's single object, and each of
 * these calls checks first that the object still exists. The two pages are described as QML
 * records whose files sit under the find-users resource tree.
 */
#include "pelidor.h"

#include "vmainprofile.h"

pelidor::pelidor(QObject* parent)
    : QObject(nullptr)
{
    Q_UNUSED(parent)
}

pelidor::~pelidor() = default;

QImage pelidor::getPluginIcon()
{
    // No plug-in icon; the host receives a null image.
    return QImage();
}

QString pelidor::getPluginName()
{
    // A fixed name that is not translated, unlike the display name.
    return QStringLiteral("pelidor");
}

QString pelidor::getPluginDisplayName()
{
    return tr("Profile");
}

void pelidor::initSettingsWidget()
{
}

QWidget* pelidor::getSettingsWidget()
{
    return nullptr;
}

QMap<QDockWidget*, Qt::DockWidgetArea> pelidor::getDockWindows()
{
    return {};
}

void pelidor::receiveCommand(MtkConfig command)
{
    Q_UNUSED(command)
}

// After the process's exit clean-up the main object is gone; a host that
// still calls from its own clean-up gets the answer of a plug-in with nothing
// to offer.
bool pelidor::setHostInterface(IVHost* host)
{
    VMainProfile* profile = VMainProfile::instance();
    if (!profile)
        return false;
    // Every later account() call of the plug-in's classes reads through this host.
    profile->setHost(host);
    return true;
}

void pelidor::initPlugin()
{
    // Fills the group list at start; after exit clean-up there is nothing to fill.
    if (VMainProfile* profile = VMainProfile::instance())
        profile->groupModel()->reload();
}

void pelidor::closePlugin()
{
}

QList<VPluginUIPlug> pelidor::getUserOperationsWidgets()
{
    return {};
}

namespace {

// Joined to each page's file name as it is, so a file name must not begin with a slash.
const char FindUsersTree[] = "qrc:/pelidor/findusers/Resources/";

// A page drawn by one of the plug-in's QML files; the frame above it bears
// the page's title.
VPluginUIPlug qmlPage(IVPlugin* plugin, const QString& name, const QString& title, const QString& description,
                      const QString& icon, const QString& page, const QString& infoPanel)
{
    VPluginUIPlug record;
    record.name = name;
    record.title = title;
    record.description = description;
    // Loaded from the resource path; a path that does not load gives a null image.
    record.icon = QImage(icon);
    record.frameTitle = title;
    record.isDefault = false;
    record.isQml = true;
    // For example "FindUsers.qml" becomes "qrc:/pelidor/findusers/Resources/FindUsers.qml".
    record.qmlSource = QLatin1String(FindUsersTree) + page;
    record.plugin = plugin;
    // The info panel is built from the same prefix as the page.
    record.infoPanelQmlSource = QLatin1String(FindUsersTree) + infoPanel;
    return record;
}

} // namespace

QList<VPluginUIPlug> pelidor::getOperationsWidgets()
{
    VPluginUIPlug findUsers = qmlPage(this, QStringLiteral("findusers"), tr("Find Users"),
                                      tr("Find and add users to contacts"),
                                      QStringLiteral(":/pelidor/findusers/Resources/findusers.png"),
                                      QStringLiteral("FindUsers.qml"), QStringLiteral("toolbarFindUsers.qml"));
    // The group and position are set only after the shared fields; qmlPage leaves them unset.
    findUsers.group = QStringLiteral("GENERAL");
    findUsers.positionOnInterface = 4;
    // The left pane belongs to another plug-in's page tree.
    findUsers.leftPaneQmlSource = QStringLiteral("qrc:/streams/qml/Resources/FindUsers.qml");
    // Listed among the plug-ins but kept out of the main pane; Followers does the reverse.
    findUsers.showInPluginsList = true;
    findUsers.showInMainPane = false;

    // Its QML files come from the find-users tree as well; only its icon comes from the group
    // tree.
    VPluginUIPlug followers = qmlPage(this, QStringLiteral("followers"), tr("Followers"), tr("See your followers"),
                                      QStringLiteral(":/pelidor/group/Resources/groupicon.png"),
                                      QStringLiteral("YourFollowers.qml"), QStringLiteral("toolbarYourFollowers.qml"));
    followers.group = QStringLiteral("COMMUNITY");
    followers.positionOnInterface = 33;
    followers.showInPluginsList = false;
    followers.showInMainPane = true;

    // Find Users first, then Followers.
    return {findUsers, followers};
}

QString pelidor::getOperationFrameName()
{
    return tr("Profile");
}

void pelidor::setUser(QString user)
{
    Q_UNUSED(user)
}

void pelidor::commandReceived(QString id, QString command)
{
    Q_UNUSED(id)
    Q_UNUSED(command)
}

void pelidor::signalReceived(QString event, QMap<QString, QVariant> parameters)
{
    // VMainProfile drops every event, so forwarding changes nothing for now.
    if (VMainProfile* profile = VMainProfile::instance())
        profile->signalReceived(event, parameters);
}

int pelidor::getPluginVersion()
{
    return 1000;
}

QList<QAction*> pelidor::getContactsContextMenu()
{
    return {};
}

QList<QAction*> pelidor::getPluginMenu()
{
    return {};
}

QImage pelidor::getWindowIcon(QWidget* widget)
{
    Q_UNUSED(widget)
    return QImage();
}

QList<QAction*> pelidor::getQuickMenuActions()
{
    return {};
}

QList<QWidget*> pelidor::getStatusBarWidget()
{
    return {};
}

QMap<QString, QObject*> pelidor::getQmlExtensions()
{
    VMainProfile* profile = VMainProfile::instance();
    if (!profile)
        return {};
    // The QML pages reach these objects under these names. The objects stay owned by VMainProfile,
    // and after exit clean-up the map is empty.
    return {{QStringLiteral("groupOperations"), profile->groupOperations()},
            {QStringLiteral("groupModel"), profile->groupModel()},
            {QStringLiteral("groupUsersModel"), profile->groupUsersModel()},
            {QStringLiteral("findUsersModel"), profile->findUsersModel()}};
}

bool pelidor::checkQmlResourcePrefix(QString prefix)
{
    // Claims no prefix of its own; getQmlResource returns empty data for any request.
    Q_UNUSED(prefix)
    return false;
}

QByteArray pelidor::getQmlResource(QString prefix, QString name)
{
    Q_UNUSED(prefix)
    Q_UNUSED(name)
    return QByteArray();
}

int pelidor::getDirtyDocumentsCount(QString page)
{
    // The plug-in never reports unsaved documents, whatever the page.
    Q_UNUSED(page)
    return 0;
}

void pelidor::refreshSettingsOnRecconect()
{
}

/*
 * Builds the main window's body: an advertisement strip on top, a splitter holding a QML tool bar
 * and a view host, and a header with the own avatar, status and activity button. Dispatcher
 * signals drive it, and every view change (a user, the dashboard, a page, a widget) is handed as a
 * function to m_viewHost->switches().request, ending in showView. changeUserView and
 * returnPluginsToOwnView point the plug-ins at either a contact or the own user.
 * refreshMainProfile redraws the header only while m_currentUser is empty or the own user.
 */
#include "maincontainer.h"

#include "advertisementpage.h"
#include "cdatamodels.h"
#include "cdeclarativeview.h"
#include "commonresources.h"
#include "cpluginslist.h"
#include "cqmlresourcesprovider.h"
#include "cuserslist.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "ombrixaccount.h"
#include "ui_maincontainer.h"
#include "uicontainerview.h"
#include "vcommonoperations.h"
#include "vdatastructure.h"
#include "vpluginuiplug.h"
#include "vsignalsdispatcher.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QMenu>
#include <QSplitter>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

// The info panel is set by changeUserView; the left tool bar is loaded by loadToolbar.
const char MainContainer::InfoPanelSource[] = "qrc:/streams/qml/Resources/toolbarUser.qml";
const char MainContainer::ToolbarSource[] = "qrc:/ccqml/Resources/MainToolbar.qml";

namespace {

// Used as both minimum and maximum height, so the strip never grows.
const int AdvertisementHeight = 100;
const int ToolbarWidth = 250;
// The view name that showOwnDashboard opens and slotSetActivityText compares against.
const QString DashboardPage = QStringLiteral("messageboard");

// Restored by slotClearActivityButtonText. ActivityButtonStyle, with its white background,
// replaces it while new activities are counted.
const char NormalButtonStyle[] = "QPushButton{\n"
                                 "border:1px solid #a8a8a8;\n"
                                 "border-radius:13px;\n"
                                 "background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
                                 "                                 stop: 0 #c8c8c8, stop: 1.0 #dcdddd);\n"
                                 "}\n"
                                 "\n"
                                 "QPushButton:hover{\n"
                                 "\n"
                                 "\tbackground: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,\n"
                                 "                                 stop: 0 #d8d8d8, stop: 1.0 #eceded);\n"
                                 "}";
const char ActivityButtonStyle[] =
    "QPushButton{border:1px solid #a8a8a8;border-radius:13px;background: rgb(255, 255, 255);}";

// Do not disturb and any unknown code show the on-line picture.
QString statusPicture(int status)
{
    switch (status) {
    case 0:
        return QStringLiteral(":/Ombrix/Resources/status_offline.png");
    case 2:
        return QStringLiteral(":/Ombrix/Resources/status_away.png");
    default:
        return QStringLiteral(":/Ombrix/Resources/status_online.png");
    }
}

VDataStructurePtr contactNode(const QSharedPointer<OmbrixAccount>& account, const QString& user)
{
    // Null when the user is not among the account's contacts; callers then fall back to the
    // profile page or a server vCard.
    return account->getContacts()->GetStructureByValue(QStringLiteral("section"), user);
}

// The first flagged activity of a contact, cleared; empty when none is
// flagged. The contact list hears of the change.
QString takeFlaggedActivity(const VDataStructurePtr& contact, const QString& user)
{
    // The contact's own child, not a path made of the name: a name holding
    // "/" must not reach into another contact's settings.
    const VDataStructurePtr activities = contact ? contact->getSettingStructure(QStringLiteral("activities"))
                                                 : VDataStructurePtr();
    if (!activities)
        return QString();
    // Children are scanned in order and the first value "1" wins. Later flagged pages stay flagged
    // for later activations.
    for (int i = 0; i < activities->size(); ++i) {
        if (activities->GetValue(i) != "1")
            continue;
        const QString page = activities->GetKey(i);
        // Cleared to "0" before returning, so the next activation of the same contact takes the
        // next flag, or chat.
        activities->sv(page, QStringLiteral("0"));
        MainClass::instance()->dataModels()->usersList()->contactChanged(user);
        return page;
    }
    return QString();
}

} // namespace

MainContainer::MainContainer(QWidget* parent)
    : QWidget(parent)
    , m_currentUser()
    , m_activityCount(0)
    , ui(new Ui::MainContainerClass)
{
    ensureCommonResources();
    ui->setupUi(this);

    // Starts without a parent until the layout takes it. The page is the view's child and goes
    // with it.
    m_adView = new QWebView;
    auto* adPage = new AdvertisementPage(m_adView);
    m_adView->setPage(adPage);
    m_adView->setMinimumHeight(AdvertisementHeight);
    m_adView->setMaximumHeight(AdvertisementHeight);
    // Scroll bars are off, so the fixed-height strip shows none.
    m_adView->page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    m_adView->page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    ui->gridLayout->addWidget(m_adView);

    m_splitter = new QSplitter;
    m_toolbarView = new CDeclarativeView(MainClass::instance()->viewEnvironment(), this);
    m_toolbarView->setAutoFillBackground(false);
    // With auto-fill off and a transparent clear colour, the window's background shows behind the
    // QML tool bar.
    m_toolbarView->setClearColor(Qt::transparent);
    m_toolbarView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_toolbarView->setMinimumWidth(ToolbarWidth);
    m_toolbarView->setMaximumWidth(ToolbarWidth);
    m_splitter->addWidget(m_toolbarView);
    m_viewHost = new uiContainerView;
    m_splitter->addWidget(m_viewHost);
    ui->gridLayout_2->addWidget(m_splitter);
    // The values act as proportions. The tool bar is held at 250 pixels, so the view host takes
    // the rest.
    m_splitter->setSizes(QList<int>{200, 6000});

    connect(adPage, &AdvertisementPage::addressChosen, this, &MainContainer::slotLinkClicked);
    // An address that cannot be shown leaves the strip hidden, not blank.
    connect(adPage, &AdvertisementPage::shown, this, &MainContainer::slotAdLoadFinished);
    // showAd and hideAd reach the view only through these signals.
    connect(this, &MainContainer::signalShowAd, this, &MainContainer::slotshowAd);
    connect(this, &MainContainer::signalHideAd, this, &MainContainer::slothideAd);

    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    connect(dispatcher, &VSignalsDispatcher::signalUserStatusChanged, this, &MainContainer::slotUpdateUserStatus);
    connect(dispatcher, &VSignalsDispatcher::signalUserActivated, this, &MainContainer::slotChangeUserView);
    connect(dispatcher, &VSignalsDispatcher::signalShowDashboard, this, &MainContainer::showDashboard);
    connect(dispatcher, &VSignalsDispatcher::signalswitchUserView, this, &MainContainer::switchUserView);
    connect(dispatcher, &VSignalsDispatcher::signalsetActivityButtonText, this, &MainContainer::slotSetActivityText);
    connect(dispatcher, &VSignalsDispatcher::signalClearActivityButtonText, this,
            &MainContainer::slotClearActivityButtonText);
    connect(dispatcher, &VSignalsDispatcher::signalShowWidget, this, &MainContainer::slotShowWidget);
    connect(dispatcher, &VSignalsDispatcher::signalLoadWidget, this, &MainContainer::slotLoadWidget);
    connect(dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount, this,
            &MainContainer::slotSetTotalDirtyDocumentsCount);
    connect(ui->pushButton, &QPushButton::clicked, this, &MainContainer::slotShowDasboardClicked);
    connect(ui->statusButton, &QToolButton::clicked, this, &MainContainer::showStatusMenu);
    connect(ui->actionOnline, &QAction::triggered, this, &MainContainer::setStatusOnline);
    connect(ui->actionAway, &QAction::triggered, this, &MainContainer::setStatusAway);
    connect(ui->actionOffline, &QAction::triggered, this, &MainContainer::setStatusOffline);

    // Hidden until slotshowAd gets a web address.
    m_adView->hide();
    // Done here, before loadToolbar loads the QML source.
    m_toolbarView->setContextProperties();
    // Idle arrows until a transfer reports.
    setDownloadProgress(QString(), 0);
    setUploadProgress(QString(), 0);
}

MainContainer::~MainContainer()
{
    delete ui;
}

void MainContainer::showAd(QString url)
{
    emit signalShowAd(url);
}

void MainContainer::hideAd()
{
    emit signalHideAd();
}

void MainContainer::loadToolbar()
{
    // The header is refreshed after the tool bar source is loaded.
    m_toolbarView->loadSource(QUrl(QLatin1String(ToolbarSource)));
    refreshMainProfile();
}

void MainContainer::slotLinkClicked(QUrl url)
{
    // Nothing but a browser may be started for the service's pages.
    if (AdvertisementPage::isWebAddress(url))
        QDesktopServices::openUrl(url);
}

void MainContainer::slotshowAd(QString url)
{
    const QUrl address(url);
    // Anything but an http or https address with a host, such as an empty string or a file
    // address, hides the strip instead of loading.
    if (!AdvertisementPage::isWebAddress(address)) {
        slothideAd();
        return;
    }
    m_adView->load(address);
    // Shown before the load ends. slotAdLoadFinished hides it again when the answer is not 2xx.
    m_adView->show();
}

void MainContainer::slothideAd()
{
    m_adView->hide();
}

void MainContainer::slotAdLoadFinished(bool worthShowing)
{
    // A good load leaves the visibility as slotshowAd set it.
    if (!worthShowing)
        m_adView->hide();
}

QString MainContainer::ownUserName() const
{
    return MainClass::instance()->account()->getUserName();
}

void MainContainer::refreshMainProfile()
{
    const QString own = ownUserName();
    // The header belongs to the own user: another user's view keeps it as it is.
    if (!m_currentUser.isEmpty() && m_currentUser != own)
        return;
    MainClass* hub = MainClass::instance();
    // The key is the own name plus "/30/s", for example "alice/30/s". Empty bytes decode to a null
    // image and leave the label blank.
    const QByteArray avatar = hub->resourcesProvider()->getAvatar(own + QStringLiteral("/30/s"));
    ui->label->setPixmap(QPixmap::fromImage(QImage::fromData(avatar)));

    bool ok = false;
    // A missing or non-numeric userStatus setting falls back to 0, the off-line picture.
    int status = QString::fromLatin1(hub->account()->getSetting(QStringLiteral("settings/common/userStatus")))
                     .toInt(&ok, 10);
    if (!ok)
        status = 0;
    ui->label_3->setText(own);
    ui->statusButton->setIcon(QIcon(statusPicture(status)));
}

void MainContainer::slotUpdateUserStatus(int /*status*/)
{
    // The status argument is not used; the header rereads the stored setting.
    refreshMainProfile();
}

void MainContainer::slotChangeUserView(QString user)
{
    m_viewHost->switches().request([this, user] {
        // The own name goes straight to the dashboard, with no contact lookup.
        if (user == ownUserName()) {
            showOwnDashboard();
            return;
        }
        const VDataStructurePtr contact = contactNode(MainClass::instance()->account(), user);
        // For contact "bob" with activities streams "0" and files "1", "files" opens and is
        // cleared. With no flag, a contact opens chat and an unknown user opens userprofile.
        QString page = takeFlaggedActivity(contact, user);
        if (page.isEmpty())
            page = contact ? QStringLiteral("chat") : QStringLiteral("userprofile");
        // Runs before showView, so the plug-ins and info panel already serve this user when the
        // page appears.
        changeUserView(user);
        m_viewHost->showView(page, QMap<QString, QVariant>());
    });
}

void MainContainer::changeUserView(QString user)
{
    MainClass* hub = MainClass::instance();
    // The info panel is reloaded each time a user view opens.
    m_viewHost->setInfoPanel(QUrl(QLatin1String(InfoPanelSource)));
    hub->dataModels()->pluginsList()->loadUserOperationsWidgets();
    // Set before the vCard lookup, so the plug-ins and m_currentUser follow the user even when no
    // vCard comes back.
    m_currentUser = user;
    setPluginsUser(user);

    const VDataStructurePtr contact = contactNode(hub->account(), user);
    // Blocks until the library answers; it bounds the wait.
    const VDataStructurePtr vcard =
        contact ? contact->getSettingStructure(QStringLiteral("vcard")) : MainServerCommands::getUserVCard(user);
    // Without a vCard the info panel gets no user data.
    if (!vcard)
        return;
    vcard->SetValue(QStringLiteral("username"), user, false);
    hub->setDataStructure(vcard);

    const QString gender = vcard->gv(QStringLiteral("gender"));
    const QString country = vcard->gv(QStringLiteral("country"));
    const QString city = vcard->gv(QStringLiteral("city"));
    QString birthDate = vcard->gv(QStringLiteral("birthdate"));
    QString fullName = vcard->gv(QStringLiteral("fullName"));
    if (fullName.isEmpty())
        fullName = user;
    // A user who is not a contact shows status 0.
    const int status = contact ? contact->gv(QStringLiteral("status")).toInt(nullptr, 10) : 0;
    // Text that is not a plain year reads as 0.
    if (!birthDate.isEmpty())
        birthDate = QString::number(QDateTime::currentDateTime().date().year() - birthDate.toInt(nullptr, 10));
    // For user "bob" this gives "avatar:/bob/200/".
    const QString avatar = QStringLiteral("avatar:/") + user + QStringLiteral("/200/");

    QObject* info = m_viewHost->infoPanel()->pageRootObject();
    // Nothing is sent while the panel has no loaded root object.
    if (!info)
        return;
    // A panel without loadUserInfo(9 arguments) only gets a warning.
    QMetaObject::invokeMethod(info, "loadUserInfo", Q_ARG(QVariant, user), Q_ARG(QVariant, fullName),
                              Q_ARG(QVariant, gender), Q_ARG(QVariant, country), Q_ARG(QVariant, city),
                              Q_ARG(QVariant, birthDate), Q_ARG(QVariant, avatar), Q_ARG(QVariant, status),
                              Q_ARG(QVariant, false));
}

void MainContainer::showDashboard()
{
    m_viewHost->switches().request([this] { showOwnDashboard(); });
}

void MainContainer::showOwnDashboard()
{
    // Opening the dashboard resets the activity count and the button.
    slotClearActivityButtonText();
    // The own name becomes current, so refreshMainProfile below passes its check.
    m_currentUser = ownUserName();
    // An empty user is passed to every IVPlugin among the plug-in objects.
    setPluginsUser(QString());
    refreshMainProfile();
    // The own operations widgets, as opposed to the loadUserOperationsWidgets call in
    // changeUserView.
    MainClass::instance()->dataModels()->pluginsList()->loadOperationsWidgets();
    m_viewHost->showView(DashboardPage, QMap<QString, QVariant>());
}

void MainContainer::setUploadProgress(QString /*user*/, int percent)
{
    // false picks the upload arrow here; setDownloadProgress passes true.
    const QImage arrow = MainClass::instance()->resourcesProvider()->getTransferArrow(false, percent);
    ui->uploadarrow->setPixmap(QPixmap::fromImage(arrow));
}

void MainContainer::setDownloadProgress(QString /*user*/, int percent)
{
    const QImage arrow = MainClass::instance()->resourcesProvider()->getTransferArrow(true, percent);
    ui->downloadarrow->setPixmap(QPixmap::fromImage(arrow));
}

void MainContainer::showStatusMenu()
{
    QMenu menu;
    menu.addAction(ui->actionOnline);
    menu.addAction(ui->actionAway);
    menu.addAction(ui->actionOffline);
    // Blocks until the menu closes. The actions belong to the form, so they outlive this local
    // menu.
    menu.exec(ui->statusButton->mapToGlobal(QPoint(20, 0)));
}

void MainContainer::setStatusOnline()
{
    // Codes 1, 2 and 0 are the ones statusPicture above maps to online, away and offline.
    VCommonOperations::setUserStatus(1);
}

void MainContainer::setStatusAway()
{
    VCommonOperations::setUserStatus(2);
}

void MainContainer::setStatusOffline()
{
    VCommonOperations::setUserStatus(0);
}

void MainContainer::switchUserView(QString page, QMap<QString, QVariant> arguments, bool ownView)
{
    m_viewHost->switches().request([this, page, arguments, ownView] {
        if (ownView) {
            // m_currentUser is left as it was here.
            returnPluginsToOwnView();
        } else {
            const QString user = arguments.value(QStringLiteral("user")).toString();
            // Without a "user" argument the current user view stays and only the page changes.
            if (!user.isEmpty())
                changeUserView(user);
        }
        m_viewHost->showView(page, arguments);
    });
}

void MainContainer::slotSetActivityText()
{
    // Activities that arrive while the dashboard shows are not counted.
    if (m_viewHost->currentView() == DashboardPage)
        return;
    // Grows until slotClearActivityButtonText resets it, which showOwnDashboard does.
    ++m_activityCount;
    // Two texts keep English right without a translation; the plural one
    // carries the forms languages with more than two need.
    ui->pushButton->setText(m_activityCount == 1 ? tr("%n new activity", nullptr, m_activityCount)
                                                 : tr("%n new activities", nullptr, m_activityCount));
    ui->pushButton->setStyleSheet(QLatin1String(ActivityButtonStyle));
}

void MainContainer::slotClearActivityButtonText()
{
    m_activityCount = 0;
    ui->pushButton->setText(tr("Show Dashboard"));
    ui->pushButton->setStyleSheet(QLatin1String(NormalButtonStyle));
}

void MainContainer::slotShowWidget(QString page)
{
    m_viewHost->switches().request([this, page] {
        const VPluginUIPlug entry = MainClass::instance()->dataModels()->pluginsList()->getOperationWidget(page);
        // The page counts as known only when the list returns an entry of that name. An unknown
        // name still switches the view but leaves the plug-ins alone.
        const bool known = !page.isEmpty() && entry.name == page;
        // "findusers" keeps the contact as the plug-ins' user.
        if (known && page != QLatin1String("findusers") && m_currentUser != ownUserName())
            returnPluginsToOwnView();
        m_viewHost->showView(page, QMap<QString, QVariant>());
    });
}

void MainContainer::slotLoadWidget(QString mainSource, QString infoSource)
{
    m_viewHost->switches().request([this, mainSource, infoSource] {
        m_viewHost->pageView()->loadSource(QUrl(mainSource));
        // The main page's root object is handed to MainClass before the info panel loads.
        MainClass::instance()->setPageRootObject(m_viewHost->pageView()->pageRootObject());
        m_viewHost->infoPanel()->loadSource(QUrl(infoSource));
    });
}

void MainContainer::slotSetTotalDirtyDocumentsCount(int count)
{
    // Each positive count raises a notification with empty text. Zero only updates the tool bar.
    if (count > 0)
        MainClass::instance()->dispatcher()->displayActivityNotification(QString());
    // Before the left panel is loaded there is nobody to tell.
    if (QObject* toolbar = m_toolbarView->pageRootObject())
        QMetaObject::invokeMethod(toolbar, "setDirtyDocuments", Qt::QueuedConnection, Q_ARG(QVariant, count));
}

void MainContainer::slotShowDasboardClicked()
{
    // The plug-ins hear this before the dashboard switch is requested.
    MainClass::instance()->dispatcher()->broadcastToPlugins(QStringLiteral("showEntireStreamsList"),
                                                            QMap<QString, QVariant>());
    showDashboard();
}

void MainContainer::returnPluginsToOwnView()
{
    setPluginsUser(QString());
    refreshMainProfile();
    MainClass::instance()->dataModels()->pluginsList()->loadOperationsWidgets();
}

void MainContainer::setPluginsUser(const QString& user)
{
    const QList<QObject*> plugins = MainClass::instance()->pluginManager()->pluginObjects();
    for (QObject* object : plugins) {
        // Objects that do not implement IVPlugin are skipped.
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            plugin->setUser(user);
    }
}

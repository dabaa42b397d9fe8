/*
 * Implements the main window, which stacks the login form and, after login, the main container,
 * and follows the session flow's signals to switch between them, enable the menus and plug-in
 * docks and save the window layout per account. Plug-ins are loaded once in the constructor and
 * supply status-bar widgets, menus, docks and settings pages. Quit and the shutdown path share
 * m_shutdown, m_shutdownHeld and m_quitPending: a request made during a login, log-out or running
 * shutdown is held, and resumeHeldSteps replays it when that ends. An update worker runs on the
 * thread pool from login until log-out or quit, and is told to stop through m_stopWorker and
 * signalLogginingOut.
 */
#include "ombrix.h"

#include "buildconfig.h"
#include "cuserrequestsdatamodel.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "maincontainer.h"
#include "mondrelwaits.h"
#include "notifywindow.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "sessionflow.h"
#include "settingsdialog.h"
#include "singleinstance.h"
#include "threadpoolcapacity.h"
#include "ui_ombrix.h"
#include "uiadduserwindow.h"
#include "uiloginwidget.h"
#include "uimainsettings.h"
#include "uimanageplugins.h"
#include "vcommonoperations.h"
#include "vgraphicsoperations.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <QtConcurrent>

namespace {

// The window state lives in the logged-in account's settings; size, position and full-screen go to
// PSettings, which exist without a login.
const char WindowStateKey[] = "settings/common/userStatus/windowsstate";
const char SizeKey[] = "mainwindow/size";
const char PositionKey[] = "mainwindow/position";
const char FullScreenKey[] = "mainwindow/isFullScreen";

// A saved size beyond this is a damaged settings file, not a window.
const int LargestSavedSide = 16384;

// A function-local static, so setAlertHook and every caller share the one hook; by default it
// flashes the window through QApplication::alert.
std::function<void(QWidget*)>& alertHook()
{
    static std::function<void(QWidget*)> hook = [](QWidget* window) { QApplication::alert(window); };
    return hook;
}

// Plug-in objects that are not IVPlugin are skipped, so callers can use the interface without
// checks.
QList<IVPlugin*> loadedPlugins(MainClass* hub)
{
    QList<IVPlugin*> plugins;
    for (QObject* object : hub->pluginManager()->pluginObjects()) {
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            plugins.append(plugin);
    }
    return plugins;
}

} // namespace

void Ombrix::setAlertHook(std::function<void(QWidget*)> hook)
{
    alertHook() = std::move(hook);
}

Ombrix::Ombrix(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
    , m_localServer(nullptr)
    , m_hub(nullptr)
    , ui(new Ui::OmbrixClass)
{
    ui->setupUi(this);
    // Filtering the application sees every object's events; eventFilter looks only at this
    // window's, to track whether it is active or minimized.
    QCoreApplication::instance()->installEventFilter(this);
    // Closing minimizes to the tray, so the last window closing must not end the program;
    // on_actionQuit_triggered ends it with QCoreApplication::exit.
    QApplication::setQuitOnLastWindowClosed(false);

    m_session = new SessionFlow(MainClass::instance(), this);
    m_stack = new QStackedWidget;
    m_loginWidget = new uiLoginWidget(m_session);
    m_stack->addWidget(m_loginWidget);
    m_mainContainer = new MainContainer;
    m_stack->addWidget(m_mainContainer);
    m_stack->setCurrentWidget(m_loginWidget);
    ui->gridLayout->addWidget(m_stack);

    m_settingsDialog = new SettingsDialog(this);

    m_minimizeAction = new QAction(tr("Mi&nimize"), this);
    connect(m_minimizeAction, &QAction::triggered, this, &QWidget::showMinimized);
    m_maximizeAction = new QAction(tr("Ma&ximize"), this);
    connect(m_maximizeAction, &QAction::triggered, this, &Ombrix::ShowMaximizedWindow);
    m_restoreAction = new QAction(tr("&Restore"), this);
    connect(m_restoreAction, &QAction::triggered, this, &Ombrix::ShowNormalWindow);
    m_quitAction = new QAction(tr("&Quit"), this);
    connect(m_quitAction, &QAction::triggered, this, &Ombrix::on_actionQuit_triggered);
    m_trayMenu = new QMenu(this);
    m_trayMenu->addMenu(ui->menuStatus);
    m_trayMenu->addAction(m_minimizeAction);
    m_trayMenu->addAction(m_maximizeAction);
    m_trayMenu->addAction(m_restoreAction);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_quitAction);
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setIcon(QIcon(QPixmap::fromImage(VGraphicsOperations::statusImage(0, 20))));
    m_trayIcon->setToolTip(tr("Dovrecan"));
    m_trayIcon->show();

    m_stopWorker = false;
    m_hub = MainClass::instance();

    // Without the server the window still works; a later start then simply runs too.
    m_localServer = new SingleInstanceServer;
    m_localServer->listen();

    VSignalsDispatcher* dispatcher = m_hub->dispatcher();
    connect(m_localServer, &SingleInstanceServer::signalShowWindow, this, &Ombrix::slotLocalServerConnection);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &Ombrix::iconActivated);
    connect(m_loginWidget, &uiLoginWidget::signalUserLoggedIn, this, &Ombrix::slotUserLoggedIn);
    connect(m_loginWidget, &uiLoginWidget::signalUserLoginFailed, this, &Ombrix::ShowNormalWindow);
    connect(&m_trayAnimationTimer, &QTimer::timeout, this, &Ombrix::slotTrayAnimationTimer);
    connect(dispatcher, &VSignalsDispatcher::signalUserStatusChanged, this, &Ombrix::slotUserStatusChanged);
    connect(dispatcher, &VSignalsDispatcher::signalPersonalDataChanged, m_mainContainer,
            &MainContainer::refreshMainProfile);
    // The dispatcher's log-out reaches the session flow, which unloads the
    // user; the window follows the flow's steps.
    connect(m_session, &SessionFlow::signalLogOutStarted, this, &Ombrix::slotUserLoggedOut);
    connect(m_session, &SessionFlow::signalLoggedOut, this, &Ombrix::slotLoggedOut);
    connect(m_session, &SessionFlow::signalLoginStarted, this, &Ombrix::slotLoginStarted);
    connect(m_session, &SessionFlow::signalLoginFinished, this, &Ombrix::slotLoginFinished);
    connect(dispatcher, &VSignalsDispatcher::signalShowMainWindow, this, &Ombrix::ShowNormalWindow);
    connect(dispatcher, &VSignalsDispatcher::signalDisplayActivityNotification, this,
            &Ombrix::slotDisplayActivityNotification);
    connect(dispatcher, &VSignalsDispatcher::signalSetStatusText, this, &Ombrix::slotSetStatusText);
    connect(this, &Ombrix::signalAddProgressBar, this, &Ombrix::slotAddProgressBar);
    connect(this, &Ombrix::signalRemoveProgressbar, this, &Ombrix::slotRemoveProgressBar);
    connect(this, &Ombrix::signalshowAcceptUpdateDialog, this, &Ombrix::slotShowAcceptDialog);
    connect(this, &Ombrix::signalcloseBrevantWithoutApplicationQuit, this,
            &Ombrix::closeBrevantWithoutApplicationQuit);
    connect(dispatcher, &VSignalsDispatcher::signalUserDownloadProgress, m_mainContainer,
            &MainContainer::setDownloadProgress);
    connect(dispatcher, &VSignalsDispatcher::signalUserUploadProgress, m_mainContainer,
            &MainContainer::setUploadProgress);

    // Run before the status bar and plug-ins are set up; the saved size is applied first, because
    // the on-screen check uses the frame size.
    restoreGeometryFromSettings();
    ensureThreadPoolCapacity();

    m_statusLabel = new QLabel(tr("Logged Out"));
    m_statusLabel->setObjectName(QStringLiteral("statusText"));
    // Plug-ins pass texts on from other users.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(m_statusLabel, 0);

    // Plug-ins are loaded once, before anybody logs in: login hands each one its start.
    m_hub->pluginManager()->loadPlugins();
    // Both need the plug-ins loaded just above.
    addPluginInterface();
    collectPluginDocks();

    m_mainSettingsPage = new uiMainSettings;
    m_settingsDialog->addPage(m_mainSettingsPage, QIcon(QStringLiteral(":/Ombrix/Resources/configtools.png")),
                              tr("Main"));
    // Only plug-ins that return a settings widget get a page, labelled with their loaded name and
    // icon.
    for (const LoadedPlugin& loaded : m_hub->pluginManager()->plugins()) {
        IVPlugin* plugin = qobject_cast<IVPlugin*>(loaded.object);
        QWidget* page = plugin ? plugin->getSettingsWidget() : nullptr;
        if (page)
            m_settingsDialog->addPage(page, QIcon(QPixmap::fromImage(loaded.icon)), loaded.name);
    }

    // Zero delay: the auto-login runs once the event loop starts, with every connection above in
    // place.
    QTimer::singleShot(0, this, &Ombrix::autoLogin);

    m_trayImages[QStringLiteral("mainicon")] = VGraphicsOperations::statusImage(0, 20);
    showTrayPictures();

    // Menus and dock toggles stay off until slotUserLoggedIn turns them on.
    setMenusEnabled(false);

    m_updateProgressBar = new QProgressBar;
    m_updateProgressBar->setRange(0, 100);
    // Created without a parent; the destructor deletes it.
    m_notifyWindow = new NotifyWindow;
}

Ombrix::~Ombrix()
{
    QCoreApplication::instance()->removeEventFilter(this);
    // The worker is told to stop and then waited for, so it cannot outlive the members it uses.
    m_stopWorker = true;
    emit signalLogginingOut();
    m_workerFuture.waitForFinished();
    delete m_notifyWindow;
    // While it is in the status bar the bar owns it; slotRemoveProgressBar detaches it, and only a
    // detached bar is deleted here.
    if (!m_updateProgressBar->parent())
        delete m_updateProgressBar;
    delete m_localServer;
    delete ui;
}

void Ombrix::restoreGeometryFromSettings()
{
    if (PSettings::GetValue(QLatin1String(FullScreenKey)).toBool()) {
        showFullScreen();
        return;
    }
    const QSize size = PSettings::GetValue(QLatin1String(SizeKey)).toSize();
    // A saved 800x600 is used; 0x0 (nothing saved) or 20000x600 is ignored and the designer size
    // stays.
    if (size.width() > 0 && size.height() > 0 && size.width() <= LargestSavedSide
        && size.height() <= LargestSavedSide)
        resize(size);
    QPoint position = PSettings::GetValue(QLatin1String(PositionKey)).toPoint();
    // A window saved on a screen that is gone would open where nobody sees it.
    bool onScreen = false;
    // For example, a window saved at (3000, 100) when only a 1920-wide screen remains meets no
    // screen and is moved to the origin.
    for (QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(QRect(position, frameGeometry().size()));
    if (!onScreen)
        position = QPoint(0, 0);
    move(position);
    // The origin counts as no saved place, so a window saved there is centred too; on a 1920x1080
    // screen an 800x600 window moves to (560, 240).
    if (pos() == QPoint(0, 0)) {
        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        move(desktop.width() / 2 - width() / 2, desktop.height() / 2 - height() / 2);
    }
}

// Each plug-in's status-bar widgets, user and general operation widgets (filed under its operation
// frame name) and a menu placed before Tools are added once, at start-up.
void Ombrix::addPluginInterface()
{
    CPluginsList* pluginsList = m_hub->dataModels()->pluginsList();
    for (IVPlugin* plugin : loadedPlugins(m_hub)) {
        for (QWidget* widget : plugin->getStatusBarWidget())
            statusBar()->addWidget(widget, 0);
        const QList<VPluginUIPlug> userOperations = plugin->getUserOperationsWidgets();
        if (!userOperations.isEmpty())
            pluginsList->addUserOperationsWidgets(plugin->getOperationFrameName(), userOperations);
        const QList<VPluginUIPlug> operations = plugin->getOperationsWidgets();
        if (!operations.isEmpty())
            pluginsList->addOperationsWidgets(plugin->getOperationFrameName(), operations);
        const QList<QAction*> actions = plugin->getPluginMenu();
        if (!actions.isEmpty()) {
            auto* menu = new QMenu(plugin->getPluginDisplayName(), ui->menuBar);
            menu->addActions(actions);
            ui->menuBar->insertMenu(ui->menuTools->menuAction(), menu);
        }
    }
}

void Ombrix::collectPluginDocks()
{
    m_dockActions.clear();
    for (IVPlugin* plugin : loadedPlugins(m_hub)) {
        const QMap<QDockWidget*, Qt::DockWidgetArea> docks = plugin->getDockWindows();
        for (auto it = docks.constBegin(); it != docks.constEnd(); ++it) {
            QDockWidget* dock = it.key();
            if (!dock)
                continue;
            // Docks are reparented to the window; their toggle actions are kept so setMenusEnabled
            // can switch them with the menus.
            dock->setParent(this);
            QAction* toggle = dock->toggleViewAction();
            toggle->setIcon(dock->windowIcon());
            m_pluginDocks.insert(dock, it.value());
            m_dockActions.append(toggle);
        }
    }
    // Docks are taken off again at once, so they appear only after a login, through
    // addPluginDocks.
    removePluginDocks();
}

void Ombrix::addPluginDocks()
{
    for (auto it = m_pluginDocks.constBegin(); it != m_pluginDocks.constEnd(); ++it) {
        addDockWidget(it.value(), it.key());
        it.key()->show();
    }
}

void Ombrix::removePluginDocks()
{
    // removeDockWidget also hides each dock until the next login adds it again.
    for (QDockWidget* dock : m_pluginDocks.keys())
        removeDockWidget(dock);
}

void Ombrix::setMenusEnabled(bool on)
{
    ui->menuStatus->setEnabled(on);
    ui->menuTools->setEnabled(on);
    ui->actionChange_Password->setEnabled(on);
    ui->actionLog_out->setEnabled(on);
    ui->actionDashboard->setEnabled(on);
    for (QAction* action : m_dockActions)
        action->setEnabled(on);
}

void Ombrix::autoLogin()
{
    m_loginWidget->autoLogin();
}

void Ombrix::slotLoginStarted()
{
    m_statusLabel->setText(tr("Logging in..."));
}

void Ombrix::slotLoginFinished(bool loggedIn)
{
    // The form says why a login failed; the page changes with its signal.
    if (!loggedIn)
        m_statusLabel->setText(tr("Logged Out"));
    // A shutdown or quit asked for during the login proceeds now that the login has ended.
    resumeHeldSteps();
}

void Ombrix::slotUserLoggedIn()
{
    // An off-line login has already said "Not Connected" and the loop is
    // reconnecting: only a login that reached the server is connected.
    if (!m_hub->isReconnecting())
        m_statusLabel->setText(tr("Connected"));
    setMenusEnabled(true);
    addPluginDocks();

    const QSharedPointer<OmbrixAccount> account = m_hub->account();
    // An empty value means this account has no saved layout, and the current one stays.
    const QByteArray state = account->getSettings()->getSetting(QLatin1String(WindowStateKey));
    if (!state.isEmpty())
        restoreState(state, 0);
    m_trayImages[QStringLiteral("mainicon")] = VGraphicsOperations::statusImage(account->getStatus(), 20);
    showTrayPictures();
    // The order matters: the container is shown, then its left panel loaded, then the dashboard
    // switched to.
    m_stack->setCurrentWidget(m_mainContainer);
    m_mainContainer->loadToolbar();
    m_mainContainer->showDashboard();

    m_stopWorker = false;
    m_hub->dataModels()->userRequests()->load();
    // Only one worker runs: one still finishing from an earlier session is not started again.
    if (!m_workerFuture.isRunning()) {
        QList<UpdateWorker::PluginVersion> versions;
        for (IVPlugin* plugin : loadedPlugins(m_hub))
            versions.append({plugin->getPluginName(), plugin->getPluginVersion()});
        // The worker gets plain name and version pairs collected here on the GUI thread.
        m_workerFuture = QtConcurrent::run(this, &Ombrix::updateWorker, versions);
    }
}

void Ombrix::slotUserLoggedOut()
{
    m_statusLabel->setText(tr("Loging Out"));
    m_stopWorker = true;
    // With m_stopWorker set, this tells the worker to stop.
    emit signalLogginingOut();
    // The worker has stopped waiting for an answer: the question is moot.
    if (m_acceptDialog)
        m_acceptDialog->done(QMessageBox::No);
    // Saved at the start of log-out, while the account is still loaded to hold the layout.
    saveWindowState();
    m_trayImages[QStringLiteral("mainicon")] = VGraphicsOperations::statusImage(0, 20);
    showTrayPictures();
    // Kept disabled while the user unloads; finishLogOut enables it again.
    m_mainContainer->setEnabled(false);
}

void Ombrix::saveWindowState()
{
    const QSharedPointer<OmbrixAccount> account = m_hub->account();
    const QByteArray state = saveState(0);
    // Without a layout or an account with a user name there is nowhere to save it.
    if (state.isEmpty() || !account || account->getUserName().isEmpty())
        return;
    account->getSettings()->setSetting(QLatin1String(WindowStateKey), state, true);
    VCommonOperations::saveAccount(false);
}

void Ombrix::slotLoggedOut()
{
    finishLogOut();
    resumeHeldSteps();
}

bool Ombrix::sessionBusy() const
{
    const SessionFlow::State state = m_session->state();
    return state == SessionFlow::State::LoggingIn || state == SessionFlow::State::LoggingOut;
}

void Ombrix::resumeHeldSteps()
{
    // Both are queued to run from the event loop after the current slot, and any nested loop it is
    // in, has returned.
    if (m_shutdownHeld)
        QTimer::singleShot(0, this, &Ombrix::closeBrevantWithoutApplicationQuit);
    if (m_quitPending)
        QTimer::singleShot(0, this, &Ombrix::on_actionQuit_triggered);
}

void Ombrix::finishLogOut()
{
    // Shared by the session flow's end of log-out and by a shutdown with nobody logged in.
    setMenusEnabled(false);
    removePluginDocks();
    m_mainContainer->setEnabled(true);
    m_stack->setCurrentWidget(m_loginWidget);
    m_statusLabel->setText(tr("Logged Out"));
}

// The quit and the installer hand-over share this path, and it runs once.
// Asked for during a login or log-out (whose nested waits a request from the
// worker may reach) it waits for that to end; asked again while it runs, the
// running one answers at its end; asked after it has run, it answers at
// once, so a late request still hears the end.
void Ombrix::closeBrevantWithoutApplicationQuit()
{
    if (m_shutdown == Shutdown::Done) {
        emit signalBrevantWithoutApplicationQuitEnded();
        return;
    }
    if (m_shutdown == Shutdown::Running)
        return;
    if (sessionBusy()) {
        m_shutdownHeld = true;
        return;
    }
    // Marked running before the log-out below, whose nested waits can deliver another request;
    // that request then returns at the check above.
    m_shutdown = Shutdown::Running;
    m_shutdownHeld = false;
    // Geometry is saved before the log-out changes the window.
    PSettings::SetValue(QLatin1String(SizeKey), size());
    PSettings::SetValue(QLatin1String(PositionKey), pos());
    PSettings::SetValue(QLatin1String(FullScreenKey), isFullScreen());
    // A logged-in user goes through the session flow, whose signals run slotUserLoggedOut and
    // slotLoggedOut; otherwise the same steps run here directly.
    if (m_session->isLoggedIn()) {
        m_session->logOut();
    } else {
        // Logging out again unloads again: the hub takes that calmly.
        slotUserLoggedOut();
        m_hub->unloadUserData();
        finishLogOut();
    }
    // One path stops every thread of the client core and waits for each.
    m_hub->shutdown();
    m_hub->pluginManager()->clear();
    // From here on every request answers at once with the ended signal.
    m_shutdown = Shutdown::Done;
    emit signalBrevantWithoutApplicationQuitEnded();
    // A quit asked for while this ran proceeds now.
    resumeHeldSteps();
}

void Ombrix::on_actionQuit_triggered()
{
    // A login, log-out or the hand-over's shutdown runs in a nested loop
    // below us: quit once it has ended, which its waits for the service,
    // given up now, do at once.
    if (sessionBusy() || m_shutdown == Shutdown::Running) {
        m_quitPending = true;
        MondrelWaits::abandon();
        return;
    }
    // Guards against a second quit reaching this point from a nested loop inside the shutdown.
    if (m_quitting)
        return;
    m_quitting = true;
    m_quitPending = false;
    setCursor(Qt::WaitCursor);
    closeBrevantWithoutApplicationQuit();
    m_stopWorker = true;
    emit signalLogginingOut();
    // cancel stops a task that has not started; a running worker is waited for until it sees the
    // stop flag.
    m_workerFuture.cancel();
    m_workerFuture.waitForFinished();
    unsetCursor();
    // Needed because closing the last window does not quit the application.
    QCoreApplication::exit(0);
}

void Ombrix::slotTrayAnimationTimer()
{
    if (m_trayImages.isEmpty())
        return;
    // The iterator walks the map in key order and wraps to the first picture after the last.
    ++m_currentTrayImage;
    if (m_currentTrayImage == m_trayImages.end())
        m_currentTrayImage = m_trayImages.begin();
    m_trayIcon->setIcon(QIcon(QPixmap::fromImage(m_currentTrayImage.value())));
}

void Ombrix::slotUserStatusChanged(int status)
{
    m_trayImages[QStringLiteral("mainicon")] = VGraphicsOperations::statusImage(status, 20);
    showTrayPictures();
}

void Ombrix::showTrayPictures()
{
    // The pictures take turns each second; a single one is shown at once,
    // and no timer wakes the program to show it again.
    m_currentTrayImage = m_trayImages.begin();
    if (m_trayImages.size() > 1) {
        if (!m_trayAnimationTimer.isActive())
            m_trayAnimationTimer.start(1000);
        return;
    }
    m_trayAnimationTimer.stop();
    if (m_currentTrayImage != m_trayImages.end())
        m_trayIcon->setIcon(QIcon(QPixmap::fromImage(m_currentTrayImage.value())));
}

void Ombrix::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        ShowNormalWindow();
}

void Ombrix::ShowNormalWindow()
{
    showNormal();
    activateWindow();
}

void Ombrix::ShowMaximizedWindow()
{
    showMaximized();
    activateWindow();
}

void Ombrix::slotUpdateProgress(qint64 received, qint64 total)
{
    // Without a size there is nothing to show a share of.
    if (total <= 0)
        return;
    // 512 of 2048 bytes gives 25 percent.
    m_updateProgressBar->setValue(static_cast<int>(static_cast<double>(received) / total * 100));
}

void Ombrix::slotAddProgressBar()
{
    // Each download starts from nothing, not from where the last one ended.
    m_updateProgressBar->setValue(0);
    m_updateProgressBar->setMaximumHeight(15);
    m_updateProgressBar->setFormat(QStringLiteral("%p% ") + tr("Dovrecan update completed"));
    // addWidget reparents the bar to the status bar; slotRemoveProgressBar detaches it again.
    statusBar()->addWidget(m_updateProgressBar, 0);
    m_updateProgressBar->show();
}

void Ombrix::slotRemoveProgressBar()
{
    statusBar()->removeWidget(m_updateProgressBar);
    m_updateProgressBar->setParent(nullptr);
}

void Ombrix::slotLocalServerConnection()
{
    // The server has read and answered "dovrecanwakeup"; anything else never gets here.
    ShowNormalWindow();
    emit signalShownForLaterStart();
}

void Ombrix::slotDisplayActivityNotification(QString text)
{
    // The taskbar alert fires whenever the window is inactive or minimized; the pop-up only for a
    // non-empty text while the window is minimized and inactive.
    if (!m_windowActive || m_windowMinimized)
        alertHook()(this);
    if (text.isEmpty() || !m_windowMinimized || m_windowActive)
        return;
    QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // Placed near the bottom-right corner of the available area of the screen the window is on.
    m_notifyWindow->move(available.x() + available.width() - 215, available.y() + available.height() - 115);
    m_notifyWindow->setText(text);
    // Set before show, since changing window flags hides a widget that is showing.
    m_notifyWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    m_notifyWindow->show();
}

void Ombrix::slotSetStatusText(QString text)
{
    // Texts of a session's reconnect loop still queued at log-out are stale.
    const SessionFlow::State state = m_session->state();
    if (state == SessionFlow::State::LoggedOut || state == SessionFlow::State::LoggingOut)
        return;
    m_statusLabel->setText(text);
}

void Ombrix::slotShowAcceptDialog(QString text)
{
    // A question that arrives after the log-out has nobody waiting for it.
    if (m_stopWorker) {
        // The worker has stopped: the answer is No, and the signal still fires so anything waiting
        // for it is released.
        m_acceptDialogAnswer = QMessageBox::No;
        emit signalAcceptDialogClosed();
        return;
    }
    QMessageBox question(QMessageBox::Question, tr("Dovrecan Update"), text, QMessageBox::Yes | QMessageBox::No);
    m_acceptDialog = &question;
    // exec runs a nested loop until answered, or until slotUserLoggedOut closes the box with No;
    // the answer is stored before the signal fires.
    m_acceptDialogAnswer = question.exec();
    emit signalAcceptDialogClosed();
}

void Ombrix::on_actionDashboard_triggered()
{
    m_hub->dispatcher()->showDashboard();
}

void Ombrix::on_actionAdd_Contact_triggered()
{
    uiAddUserWindow dialog(this);
    dialog.exec();
}

void Ombrix::on_actionManage_plugins_triggered()
{
    uiManagePlugins dialog(this);
    dialog.loadPluginList();
    dialog.exec();
}

void Ombrix::on_actionEdit_profile_triggered()
{
    m_hub->dispatcher()->showWidget(QStringLiteral("editprofile"));
}

void Ombrix::on_actionHelp_triggered()
{
    QDesktopServices::openUrl(BuildConfig::webPageUrl(QStringLiteral("/pages/help/help.aspx")));
}

void Ombrix::on_actionAbout_triggered()
{
    const QString crlf = QStringLiteral("\r\n");
    const QString text = QStringLiteral("Dovrecan") + crlf
                         + tr("All rights reserved by the Dovrecan team.") + crlf + tr("version 1.0")
                         + crlf + tr("Minor ver.") + QString::number(m_hub->getVersion());
    QMessageBox::about(this, tr("Dovrecan"), text);
}

void Ombrix::on_actionSettings_triggered()
{
    // The pages are refreshed from the current settings each time, before the dialog opens.
    m_mainSettingsPage->loadSettings();
    for (IVPlugin* plugin : loadedPlugins(m_hub)) {
        if (plugin->getSettingsWidget())
            plugin->initSettingsWidget();
    }
    m_settingsDialog->exec();
}

void Ombrix::on_actionInform_friends_about_Ombrix_triggered()
{
    QDesktopServices::openUrl(BuildConfig::webPageUrl(QStringLiteral("/pages/invitefriends.aspx")));
}

void Ombrix::on_actionInvisible_triggered()
{
    VCommonOperations::setUserStatus(0);
}

void Ombrix::on_actionDo_not_disturb_triggered()
{
    VCommonOperations::setUserStatus(3);
}

void Ombrix::on_actionAway_triggered()
{
    VCommonOperations::setUserStatus(2);
}

void Ombrix::on_actionAvailable_triggered()
{
    VCommonOperations::setUserStatus(1);
}

void Ombrix::on_actionChange_Password_triggered()
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Change Password"), tr("New Password:"),
                                               QLineEdit::Password, QString(), &ok);
    // A cancelled dialog or an empty password changes nothing.
    if (!ok || text.isEmpty())
        return;
    // Only a change the server took is confirmed.
    if (VCommonOperations::setPassword(text))
        QMessageBox::information(this, tr("New Password"), tr("Your password has been changed"), QMessageBox::Ok);
    else
        QMessageBox::warning(this, tr("New Password"), tr("Your password could not be changed"), QMessageBox::Ok);
}

void Ombrix::on_actionLog_out_triggered()
{
    m_hub->dispatcher()->logout();
}

void Ombrix::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
}

void Ombrix::closeEvent(QCloseEvent* event)
{
    // With the tray icon shown, closing only minimizes and the program keeps running.
    if (m_trayIcon->isVisible()) {
        showMinimized();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

bool Ombrix::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        // Activation marks the window active and not minimized, deactivation neither, and a change
        // into the minimized state inactive and minimized; slotDisplayActivityNotification reads
        // both.
        switch (event->type()) {
        case QEvent::WindowActivate:
            m_windowActive = true;
            m_windowMinimized = false;
            break;
        case QEvent::WindowDeactivate:
            m_windowActive = false;
            m_windowMinimized = false;
            break;
        case QEvent::WindowStateChange:
            if (windowState() & Qt::WindowMinimized) {
                m_windowActive = false;
                m_windowMinimized = true;
            }
            break;
        default:
            break;
        }
    }
    // The event is never consumed here, only observed.
    return QMainWindow::eventFilter(watched, event);
}

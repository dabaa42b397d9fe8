#ifndef OMBRIX_H
#define OMBRIX_H

#include "updateworker.h"

#include <QDockWidget>
#include <QMenu>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <functional>

namespace Ui {
class OmbrixClass;
}

class MainClass;
class MainContainer;
class NotifyWindow;
class QLabel;
class QMessageBox;
class QProgressBar;
class QStackedWidget;
class SessionFlow;
class SettingsDialog;
class SingleInstanceServer;
class uiLoginWidget;
class uiMainSettings;

// The program's main window: the login form and, once logged in, the central
// pane in one stack; the tray icon, the plug-ins' menus, docks, status-bar
// widgets and settings pages; logging in and out through its session flow
// and quitting in order. It answers later starts of the program.
class Ombrix : public QMainWindow
{
    Q_OBJECT

public:
    explicit Ombrix(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Ombrix() override;

    SessionFlow* session() const { return m_session; }
    SingleInstanceServer* localServer() const { return m_localServer; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }
    SettingsDialog* settings() const { return m_settingsDialog; }
    NotifyWindow* notifyWindow() const { return m_notifyWindow; }
    MainContainer* mainContainer() const { return m_mainContainer; }
    bool isWindowActive() const { return m_windowActive; }
    bool isWindowMinimized() const { return m_windowMinimized; }

    // What the taskbar flash does; the desktop's attention request unless
    // replaced (tests count the calls).
    static void setAlertHook(std::function<void(QWidget*)> hook);

    // The update and advertisement worker, on a pool thread from login to
    // log-out (see UpdateWorker).
    void updateWorker(const QList<UpdateWorker::PluginVersion>& plugins);
    bool isUpdateWorkerRunning() const { return m_workerFuture.isRunning(); }

signals:
    void signalLogginingOut();
    void signalAddProgressBar();
    void signalRemoveProgressbar();
    void signalshowAcceptUpdateDialog(QString text);
    void signalAcceptDialogClosed();
    void signalcloseBrevantWithoutApplicationQuit();
    void signalBrevantWithoutApplicationQuitEnded();
    // A later start asked for the window and it was shown.
    void signalShownForLaterStart();

public slots:
    void slotUserLoggedIn();
    void slotUserLoggedOut();
    void slotTrayAnimationTimer();
    void slotUserStatusChanged(int status);
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowNormalWindow();
    void ShowMaximizedWindow();
    void autoLogin();
    void slotUpdateProgress(qint64 received, qint64 total);
    void slotAddProgressBar();
    void slotRemoveProgressBar();
    void slotLocalServerConnection();
    void slotDisplayActivityNotification(QString text);
    void slotSetStatusText(QString text);
    void on_actionQuit_triggered();
    void slotShowAcceptDialog(QString text);
    void closeBrevantWithoutApplicationQuit();
    void on_actionDashboard_triggered();
    void on_actionAdd_Contact_triggered();
    void on_actionManage_plugins_triggered();
    void on_actionEdit_profile_triggered();
    void on_actionHelp_triggered();
    void on_actionAbout_triggered();
    void on_actionSettings_triggered();
    void on_actionInform_friends_about_Ombrix_triggered();
    void on_actionInvisible_triggered();
    void on_actionDo_not_disturb_triggered();
    void on_actionAway_triggered();
    void on_actionAvailable_triggered();
    void on_actionChange_Password_triggered();
    void on_actionLog_out_triggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void slotLoginStarted();
    void slotLoginFinished(bool loggedIn);
    void slotLoggedOut();

private:
    bool sessionBusy() const;
    // Runs what was held back while a login, log-out or shutdown ran.
    void resumeHeldSteps();
    void addPluginInterface();
    void collectPluginDocks();
    void addPluginDocks();
    void removePluginDocks();
    void setMenusEnabled(bool on);
    void restoreGeometryFromSettings();
    void saveWindowState();
    void finishLogOut();
    void showTrayPictures();

    bool m_windowActive = false;
    bool m_windowMinimized = false;
    std::atomic<int> m_acceptDialogAnswer{0};
    QPointer<QMessageBox> m_acceptDialog;
    QList<QAction*> m_dockActions;
    SingleInstanceServer* m_localServer;
    QMap<QDockWidget*, Qt::DockWidgetArea> m_pluginDocks;
    MainClass* m_hub;
    QTimer m_trayAnimationTimer;
    QMap<QString, QImage> m_trayImages;
    QMap<QString, QImage>::iterator m_currentTrayImage;
    QStackedWidget* m_stack;
    uiLoginWidget* m_loginWidget;
    MainContainer* m_mainContainer;
    SettingsDialog* m_settingsDialog;
    uiMainSettings* m_mainSettingsPage;
    QLabel* m_statusLabel;
    NotifyWindow* m_notifyWindow;
    QProgressBar* m_updateProgressBar;
    std::atomic<bool> m_stopWorker{false};
    QFuture<void> m_workerFuture;
    QAction* m_minimizeAction;
    QAction* m_maximizeAction;
    QAction* m_restoreAction;
    QAction* m_quitAction;
    QSystemTrayIcon* m_trayIcon;
    QMenu* m_trayMenu;
    Ui::OmbrixClass* ui;

    SessionFlow* m_session;
    bool m_quitPending = false;
    bool m_quitting = false;
    // The one shutdown path, shared by the quit and the installer hand-over.
    enum class Shutdown { NotStarted, Running, Done };
    Shutdown m_shutdown = Shutdown::NotStarted;
    // Asked for during a login or log-out: runs once that has ended.
    bool m_shutdownHeld = false;
};

#endif

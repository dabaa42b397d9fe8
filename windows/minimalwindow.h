#ifndef MINIMALWINDOW_H
#define MINIMALWINDOW_H

#include <QMainWindow>
#include <QString>

class ContactRowsProxy;
class MainClass;
class QAction;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class SessionFlow;
class SingleInstanceServer;
class uiLoginWidget;

// The program's window until the main window exists: the login form, and
// while logged in the user's name and status, the contact list and a log-out
// button. Logging in, out and quitting go through its
// session flow; it also loads the plug-ins and answers later starts.
class MinimalWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MinimalWindow(QWidget* parent = nullptr);

    SingleInstanceServer* localServer() const { return m_localServer; }
    SessionFlow* session() const { return m_session; }

signals:
    // A later start asked for the window and it was shown.
    void signalShownForLaterStart();

public slots:
    void ShowNormalWindow();
    void autoLogin();
    void on_actionQuit_triggered();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slotLocalServerWakeUp();
    void slotUserLoggedIn();
    void slotLoginStarted();
    void slotLoginFinished(bool loggedIn);
    void slotLogOutStarted();
    void slotLoggedOut();
    void slotSetStatusText(const QString& text);
    void slotUserStatusChanged(int status);

private:
    QWidget* buildSessionPage();
    void showOwnStatus(int status);

    MainClass* m_hub;
    SessionFlow* m_session;
    SingleInstanceServer* m_localServer;

    QStackedWidget* m_pages;
    uiLoginWidget* m_loginPage;
    QWidget* m_sessionPage;
    QLabel* m_ownPicture;
    QLabel* m_ownName;
    QLabel* m_ownStatus;
    QListView* m_contacts;
    ContactRowsProxy* m_contactRows;
    QPushButton* m_logoutButton;
    QAction* m_logoutAction;
    QLabel* m_statusText;
};

#endif

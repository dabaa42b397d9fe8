#ifndef MINIMALWINDOW_H
#define MINIMALWINDOW_H

#include <QMainWindow>
#include <QString>

class ContactRowsProxy;
class MainClass;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class SingleInstanceServer;

// The program's window until the login form and the main window exist: a
// login page, and while logged in the user's name and status, the contact
// list and a log-out button. It also answers later starts of the program and
// quits through its Quit action, logging out first.
class MinimalWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MinimalWindow(QWidget* parent = nullptr);

    SingleInstanceServer* localServer() const { return m_localServer; }
    bool isLoggedIn() const { return m_state == State::LoggedIn; }

    // Fills the login fields and logs in as the button does; true when an
    // account was opened. Always answers with signalLoginFinished, empty
    // fields included, unless a session is already on.
    bool logIn(const QString& user, const QString& password);

signals:
    // A later start asked for the window and it was shown.
    void signalShownForLaterStart();
    void signalLoginFinished(bool loggedIn);
    void signalLoggedOut();

public slots:
    void ShowNormalWindow();
    void on_actionQuit_triggered();
    // Logs out now, or once a login in progress has ended.
    void slotLogOut();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void slotLocalServerWakeUp();
    void slotLogInClicked();
    void slotSetStatusText(const QString& text);
    void slotUserStatusChanged(int status);

private:
    // The hub's login and log-out wait in nested event loops, so clicks and
    // signals can arrive in the middle of either: the state tells which.
    enum class State { LoggedOut, LoggingIn, LoggedIn, LoggingOut };

    QWidget* buildLoginPage();
    QWidget* buildSessionPage();
    void showOwnStatus(int status);
    void finishPending();

    MainClass* m_hub;
    SingleInstanceServer* m_localServer;
    State m_state = State::LoggedOut;
    bool m_logOutPending = false;
    bool m_quitPending = false;

    QStackedWidget* m_pages;
    QWidget* m_loginPage;
    QWidget* m_sessionPage;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QPushButton* m_loginButton;
    QLabel* m_loginError;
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

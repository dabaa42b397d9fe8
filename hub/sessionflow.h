#ifndef SESSIONFLOW_H
#define SESSIONFLOW_H

#include "loginfailure.h"

#include <QObject>
#include <QString>

class MainClass;

// Logs the user in and out through the hub for whichever window is shown,
// and quits the program after logging out. The hub's login and log-out wait
// in nested event loops (the login's waits for the service on a pool
// thread, so the window paints and takes a quit throughout), so a log-out
// or quit asked for in the middle of either is held and carried out once it
// has ended. A log-out raised through
// the event hub (the window's action, the server's "Local::Logout") comes
// here too. GUI thread only.
class SessionFlow : public QObject
{
    Q_OBJECT

public:
    enum class State { LoggedOut, LoggingIn, LoggedIn, LoggingOut };

    explicit SessionFlow(MainClass* hub, QObject* parent = nullptr);

    State state() const { return m_state; }
    bool isLoggedIn() const { return m_state == State::LoggedIn; }
    // Why the last login failed; None after a successful one.
    LoginFailure lastLoginFailure() const { return m_lastFailure; }

    // True when an account was opened. Answers with signalLoginFinished
    // whenever nobody is logged in, empty fields included (they fail with
    // WrongCredentials without asking the service); ignored otherwise.
    bool logIn(const QString& user, const QString& password);

public slots:
    // Logs out now, or once a login in progress has ended.
    void logOut();
    // Logs out if needed, then ends the event loop; the hub's threads stop
    // after it, in main.
    void quit();

signals:
    void signalLoginStarted();
    void signalLoginFinished(bool loggedIn);
    void signalLogOutStarted();
    void signalLoggedOut();

private:
    void finishPending();

    MainClass* m_hub;
    State m_state = State::LoggedOut;
    LoginFailure m_lastFailure = LoginFailure::None;
    bool m_logOutPending = false;
    bool m_quitPending = false;
};

#endif

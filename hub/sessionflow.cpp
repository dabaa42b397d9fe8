#include "sessionflow.h"

#include "mainclass.h"
#include "mondrelwaits.h"

#include <QCoreApplication>

SessionFlow::SessionFlow(MainClass* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
{
    // Queued: the dispatcher is raised from other threads, and a log-out
    // must not start inside whatever raised it.
    connect(m_hub->dispatcher(), &VSignalsDispatcher::signalLogout, this, &SessionFlow::logOut,
            Qt::QueuedConnection);
}

bool SessionFlow::logIn(const QString& user, const QString& password)
{
    if (m_state != State::LoggedOut)
        return false;
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        m_lastFailure = LoginFailure::WrongCredentials;
        emit signalLoginFinished(false);
        return false;
    }

    m_state = State::LoggingIn;
    emit signalLoginStarted();
    const bool ok = m_hub->loadUserData(user.trimmed(), password);
    // A log-out asked for meanwhile gave up the login's waits; a quit keeps
    // them given up until the end.
    if (!m_quitPending)
        MondrelWaits::resume();
    m_lastFailure = ok ? LoginFailure::None : m_hub->lastLoginFailure();
    m_state = ok ? State::LoggedIn : State::LoggedOut;
    emit signalLoginFinished(ok);
    finishPending();
    return ok;
}

void SessionFlow::logOut()
{
    if (m_state == State::LoggingIn) {
        m_logOutPending = true;
        // The login's remaining waits for the service end at once.
        MondrelWaits::abandon();
        return;
    }
    if (m_state != State::LoggedIn)
        return;

    m_state = State::LoggingOut;
    emit signalLogOutStarted();
    m_hub->unloadUserData();
    m_state = State::LoggedOut;
    emit signalLoggedOut();
    finishPending();
}

void SessionFlow::quit()
{
    if (m_state == State::LoggingIn || m_state == State::LoggingOut) {
        m_quitPending = true;
        MondrelWaits::abandon();
        return;
    }
    if (m_state == State::LoggedIn)
        logOut();
    QCoreApplication::quit();
}

void SessionFlow::finishPending()
{
    const bool logOutPending = m_logOutPending;
    const bool quitPending = m_quitPending;
    m_logOutPending = false;
    m_quitPending = false;
    if (quitPending)
        quit();
    else if (logOutPending)
        logOut();
}

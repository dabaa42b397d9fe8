/*
 * Turns each host event into a Qt signal, a direct signalReceived call on every plug-in given by
 * the plug-in source, or both. The source is copied under m_sourceMutex and called with no lock
 * held. acceptNewUser is the one blocking call: it emits a question, then polls m_answer until
 * setAcceptNewUserAnswer stores a reply; m_questionMutex lets only one question be open at a time.
 */
#include "vsignalsdispatcher.h"

#include "ivplugin.h"
#include "waitmsec.h"

#include <QMessageBox>
#include <QMetaMethod>
#include <QMutexLocker>

VSignalsDispatcher::VSignalsDispatcher(QObject* parent)
    : QObject(parent)
{
    // Registers the map type under this name so the QMap argument of signalswitchUserView can
    // travel over queued connections.
    qRegisterMetaType<QMap<QString, QVariant>>("QMap<QString,QVariant>");
}

void VSignalsDispatcher::setPluginSource(PluginSource source)
{
    QMutexLocker locker(&m_sourceMutex);
    m_pluginSource = std::move(source);
}

void VSignalsDispatcher::userStatusChanged(int status)
{
    // Windows and models get the signal first, plug-ins afterwards, both on the calling thread for
    // direct connections.
    emit signalUserStatusChanged(status);
    broadcastToPlugins(QStringLiteral("signalUserStatusChanged"), {{QStringLiteral("status"), status}});
}

void VSignalsDispatcher::newContactAdded(QString user)
{
    emit signalNewContactAdded(user);
    broadcastToPlugins(QStringLiteral("signalNewContactAdded"), {{QStringLiteral("username"), user}});
}

void VSignalsDispatcher::contactEdited(QString user)
{
    emit signalContactEdited(user);
    broadcastToPlugins(QStringLiteral("signalContactEdited"), {{QStringLiteral("username"), user}});
}

void VSignalsDispatcher::contactDeleted(QString user)
{
    emit signalContactDeleted(user);
    broadcastToPlugins(QStringLiteral("signalContactDeleted"), {{QStringLiteral("username"), user}});
}

void VSignalsDispatcher::personalDataChanged()
{
    emit signalPersonalDataChanged();
    broadcastToPlugins(QStringLiteral("signalPersonalDataChanged"), QMap<QString, QVariant>());
}

// Log-out reaches the Qt receivers only, not the plug-ins.
void VSignalsDispatcher::logout()
{
    emit signalLogout();
}

// This event goes to plug-ins only; no Qt signal is emitted.
void VSignalsDispatcher::userViewWidgetChanged(QString user, QString name)
{
    broadcastToPlugins(QStringLiteral("signaluserViewWidgetChanged"),
                       {{QStringLiteral("username"), user}, {QStringLiteral("name"), name}});
}

void VSignalsDispatcher::displayActivityNotification(QString text)
{
    emit signalDisplayActivityNotification(text);
}

void VSignalsDispatcher::showMainWindow()
{
    emit signalShowMainWindow();
}

bool VSignalsDispatcher::acceptNewUser(QString user)
{
    // Held for the whole question, so a second caller waits until the first has its answer and the
    // shared m_answer is never overwritten mid-question.
    QMutexLocker locker(&m_questionMutex);
    // Without a receiver nobody would ever answer, and the caller would wait for ever.
    if (!isSignalConnected(QMetaMethod::fromSignal(&VSignalsDispatcher::signalAcceptNewUser)))
        return false;
    // Reset before emitting so that an answer left over from an earlier question is not taken as
    // this one's.
    m_answer = NoAnswer;
    emit signalAcceptNewUser(user);
    // Polls every 50 ms through waitMsec until a receiver stores any value other than NoAnswer.
    while (m_answer == NoAnswer)
        waitMsec(50);
    // Any answer other than QMessageBox::Yes, such as No or Cancel, counts as refusal.
    return m_answer == QMessageBox::Yes;
}

void VSignalsDispatcher::setAcceptNewUserAnswer(int answer)
{
    // An atomic store, so the polling thread sees it without a lock.
    m_answer = answer;
}

void VSignalsDispatcher::setStatusText(QString text)
{
    emit signalSetStatusText(text);
}

void VSignalsDispatcher::userActivated(QString user)
{
    emit signalUserActivated(user);
}

void VSignalsDispatcher::showWidget(QString name)
{
    emit signalShowWidget(name);
}

void VSignalsDispatcher::showDashboard()
{
    emit signalShowDashboard();
}

void VSignalsDispatcher::userDownloadProgress(QString user, int percent)
{
    emit signalUserDownloadProgress(user, percent);
}

void VSignalsDispatcher::userUploadProgress(QString user, int percent)
{
    emit signalUserUploadProgress(user, percent);
}

void VSignalsDispatcher::switchUserView(QString user, QMap<QString, QVariant> args, bool flag)
{
    emit signalswitchUserView(user, args, flag);
}

void VSignalsDispatcher::setActivityButtonText()
{
    emit signalsetActivityButtonText();
}

void VSignalsDispatcher::clearActivityButtonText()
{
    emit signalClearActivityButtonText();
}

void VSignalsDispatcher::loadWidget(QString a, QString b)
{
    emit signalLoadWidget(a, b);
}

void VSignalsDispatcher::setTotalDirtyDocumentsCount(int count)
{
    emit signalSetTotalDirtyDocumentsCount(count);
}

void VSignalsDispatcher::newConnectionCreatedAsync(QString placeholder, QString user, QString connectionId)
{
    // Here plug-ins hear of the new connection before the Qt signal goes out, the reverse of the
    // other events.
    broadcastToPlugins(QStringLiteral("signalNewConnectionCreatedAsync"),
                       {{QStringLiteral("username"), user},
                        {QStringLiteral("connectionid"), connectionId},
                        {QStringLiteral("connectionplaceholder"), placeholder}});
    emit signalNewConnectionCreatedAsync(placeholder, user, connectionId);
}

void VSignalsDispatcher::broadcastToPlugins(QString name, QMap<QString, QVariant> params)
{
    PluginSource source;
    {
        QMutexLocker locker(&m_sourceMutex);
        source = m_pluginSource;
    }
    // Without a source no plug-in is told; the Qt signal of the event is still emitted.
    if (!source)
        return;
    // No lock is held while plug-ins run: they may raise further events.
    const QList<QObject*> plugins = source();
    for (QObject* object : plugins) {
        // Objects lacking the IVPlugin interface are passed over.
        if (IVPlugin* plugin = qobject_cast<IVPlugin*>(object))
            plugin->signalReceived(name, params);
    }
}

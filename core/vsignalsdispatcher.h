#ifndef VSIGNALSDISPATCHER_H
#define VSIGNALSDISPATCHER_H

#include "ivsignaldispatcher.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>

// The host's event hub: each event is one method that emits a Qt signal for
// the windows and models and, for the events plug-ins may see, calls every
// plug-in's signalReceived directly on the raising thread.
class VSignalsDispatcher : public QObject, public IVSignalDispatcher
{
    Q_OBJECT

public:
    // Answers the loaded plug-in objects in load order.
    typedef std::function<QList<QObject*>()> PluginSource;

    explicit VSignalsDispatcher(QObject* parent = nullptr);

    void setPluginSource(PluginSource source);

    void userStatusChanged(int status) override;
    void newContactAdded(QString user) override;
    void contactEdited(QString user) override;
    void contactDeleted(QString user) override;
    void personalDataChanged() override;

    void logout();
    void userViewWidgetChanged(QString user, QString name);
    void displayActivityNotification(QString text);
    void showMainWindow();
    // Blocks until a receiver of signalAcceptNewUser answers through
    // setAcceptNewUserAnswer; false at once when nobody listens.
    bool acceptNewUser(QString user);
    void setStatusText(QString text);
    void userActivated(QString user);
    void showWidget(QString name);
    void showDashboard();
    void userDownloadProgress(QString user, int percent);
    void userUploadProgress(QString user, int percent);
    void switchUserView(QString user, QMap<QString, QVariant> args, bool flag);
    void setActivityButtonText();
    void clearActivityButtonText();
    void loadWidget(QString a, QString b);
    void setTotalDirtyDocumentsCount(int count);
    void newConnectionCreatedAsync(QString placeholder, QString user, QString connectionId);
    void broadcastToPlugins(QString name, QMap<QString, QVariant> params);

public slots:
    // The QMessageBox::StandardButton the user chose.
    void setAcceptNewUserAnswer(int answer);

signals:
    void signalUserStatusChanged(int status);
    void signalNewContactAdded(QString user);
    void signalContactEdited(QString user);
    void signalContactDeleted(QString user);
    void signalPersonalDataChanged();
    void signalLogout();
    void signalDisplayActivityNotification(QString text);
    void signalShowMainWindow();
    void signalAcceptNewUser(QString user);
    void signalSetStatusText(QString text);
    void signalUserActivated(QString user);
    void signalShowWidget(QString name);
    void signalShowDashboard();
    void signalUserDownloadProgress(QString user, int percent);
    void signalUserUploadProgress(QString user, int percent);
    void signalswitchUserView(QString user, QMap<QString, QVariant> args, bool flag);
    void signalsetActivityButtonText();
    void signalClearActivityButtonText();
    void signalLoadWidget(QString a, QString b);
    void signalSetTotalDirtyDocumentsCount(int count);
    void signalNewConnectionCreatedAsync(QString placeholder, QString user, QString connectionId);

private:
    static constexpr int NoAnswer = -3;

    std::atomic<int> m_answer{NoAnswer};
    QMutex m_questionMutex;
    QMutex m_sourceMutex;
    PluginSource m_pluginSource;
};

#endif

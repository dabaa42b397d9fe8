#ifndef CLIENTPAGESUPPORT_H
#define CLIENTPAGESUPPORT_H

#include "nullplugin.h"
#include "ombrixaccount.h"
#include "vdatastructure.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QQuickItem>
#include <QQuickWidget>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QtTest>

// What the program's QML pages are tested with: a catcher of every warning
// the pages print, the objects that other plug-ins publish to the pages, an
// in-process plug-in that watches the host's broadcasts, and the items of a
// shown page found by object name.
namespace ClientPages {

// Keeps every warning and error printed while it lives, and still prints
// them. A QML page prints its binding, loading and script errors as warnings.
class WarningCatcher
{
public:
    WarningCatcher()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList take()
    {
        QMutexLocker locker(&m_mutex);
        QStringList taken = m_warnings;
        m_warnings.clear();
        return taken;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current && type != QtDebugMsg && type != QtInfoMsg) {
            QMutexLocker locker(&s_current->m_mutex);
            s_current->m_warnings.append(text);
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, text);
    }

    static inline WarningCatcher* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QMutex m_mutex;
    QStringList m_warnings;
};

// The chat plug-in's "streamOperations", recording each call as
// "name(argument)"; a user has `streamCount` streams.
class StreamOperations : public QObject
{
    Q_OBJECT

public:
    int streamCount = 0;
    QStringList calls;

    Q_INVOKABLE void createChatWithUser(QString user) { calls << QStringLiteral("createChatWithUser(%1)").arg(user); }
    Q_INVOKABLE int getNumOfStreamsForUser(QString user)
    {
        calls << QStringLiteral("getNumOfStreamsForUser(%1)").arg(user);
        return streamCount;
    }
    Q_INVOKABLE void filterDashboardStreams(QString user)
    {
        calls << QStringLiteral("filterDashboardStreams(%1)").arg(user);
    }
    Q_INVOKABLE void acceptClubInvitation(QString user)
    {
        calls << QStringLiteral("acceptClubInvitation(%1)").arg(user);
    }
};

// The document plug-in's "lookupOperations".
class LookupOperations : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

    Q_INVOKABLE void acceptNewDocumentBin(QString user)
    {
        calls << QStringLiteral("acceptNewDocumentBin(%1)").arg(user);
    }
};

// A plug-in in the test's own process: it answers badge counts by page name
// and records every broadcast with the thread it arrived on.
class PagePlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    struct Broadcast
    {
        QString name;
        QMap<QString, QVariant> parameters;
        QThread* thread;
    };

    QMap<QString, int> dirtyCounts;

    QString getPluginName() override { return QStringLiteral("pagetestplugin"); }
    int getDirtyDocumentsCount(QString page) override { return dirtyCounts.value(page); }
    void signalReceived(QString name, QMap<QString, QVariant> parameters) override
    {
        QMutexLocker locker(&m_mutex);
        m_broadcasts.append({name, parameters, QThread::currentThread()});
    }

    QList<Broadcast> takeBroadcasts()
    {
        QMutexLocker locker(&m_mutex);
        QList<Broadcast> taken = m_broadcasts;
        m_broadcasts.clear();
        return taken;
    }

private:
    QMutex m_mutex;
    QList<Broadcast> m_broadcasts;
};

// A contact node as the account's contact tree holds it.
inline void addContact(const QSharedPointer<OmbrixAccount>& account, const QString& user, const QString& fullName,
                       int status)
{
    VDataStructure node;
    node.sv(QStringLiteral("section"), user);
    node.sv(QStringLiteral("username"), user);
    node.sv(QStringLiteral("fullName"), fullName);
    node.sv(QStringLiteral("status"), QString::number(status));
    account->getContacts()->AddStructure(node);
}

// Every item under from (itself included) of that object name, in the
// visual tree, where list delegates live.
inline QList<QQuickItem*> findItems(QQuickItem* from, const QString& name)
{
    QList<QQuickItem*> found;
    if (!from)
        return found;
    if (from->objectName() == name)
        found.append(from);
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children)
        found.append(findItems(child, name));
    return found;
}

inline QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    const QList<QQuickItem*> found = findItems(from, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The delegate of a list whose property `key` is value, searched under from.
inline QQuickItem* findRow(QQuickItem* from, const QString& rowName, const char* key, const QString& value)
{
    const QList<QQuickItem*> rows = findItems(from, rowName);
    for (QQuickItem* row : rows) {
        if (row->property(key).toString() == value)
            return row;
    }
    return nullptr;
}

// True once no picture under from is still loading, so every warning a
// picture can cause has been printed.
inline bool picturesSettled(QQuickItem* from)
{
    if (!from)
        return true;
    const QMetaObject* meta = from->metaObject();
    if (meta->indexOfProperty("status") >= 0 && meta->indexOfProperty("sourceSize") >= 0
        && from->property("status").toInt() == 2 /* Image.Loading */)
        return false;
    const QList<QQuickItem*> children = from->childItems();
    for (QQuickItem* child : children) {
        if (!picturesSettled(child))
            return false;
    }
    return true;
}

// The centre of an item in its widget's coordinates.
inline QPoint centreOf(QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

inline void sendMouse(QQuickWidget* widget, QEvent::Type type, const QPoint& pos,
                      Qt::MouseButtons buttons = Qt::LeftButton)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Points at pos without a button, so hover effects show.
inline void hover(QQuickWidget* widget, const QPoint& pos)
{
    sendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton);
}

inline void click(QQuickWidget* widget, const QPoint& pos)
{
    hover(widget, pos);
    sendMouse(widget, QEvent::MouseButtonPress, pos);
    sendMouse(widget, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

inline void clickItem(QQuickWidget* widget, QQuickItem* item)
{
    click(widget, centreOf(item));
}

// When DOVRECAN_TEST_SCREENSHOTS names a folder, keeps a drawn page there as
// name.png, to be looked at; true when nothing was asked or it was saved.
inline bool keepScreenshot(const QImage& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("DOVRECAN_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace ClientPages

#endif

#ifndef MODELTESTSUPPORT_H
#define MODELTESTSUPPORT_H

#include "cmodelenvironment.h"
#include "databaseoperations.h"
#include "ombrixaccount.h"
#include "vdatastructure.h"
#include "vsignalsdispatcher.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSharedPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <functional>
#include <memory>

// Watches a model for its whole life and fails the test at the first
// inconsistency between what it signals and what it answers.
inline void watch(QAbstractItemModel* model)
{
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}

// A contact node as the account's contact tree holds it.
inline void addContact(const QSharedPointer<OmbrixAccount>& account, const QString& user, const QString& fullName,
                       const QString& status)
{
    VDataStructure node;
    node.sv(QStringLiteral("section"), user);
    node.sv(QStringLiteral("username"), user);
    node.sv(QStringLiteral("fullName"), fullName);
    node.sv(QStringLiteral("status"), status);
    account->getContacts()->AddStructure(node);
}

inline void setActivity(const QSharedPointer<OmbrixAccount>& account, const QString& user, const QString& activity,
                        bool on)
{
    account->getContacts()->setSetting(user + QStringLiteral("/activities/") + activity, on ? "1" : "0");
}

// What the models reach outside themselves, all of it in the test's hands.
class TestWorld
{
public:
    QSharedPointer<OmbrixAccount> account{new OmbrixAccount};
    VSignalsDispatcher dispatcher;
    QMap<QString, QByteArray> followerStreams;
    QMap<QString, VDataStructurePtr> privacy;

    TestWorld() { account->setUserName(QStringLiteral("alice")); }

    CModelEnvironment environment()
    {
        return CModelEnvironment([this] { return account; }, [this] { return &dispatcher; },
                                 [this](const QString& user) {
                                     QMutexLocker locker(&m_mutex);
                                     return followerStreams.value(user);
                                 },
                                 [this](const QStringList& users) {
                                     QMutexLocker locker(&m_mutex);
                                     QMap<QString, VDataStructurePtr> answer;
                                     for (const QString& user : users) {
                                         if (privacy.contains(user))
                                             answer.insert(user, privacy.value(user));
                                     }
                                     return answer;
                                 });
    }

    // The user's privacy switches as the server would hand them out.
    void setPrivacy(const QString& user, const QStringList& switchedOn)
    {
        VDataStructurePtr tree = VDataStructure::create();
        for (const QString& key : switchedOn)
            tree->SetValue(key, QByteArrayLiteral("1"));
        QMutexLocker locker(&m_mutex);
        privacy.insert(user, tree);
    }

private:
    QMutex m_mutex;
};

// The followers list as the server streams it, with the count it claims.
inline QByteArray followersStream(const QList<QPair<QString, QDateTime>>& followers, qint32 count)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    out << count;
    for (const auto& follower : followers)
        out << follower.first << follower.second;
    return data;
}

inline QByteArray followersStream(const QList<QPair<QString, QDateTime>>& followers)
{
    return followersStream(followers, followers.size());
}

// Runs job on a pool thread and waits for it without running this thread's
// event loop, so nothing the job queued here has happened yet on return.
inline void onPoolThread(const std::function<void()>& job)
{
    // Shared with the job: its release() may still touch the semaphore after
    // this thread has been woken and returned.
    const auto done = std::make_shared<QSemaphore>();
    QThreadPool::globalInstance()->start([job, done] {
        Q_ASSERT(QThread::currentThread() != QCoreApplication::instance()->thread());
        job();
        done->release();
    });
    if (!done->tryAcquire(1, 30000))
        qFatal("the pool job did not finish");
}

// Records the thread of every change a model announces.
class ChangeThreads : public QObject
{
public:
    explicit ChangeThreads(QAbstractItemModel* model)
    {
        auto note = [this] {
            QMutexLocker locker(&m_mutex);
            m_threads.append(QThread::currentThread());
        };
        const auto direct = Qt::DirectConnection;
        connect(model, &QAbstractItemModel::modelReset, this, note, direct);
        connect(model, &QAbstractItemModel::rowsInserted, this, note, direct);
        connect(model, &QAbstractItemModel::rowsRemoved, this, note, direct);
        connect(model, &QAbstractItemModel::dataChanged, this, note, direct);
        connect(model, &QAbstractItemModel::layoutChanged, this, note, direct);
    }

    int count()
    {
        QMutexLocker locker(&m_mutex);
        return m_threads.size();
    }

    // True when there were changes and all of them ran on thread.
    bool allOn(QThread* thread)
    {
        QMutexLocker locker(&m_mutex);
        if (m_threads.isEmpty())
            return false;
        for (QThread* t : qAsConst(m_threads)) {
            if (t != thread)
                return false;
        }
        return true;
    }

private:
    QMutex m_mutex;
    QList<QThread*> m_threads;
};

// The user's local database in a file of the test's own.
class TemporaryDatabase
{
public:
    TemporaryDatabase()
    {
        m_open = m_dir.isValid() && DatabaseOperations::openDatabase(m_dir.filePath(QStringLiteral("user.sqlite")));
        if (m_open)
            DatabaseOperations().createTables();
    }
    ~TemporaryDatabase() { DatabaseOperations::closeDatabase(); }

    bool isOpen() const { return m_open; }
    QString fileName() const { return m_dir.filePath(QStringLiteral("user.sqlite")); }

private:
    QTemporaryDir m_dir;
    bool m_open = false;
};

// The texts of role in every row, top to bottom.
inline QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList values;
    for (int i = 0; i < model.rowCount(); ++i)
        values << model.index(i, 0).data(role).toString();
    return values;
}

#endif

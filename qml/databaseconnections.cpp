/*
 * Keeps one process-wide registry, guarded by one mutex, of the login connection "cnn" and the
 * per-thread clones of it. open() and close() retire the current login: they move the generation
 * on, drop idle clones and then re-add or remove "cnn". A Lease takes the mutex and gives the
 * calling thread "cnn" when that thread owns it. Otherwise it finds or clones a connection for the
 * thread and counts it busy until the Lease is destroyed. A clone of an older generation is
 * removed once it is idle: at retirement, at the thread's next Lease, or when its last Lease ends.
 */
#include "databaseconnections.h"

#include <QDebug>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

// The connection's name, which is also the first part of every clone's name.
const char MainName[] = "cnn";
const char Driver[] = "QSQLITE";

// One cloned connection: its Qt connection name, the thread it was made for, the login generation
// it belongs to, and how many live Leases use it.
struct Clone
{
    QString name;
    QPointer<QThread> owner; // null once the thread object is gone
    // Compared by findClone, which counts a match only while owner is still non-null, so a new
    // thread at a dead thread's address never gets that thread's clone.
    QThread* ownerAddress = nullptr;
    quint64 generation = 0;
    // Number of Leases holding this clone; every removal path requires it to be zero.
    int busy = 0;
};

// Every read or write of these fields happens with mutex held.
struct Registry
{
    QMutex mutex;
    // The thread that opened "cnn" through open(); null when "cnn" was added
    // some other way, and Qt is asked instead.
    QPointer<QThread> mainOwner;
    // Lets a Lease notice that "cnn" vanished without close(); retire clears it, so that
    // retirement happens once.
    bool mainSeen = false;
    // Starts at 1 so that 0 can mean "any login" for a Lease; each retire adds one.
    quint64 generation = 1;
    // Never reset, so clone names stay unique across generations, e.g. "cnn:3:7".
    quint64 cloneCounter = 0;
    QList<Clone> clones;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Called with the registry locked and no handle to the clone left.
void removeClone(Registry& r, int i)
{
    // Copied first, because removeAt destroys the element holding it.
    const QString name = r.clones.at(i).name;
    r.clones.removeAt(i);
    QSqlDatabase::removeDatabase(name);
}

// Ends the current login's clones: idle ones now, busy ones when released.
void retire(Registry& r)
{
    // Moving the generation first makes every clone stale, busy ones included, so their Leases
    // remove them when they end.
    ++r.generation;
    r.mainSeen = false;
    r.mainOwner.clear();
    // Walks backwards so that removing index i does not shift the clones still to be visited.
    for (int i = r.clones.size() - 1; i >= 0; --i) {
        if (r.clones.at(i).busy == 0)
            removeClone(r, i);
    }
}

// Drops idle clones whose thread object is gone; ones still leased wait for their Lease's end.
void removeDeadClones(Registry& r)
{
    for (int i = r.clones.size() - 1; i >= 0; --i) {
        if (r.clones.at(i).owner.isNull() && r.clones.at(i).busy == 0)
            removeClone(r, i);
    }
}

// Returns the index of the live clone made for thread, or -1; the caller checks its generation.
int findClone(const Registry& r, QThread* thread)
{
    for (int i = 0; i < r.clones.size(); ++i) {
        const Clone& c = r.clones.at(i);
        if (c.ownerAddress == thread && !c.owner.isNull())
            return i;
    }
    return -1;
}

bool ownsMain(const Registry& r, QThread* thread)
{
    if (!r.mainOwner.isNull())
        return r.mainOwner.data() == thread;
    // "cnn" was added outside open(): Qt hands it only to its own thread.
    return QSqlDatabase::database(QLatin1String(MainName), false).isValid();
}

} // namespace

QString DatabaseConnections::mainName()
{
    return QLatin1String(MainName);
}

// Retiring first means clones of the previous login, even busy ones, never serve the new file.
bool DatabaseConnections::open(const QString& fileName)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    retire(r);
    if (QSqlDatabase::contains(QLatin1String(MainName)))
        QSqlDatabase::removeDatabase(QLatin1String(MainName));

    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QLatin1String(Driver), QLatin1String(MainName));
        db.setDatabaseName(fileName);
        opened = db.open();
        if (!opened) {
            qWarning().noquote() << QStringLiteral("The database %1 cannot be opened (%2): contact requests and "
                                                   "privacy settings are not kept.")
                                        .arg(fileName, db.lastError().text());
        } else {
            // SQLite opens any file and fails only at the first statement:
            // say so now, once, rather than let every later one fail unseen.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
                qWarning().noquote() << QStringLiteral("The database %1 is damaged or not a database (%2): contact "
                                                       "requests and privacy settings are not kept until it is "
                                                       "moved away.")
                                            .arg(fileName, probe.lastError().text());
        }
    }
    // With "cnn" removed, every later Lease finds no connection; mainSeen stays false from retire.
    if (!opened) {
        QSqlDatabase::removeDatabase(QLatin1String(MainName));
        return false;
    }
    // Recorded so that ownsMain compares threads without asking Qt.
    r.mainOwner = QThread::currentThread();
    r.mainSeen = true;
    return true;
}

// Like open() without a new file: the generation moves on, idle clones go now and busy ones at
// their Lease's end.
void DatabaseConnections::close()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    retire(r);
    if (QSqlDatabase::contains(QLatin1String(MainName)))
        QSqlDatabase::removeDatabase(QLatin1String(MainName));
}

// Callers keep this value and pass it to a Lease to act only on that login.
quint64 DatabaseConnections::generation()
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    return r.generation;
}

// Leaves m_name empty when "cnn" is absent, the requested generation is stale, this thread's clone
// of an older login is still busy, or a clone cannot be opened.
DatabaseConnections::Lease::Lease(quint64 generation)
{
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    if (!QSqlDatabase::contains(QLatin1String(MainName))) {
        // "cnn" was removed without close(): its clones end with it.
        if (r.mainSeen)
            retire(r);
        return;
    }
    // Also set when "cnn" was added outside open(), so its later disappearance retires clones too.
    r.mainSeen = true;
    // With generation 4 asked for after a new login moved it to 5, no connection is given.
    if (generation != 0 && generation != r.generation)
        return;

    QThread* self = QThread::currentThread();
    removeDeadClones(r);
    int i = findClone(r, self);
    // A clone of an older login is never reused: if a Lease on this thread still holds it, this
    // Lease gets nothing; if it is idle, a new clone replaces it.
    if (i >= 0 && r.clones.at(i).generation != r.generation) {
        if (r.clones.at(i).busy > 0)
            return;
        removeClone(r, i);
        i = -1;
    }
    if (i < 0) {
        // The owning thread uses "cnn" itself; m_clone stays false, so the destructor changes
        // nothing.
        if (ownsMain(r, self)) {
            m_name = QLatin1String(MainName);
            m_generation = r.generation;
            return;
        }
        Clone c;
        c.name = QStringLiteral("%1:%2:%3").arg(QLatin1String(MainName)).arg(r.generation).arg(++r.cloneCounter);
        c.owner = self;
        c.ownerAddress = self;
        c.generation = r.generation;
        bool opened = false;
        {
            // db leaves this scope before removeDatabase runs on the failure path.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(QLatin1String(MainName), c.name);
            opened = db.open();
        }
        if (!opened) {
            qDebug() << "DatabaseConnections: cannot open a connection for this thread";
            QSqlDatabase::removeDatabase(c.name);
            return;
        }
        r.clones.append(c);
        i = r.clones.size() - 1;
    }
    // Counts nested Leases on the same thread; each destructor takes one off.
    ++r.clones[i].busy;
    m_name = r.clones.at(i).name;
    m_generation = r.generation;
    m_clone = true;
}

// Finds the clone by name because its index may have shifted; if the login moved on while it was
// leased, the last release removes it.
DatabaseConnections::Lease::~Lease()
{
    if (!m_clone)
        return;
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    for (int i = 0; i < r.clones.size(); ++i) {
        Clone& c = r.clones[i];
        if (c.name != m_name)
            continue;
        if (--c.busy == 0 && c.generation != r.generation)
            removeClone(r, i);
        // Names are unique, so the first match is the only one.
        return;
    }
}

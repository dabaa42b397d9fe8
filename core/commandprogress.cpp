/*
 * Keeps per-id outstanding amounts under one mutex: add raises an id by 100 per occurrence, and
 * reduce lowers it and erases it at zero or below. Publish reports snapshots outside the lock and
 * loops until no change is left unreported.
 */
#include "commandprogress.h"

#include <QMutexLocker>

CommandProgress::CommandProgress(Reporter reporter)
    : m_reporter(std::move(reporter))
{
}

void CommandProgress::setReporter(Reporter reporter)
{
    QMutexLocker locker(&m_mutex);
    m_reporter = std::move(reporter);
}

void CommandProgress::add(const QStringList& ids)
{
    if (ids.isEmpty())
        return;
    QMutexLocker locker(&m_mutex);
    for (const QString& id : ids)
        m_table[id] += 100;
    m_changed = true;
}

void CommandProgress::reduce(const QString& id, int amount)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_table.find(id);
    // An unknown id changes nothing and marks nothing for a report.
    if (it == m_table.end())
        return;
    it.value() -= amount;
    if (it.value() <= 0)
        m_table.erase(it);
    m_changed = true;
}

void CommandProgress::clear()
{
    QMutexLocker locker(&m_mutex);
    m_table.clear();
    // Cleared at log-out: nobody is told until the next change.
    m_changed = false;
}

QMap<QString, int> CommandProgress::table()
{
    QMutexLocker locker(&m_mutex);
    return m_table;
}

void CommandProgress::publish()
{
    QMutexLocker locker(&m_mutex);
    // Whoever is reporting already will send this change too.
    if (m_reporting || !m_changed)
        return;
    m_reporting = true;
    while (m_changed) {
        m_changed = false;
        QMap<QString, QVariant> snapshot;
        for (auto it = m_table.constBegin(); it != m_table.constEnd(); ++it)
            snapshot.insert(it.key(), it.value());
        // The copy keeps a setReporter call made during the report from touching the reporter that
        // is running.
        const Reporter reporter = m_reporter;
        locker.unlock();
        if (reporter)
            reporter(snapshot);
        // Changes made while the lock was released set m_changed again, so the loop reports once
        // more.
        locker.relock();
    }
    m_reporting = false;
}

void CommandProgress::announce()
{
    {
        QMutexLocker locker(&m_mutex);
        m_changed = true;
    }
    publish();
}

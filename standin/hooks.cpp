/*
 * Keeps the tests' instructions as countdown tables keyed by command or web path. Each lookup
 * through take uses up one entry and erases it when its count reaches zero. next checks drops
 * first and returns at once, so a dropped request uses up neither a refusal nor a delay; otherwise
 * one request may be both refused and delayed. Setting a count of zero or less removes the rule,
 * and clear resets every table, the store failures and the exchange batch.
 */
#include "hooks.h"

namespace {
const QString Any = QStringLiteral("*");
}

bool Hooks::take(QHash<QString, Counted>& table, const QString& key, Counted* out)
{
    // The exact key is tried before "*", and at most one entry is used per call, so an exact rule
    // shields the wildcard until its count runs out.
    for (const QString& k : {key, Any}) {
        auto it = table.find(k);
        if (it == table.end())
            continue;
        *out = it.value();
        if (--it->count <= 0)
            table.erase(it);
        return true;
    }
    return false;
}

void Hooks::refuse(const QString& command, int count)
{
    if (count > 0)
        m_refusals.insert(command, {count, 0, QString()});
    else
        m_refusals.remove(command);
}

void Hooks::drop(const QString& command, int count)
{
    if (count > 0)
        m_drops.insert(command, {count, 0, QString()});
    else
        m_drops.remove(command);
}

void Hooks::delay(const QString& command, int count, int ms)
{
    if (count > 0 && ms > 0)
        m_delays.insert(command, {count, ms, QString()});
    else
        m_delays.remove(command);
}

Hooks::Action Hooks::next(const QString& command)
{
    Action action;
    Counted c;
    if (take(m_drops, command, &c)) {
        action.drop = true;
        return action;
    }
    if (take(m_refusals, command, &c))
        action.refuse = true;
    if (take(m_delays, command, &c))
        action.delayMs = c.delayMs;
    return action;
}

bool Hooks::takeStoreFailure()
{
    if (m_storeFailures <= 0)
        return false;
    --m_storeFailures;
    return true;
}

void Hooks::setWebMode(const QString& path, const QString& mode, int count)
{
    if (count > 0 && !mode.isEmpty())
        m_web.insert(path, {count, 0, mode});
    else
        m_web.remove(path);
}

QString Hooks::nextWebMode(const QString& path)
{
    Counted c;
    return take(m_web, path, &c) ? c.mode : QString();
}

void Hooks::clear()
{
    m_refusals.clear();
    m_drops.clear();
    m_delays.clear();
    m_web.clear();
    m_storeFailures = 0;
    m_exchangeBatch = DefaultExchangeBatch;
}

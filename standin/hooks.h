#ifndef HOOKS_H
#define HOOKS_H

#include <QHash>
#include <QString>

// What tests asked the stand-in to do differently, counted down per use.
class Hooks
{
public:
    static constexpr int DefaultExchangeBatch = 50;

    struct Action
    {
        bool refuse = false;
        bool drop = false; // no reply at all
        int delayMs = 0;
    };

    // For the next count requests whose "command" is command ("*": any).
    void refuse(const QString& command, int count);
    void drop(const QString& command, int count);
    void delay(const QString& command, int count, int ms);
    Action next(const QString& command);

    void failStores(int count) { m_storeFailures = qMax(0, count); }
    bool takeStoreFailure();

    void setExchangeBatch(int count) { m_exchangeBatch = count > 0 ? count : DefaultExchangeBatch; }
    int exchangeBatch() const { return m_exchangeBatch; }

    // Web answers for a path: "404", "302", "slow", "truncated", "error", or
    // "stream:<bytes>", zeros without a length.
    void setWebMode(const QString& path, const QString& mode, int count);
    QString nextWebMode(const QString& path);

    void clear();

private:
    struct Counted
    {
        int count = 0;
        int delayMs = 0;
        QString mode;
    };
    static bool take(QHash<QString, Counted>& table, const QString& key, Counted* out);

    QHash<QString, Counted> m_refusals;
    QHash<QString, Counted> m_drops;
    QHash<QString, Counted> m_delays;
    QHash<QString, Counted> m_web;
    int m_storeFailures = 0;
    int m_exchangeBatch = DefaultExchangeBatch;
};

#endif

#ifndef COMMANDPROGRESS_H
#define COMMANDPROGRESS_H

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// What is still outstanding per notification id ("notifymessageid"): 100 for
// each record not delivered yet. Changes only mark the table; publish()
// reports it, with no lock held while the reporter runs, so a plug-in may
// add records from its handler. Changes made while a report runs are
// reported again by that report's thread, so the last report always shows
// the table as it is.
class CommandProgress
{
public:
    typedef std::function<void(const QMap<QString, QVariant>&)> Reporter;

    explicit CommandProgress(Reporter reporter = Reporter());

    void setReporter(Reporter reporter);

    void add(const QStringList& ids);
    void reduce(const QString& id, int amount);
    void clear();
    QMap<QString, int> table();

    // Reports the table if it changed since the last report.
    void publish();
    // Reports the table whether or not it changed.
    void announce();

private:
    QMutex m_mutex;
    QMap<QString, int> m_table;
    bool m_changed = false;
    bool m_reporting = false;
    Reporter m_reporter;
};

#endif

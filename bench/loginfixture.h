#ifndef BENCH_LOGINFIXTURE_H
#define BENCH_LOGINFIXTURE_H

#include "cdatamodels.h"
#include "cuserslist.h"
#include "freeport.h"
#include "mainclass.h"
#include "standincontrol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardItemModel>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <functional>

// What the login benchmarks share: the stand-in's user with a long contact
// list, waiting in the event loop, and the hub's timed login.

constexpr int LoginTimeoutMs = 300000;

inline QJsonObject fixtureWith(const QString& user, int contacts)
{
    const QStringList first{QStringLiteral("Anna"), QStringLiteral("Bartek"), QStringLiteral("Łucja"),
                            QStringLiteral("Zoë"), QStringLiteral("O'Neil"), QStringLiteral("Émile")};
    // Contacts need not be users of the service: the account carries their nodes.
    QJsonArray list;
    for (int i = 0; i < contacts; ++i) {
        list.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("contact%1").arg(i)},
                                {QStringLiteral("fullName"), first.at(i % first.size())
                                                                 + QStringLiteral(" Contact %1").arg(i)},
                                {QStringLiteral("city"), QStringLiteral("Oslo")},
                                {QStringLiteral("status"), 1 + i % 3}});
    }
    QJsonObject entry = StandinProcess::user(user, QStringLiteral("pw"), freePort());
    entry.insert(QStringLiteral("contacts"), list);
    return QJsonObject{{QStringLiteral("users"), QJsonArray{entry}}};
}

// Runs the event loop until done() holds, looking every tickMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs, int tickMs = 1)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(tickMs);
    if (!done())
        loop.exec();
    return done();
}


// Log-out loads the model from the empty account, so the next login starts
// from no rows; whatever is still queued for the model runs here, not inside
// the next timed login.
inline bool logOut(MainClass* hub)
{
    hub->unloadUserData();
    QStandardItemModel* contacts = hub->dataModels()->usersList();
    QCoreApplication::sendPostedEvents(contacts);
    return waitUntil([contacts] { return contacts->rowCount() == 0; }, 10000);
}

// Every row shows the status the server gave (off-line: no contact is a user),
// in place of the account's own (1 to 3) and the post-login refresh's -1.
inline bool statusesShown(QStandardItemModel* contacts)
{
    for (int row = 0; row < contacts->rowCount(); ++row) {
        if (contacts->item(row)->data(CUsersList::UserStatusRole).toInt() != 0)
            return false;
    }
    return true;
}

// One login: milliseconds from the call until the model holds count rows,
// and (in *shownMs) until it shows the statuses the post-login refresh
// fetched; -1 on failure.
inline double timedLogin(MainClass* hub, const QString& user, int count, double* shownMs)
{
    QStandardItemModel* contacts = hub->dataModels()->usersList();
    QElapsedTimer timer;
    timer.start();
    if (!hub->loadUserData(user, QStringLiteral("pw"))) {
        std::fprintf(stderr, "login of %s failed\n", qPrintable(user));
        return -1;
    }
    if (!waitUntil([contacts, count] { return contacts->rowCount() == count; }, LoginTimeoutMs)) {
        std::fprintf(stderr, "%s: %d rows, expected %d\n", qPrintable(user), contacts->rowCount(), count);
        return -1;
    }
    const double filledMs = double(timer.nsecsElapsed()) / 1e6;
    // Looked at every millisecond, so the figure is not up to a tick late
    // (the empty list's is not late at all): until the last status is shown
    // a look ends at the first row still waiting, which takes next to nothing
    // from the thread that updates the rows.
    if (!waitUntil([contacts] { return statusesShown(contacts); }, LoginTimeoutMs)) {
        std::fprintf(stderr, "%s: the statuses did not arrive\n", qPrintable(user));
        return -1;
    }
    *shownMs = double(timer.nsecsElapsed()) / 1e6;
    return filledMs;
}

#endif

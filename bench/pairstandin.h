#ifndef BENCH_PAIRSTANDIN_H
#define BENCH_PAIRSTANDIN_H

#include "standincontrol.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

// What the peer link benchmarks share: a stand-in with alice ("alice-pw")
// and bob ("bob-pw"), this process's client pointed at it.
inline bool startAliceAndBob(StandinProcess& standin)
{
    QString error;
    const QJsonObject fixture{{QStringLiteral("users"),
                               QJsonArray{StandinProcess::user(QStringLiteral("alice"), QStringLiteral("alice-pw")),
                                          StandinProcess::user(QStringLiteral("bob"), QStringLiteral("bob-pw"))}}};
    if (!standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error)) {
        std::fprintf(stderr, "no stand-in: %s\n", qPrintable(error));
        return false;
    }
    standin.pointClientAt();
    return true;
}

#endif

// Records per second for MtkConfig's binary and text forms, beside a plain
// QDataStream that writes and reads the same keys and values, in one run;
// then one line per goal saying whether it is met: the binary form
// serialised at least as fast as the plain stream, for both records.
//
// Usage: bench_mtkconfig [milliseconds per measurement, default 500]

#include "mtkconfig.h"

#include <QByteArray>
#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <QString>
#include <QUuid>
#include <QVector>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Keeps the compiler from dropping work whose result is otherwise unused.
volatile qint64 g_sink = 0;

qint64 g_budgetNs = 500LL * 1000 * 1000;

// Runs op in batches until the budget is spent; returns calls per second.
double rate(const std::function<qint64()>& op)
{
    for (int i = 0; i < 3; ++i)
        g_sink = g_sink + op(); // warm caches and allocator
    qint64 calls = 0;
    int batch = 1;
    QElapsedTimer timer;
    timer.start();
    while (timer.nsecsElapsed() < g_budgetNs) {
        qint64 acc = 0;
        for (int i = 0; i < batch; ++i)
            acc += op();
        g_sink = g_sink + acc;
        calls += batch;
        if (batch < (1 << 16))
            batch *= 2;
    }
    return double(calls) * 1e9 / double(timer.nsecsElapsed());
}

struct Plain
{
    QVector<QString> keys;
    QVector<QByteArray> values;
};

QByteArray writePlain(const Plain& p)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_6);
    s << quint32(p.keys.size());
    for (int i = 0; i < p.keys.size(); ++i)
        s << p.keys.at(i) << p.values.at(i);
    return out;
}

Plain readPlain(const QByteArray& bytes)
{
    Plain p;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_6);
    quint32 n = 0;
    s >> n;
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        QString k;
        QByteArray v;
        s >> k >> v;
        p.keys.append(k);
        p.values.append(v);
    }
    return p;
}

Plain plainOf(const MtkConfig& r)
{
    Plain p;
    for (int i = 0; i < r.size(); ++i) {
        p.keys.append(r.GetKey(i));
        p.values.append(r.GetValue(i));
    }
    return p;
}

MtkConfig typicalRecord()
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), QStringLiteral("Plugin::chat:::message"));
    r.sv(QStringLiteral("username"), QStringLiteral("alice"));
    r.sv(QStringLiteral("fullName"), QStringLiteral("Alice J\u00fcrgensen"));
    r.sv(QStringLiteral("city"), QStringLiteral("K\u00f8benhavn"));
    r.SetValue(QStringLiteral("status"), 1);
    r.SetValue(QStringLiteral("gender"), 2);
    r.sv(QStringLiteral("sendNotifications"), QStringLiteral("true"));
    r.sv(QStringLiteral("exchangecommandreceiver"), QStringLiteral("bob"));
    r.SetValue(QStringLiteral("text"), QByteArray("Hello Bob, see you at eight? The usual place.").repeated(3));
    return r;
}

MtkConfig partRecord()
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), QStringLiteral("User::bufferedCommand"));
    r.sv(QStringLiteral("commandid"), QUuid::createUuid().toString());
    r.SetValue(QStringLiteral("part"), 0);
    r.SetValue(QStringLiteral("totalsize"), 3);
    QByteArray data(65536, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char((i * 131) ^ (i >> 8));
    r.SetValue(QStringLiteral("data"), data);
    return r;
}

void row(const char* what, double ours, double plain)
{
    if (plain > 0)
        std::printf("  %-22s %14.0f %14.0f %9.2f\n", what, ours, plain, ours / plain);
    else
        std::printf("  %-22s %14.0f %14s %9s\n", what, ours, "-", "-");
}

// The binary form beside the plain stream: serialise and parse ratios.
struct Ratios
{
    double serialise = 0;
    double parse = 0;
};

Ratios scenario(const char* name, const MtkConfig& record)
{
    const QByteArray binary = record.SerializeConfigBinary();
    const QString text = record.SerializeConfig();
    const Plain plain = plainOf(record);
    const QByteArray plainBytes = writePlain(plain);

    // Check once that both sides really do the same work.
    MtkConfig check;
    if (!check.DeserializeConfigBinary(binary) || check != record || readPlain(plainBytes).keys != plain.keys
        || !check.DeserializeConfig(text) || check != record) {
        std::fprintf(stderr, "%s: round trip failed, numbers would be meaningless\n", name);
        std::exit(1);
    }

    std::printf("%s: %d keys, binary %d bytes, text %d characters, plain stream %d bytes\n", name, record.size(),
                int(binary.size()), int(text.size()), int(plainBytes.size()));
    std::printf("  %-22s %14s %14s %9s\n", "records/s", "MtkConfig", "QDataStream", "ratio");

    const double serBin = rate([&] { return qint64(record.SerializeConfigBinary().size()); });
    const double serPlain = rate([&] { return qint64(writePlain(plain).size()); });
    row("serialise binary", serBin, serPlain);

    const double parseBin = rate([&] {
        MtkConfig r;
        r.DeserializeConfigBinary(binary);
        return qint64(r.size());
    });
    const double parsePlain = rate([&] { return qint64(readPlain(plainBytes).keys.size()); });
    row("parse binary", parseBin, parsePlain);

    // The text form has no plain counterpart; its ratio is against the plain binary stream.
    const double serText = rate([&] { return qint64(record.SerializeConfig().size()); });
    row("serialise text", serText, serPlain);
    const double parseText = rate([&] {
        MtkConfig r;
        r.DeserializeConfig(text);
        return qint64(r.size());
    });
    row("parse text", parseText, parsePlain);
    std::printf("\n");
    return {serBin / serPlain, parseBin / parsePlain};
}

void goal(const char* name, const Ratios& ratios)
{
    std::printf("goal, %s serialised at least as fast as QDataStream: %s (%.2fx; parsed %.2fx)\n", name,
                ratios.serialise >= 1.0 ? "met" : "NOT met", ratios.serialise, ratios.parse);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        const long ms = std::strtol(argv[1], nullptr, 10);
        if (ms > 0)
            g_budgetNs = qint64(ms) * 1000 * 1000;
    }
    std::printf("bench_mtkconfig: %lld ms per measurement; ratio = MtkConfig / QDataStream (above 1: faster)\n\n",
                static_cast<long long>(g_budgetNs / 1000000));
    const Ratios typical = scenario("typical 10-key record", typicalRecord());
    const Ratios part = scenario("record with a 64 KiB value", partRecord());
    goal("a typical 10-key record", typical);
    goal("a record with a 64 KiB value", part);
    return 0;
}

// The contact list model with 5,000 contacts: a whole load, one contact's
// status change and a search, in microseconds per call, beside a plain
// QStandardItemModel filled and sorted with the same rows in the same run;
// and the heap the loaded model holds.
//
// Usage: bench_contactmodel [contacts, default 5000] [rounds, default 20]

#include "cuserslist.h"
#include "ombrixaccount.h"
#include "vdatastructure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardItemModel>
#include <QStringList>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

struct Row
{
    QString user;
    QString name;
    int status;
};

QList<Row> makeRows(int count)
{
    const QStringList first{QStringLiteral("Anna"), QStringLiteral("Bartek"), QStringLiteral("Łucja"),
                            QStringLiteral("Zoë"), QStringLiteral("O'Neil"), QStringLiteral("Émile")};
    QList<Row> rows;
    for (int i = 0; i < count; ++i) {
        rows.append({QStringLiteral("user%1").arg(i),
                     first.at(i % first.size()) + QStringLiteral(" Contact %1").arg((i * 7919) % count),
                     (i * 31) % 4});
    }
    return rows;
}

QSharedPointer<OmbrixAccount> makeAccount(const QList<Row>& rows)
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    for (const Row& row : rows) {
        VDataStructure node;
        node.sv(QStringLiteral("section"), row.user);
        node.sv(QStringLiteral("username"), row.user);
        node.sv(QStringLiteral("fullName"), row.name);
        node.sv(QStringLiteral("status"), QString::number(row.status));
        account->getContacts()->AddStructure(node);
    }
    return account;
}

// A text of its own, as one read from the contact tree is.
QString own(const QString& text)
{
    return QString(text.constData(), text.size());
}

// The same rows in a plain model: the sort key as text and the same roles.
QStandardItem* plainItem(const Row& row)
{
    QStandardItem* item = new QStandardItem(CUsersList::sortKey(false, row.status, row.name));
    item->setData(own(row.user), CUsersList::UserNameRole);
    item->setData(row.status, CUsersList::UserStatusRole);
    item->setData(own(row.name), CUsersList::FullNameRole);
    item->setData(0, CUsersList::DownloadProgressRole);
    item->setData(0, CUsersList::UploadProgressRole);
    item->setData(QString(), CUsersList::ActivityRole);
    return item;
}

void fillPlain(QStandardItemModel& model, const QList<Row>& rows, const QString& filter)
{
    model.clear();
    const QString needle = filter.toLower();
    for (const Row& row : rows) {
        if (filter.isEmpty() || row.name.toLower().contains(needle) || row.user.toLower().contains(needle))
            model.appendRow(plainItem(row));
    }
    model.sort(0);
}

// Microseconds per call of op over rounds calls, after one warm-up call.
double perCall(int rounds, const std::function<void(int)>& op)
{
    op(0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        op(i + 1);
    return double(timer.nsecsElapsed()) / 1000.0 / rounds;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

long statusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void report(const char* what, double model, double plain)
{
    std::printf("%-34s %12.1f us %12.1f us %8.2f\n", what, model, plain, plain > 0 ? model / plain : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    if (count <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_contactmodel [contacts] [rounds]\n");
        return 2;
    }

    const QList<Row> rows = makeRows(count);
    const QSharedPointer<OmbrixAccount> account = makeAccount(rows);
    const CModelEnvironment environment([account] { return account; }, [] { return nullptr; }, nullptr, nullptr);

    // Memory first, on a fresh heap high-water mark as far as we can.
    malloc_trim(0);
    const size_t heapBefore = heapInUse();
    const long hwmBefore = statusKb("VmHWM:");
    std::unique_ptr<CUsersList> model(new CUsersList(environment));
    model->loadContacts();
    QCoreApplication::sendPostedEvents();
    const size_t modelHeap = heapInUse() - heapBefore;
    const long modelHwm = statusKb("VmHWM:") - hwmBefore;

    const size_t plainBefore = heapInUse();
    std::unique_ptr<QStandardItemModel> plain(new QStandardItemModel);
    fillPlain(*plain, rows, QString());
    const size_t plainHeap = heapInUse() - plainBefore;
    if (model->rowCount() != count || plain->rowCount() != count) {
        std::fprintf(stderr, "rows: model %d, plain %d, expected %d\n", model->rowCount(), plain->rowCount(), count);
        return 1;
    }

    std::printf("contacts: %d, rounds: %d\n", count, rounds);
    std::printf("%-34s %15s %15s %8s\n", "operation", "CUsersList", "plain model", "ratio");

    const double load = perCall(rounds, [&](int) {
        model->loadContacts();
        QCoreApplication::sendPostedEvents();
    });
    const double plainLoad = perCall(rounds, [&](int) { fillPlain(*plain, rows, QString()); });
    report("loadContacts (queued, run)", load, plainLoad);

    const int changes = rounds * 25;
    const double change = perCall(changes, [&](int i) {
        const Row& row = rows.at((i * 997) % count);
        account->getContacts()->setSetting(row.user + QStringLiteral("/status"), QByteArray::number((i + 1) % 4));
        model->slotContactChanged(row.user);
    });
    const double plainChange = perCall(changes, [&](int i) {
        const Row& row = rows.at((i * 997) % count);
        const int status = (i + 1) % 4;
        for (int r = 0; r < plain->rowCount(); ++r) {
            QStandardItem* item = plain->item(r);
            if (item->data(CUsersList::UserNameRole).toString() == row.user) {
                item->setData(status, CUsersList::UserStatusRole);
                item->setText(CUsersList::sortKey(false, status, row.name));
            }
        }
        plain->sort(0);
    });
    report("one contact's status change", change, plainChange);

    const QStringList filters{QString(), QStringLiteral("contact 1"), QStringLiteral("ŁUC"), QStringLiteral("zzz")};
    for (const QString& filter : filters) {
        const double search = perCall(rounds, [&](int) { model->filterUsers(filter); });
        const double plainSearch = perCall(rounds, [&](int) { fillPlain(*plain, rows, filter); });
        const QByteArray label = QStringLiteral("filterUsers(\"%1\") %2 rows").arg(filter).arg(model->rowCount()).toUtf8();
        report(label.constData(), search, plainSearch);
    }

    std::printf("\nheap held by the loaded model:   CUsersList %zu KiB, plain model %zu KiB, ratio %.2f\n",
                modelHeap / 1024, plainHeap / 1024, plainHeap ? double(modelHeap) / double(plainHeap) : 0.0);
    std::printf("peak resident set growth while loading (VmHWM): %ld KiB\n", modelHwm);
    return 0;
}

// The contact list model at several list sizes, each figure beside its
// baseline measured in the same run:
// - one contact's status change, against a bare QStandardItemModel that
//   finds the row through a hash and moves it to its place by binary search;
// - each keystroke of a search typed letter by letter (median call), against
//   a QSortFilterProxyModel over the whole sorted list in a bare model that
//   keeps the same rows (display name or user name holding the text, case
//   folded): Qt's own way of filtering a list, not the program's algorithm;
// - a whole load, against the bare model filled and sorted;
// then one line per goal saying whether it is met, and the heap the loaded
// model holds.
//
// Usage: bench_contactmodel [contacts ...] (default 500 5000 50000)

#include "cuserslist.h"
#include "ombrixaccount.h"
#include "vdatastructure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringList>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The goals: a status change under 1 ms, a narrowing keystroke within this
// factor of the proxy at these many contacts, and every keystroke at the
// largest of them under 100 ms.
constexpr double StatusGoalUs = 1000;
constexpr double FilterGoalRatio = 2.0;
const QList<int> FilterGoalContacts{5000, 50000};
constexpr double KeystrokeGoalUs = 100000;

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

// The same rows in a bare model: the sort key as text and the same roles.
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

void fillPlain(QStandardItemModel& model, const QList<Row>& rows)
{
    model.clear();
    for (const Row& row : rows)
        model.appendRow(plainItem(row));
    model.sort(0);
}

// The bare model's cheapest status change: the item through a hash, out of
// its row and back in where a binary search puts it.
void movePlain(QStandardItemModel& model, QStandardItem* item, int status, const QString& name)
{
    const QList<QStandardItem*> taken = model.takeRow(item->row());
    item->setData(status, CUsersList::UserStatusRole);
    item->setText(CUsersList::sortKey(false, status, name));
    const QString key = item->text();
    int low = 0;
    int high = model.rowCount();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (key < model.item(middle)->text())
            high = middle;
        else
            low = middle + 1;
    }
    model.insertRow(low, taken);
}

// The keystroke's baseline: Qt's proxy keeping the rows whose display name or
// user name holds the text, whatever the letter case.
class ContactFilterProxy : public QSortFilterProxyModel
{
public:
    void setText(const QString& text)
    {
        m_text = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (m_text.isEmpty())
            return true;
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        return index.data(CUsersList::FullNameRole).toString().contains(m_text, Qt::CaseInsensitive)
            || index.data(CUsersList::UserNameRole).toString().contains(m_text, Qt::CaseInsensitive);
    }

private:
    QString m_text;
};

// The user names of the rows, top to bottom.
QStringList userNames(const QAbstractItemModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data(CUsersList::UserNameRole).toString());
    return names;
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

// Microseconds of the median call of op, each call after an untimed setup
// call: one call held up by the machine does not make the figure.
double perCallAfter(int rounds, const std::function<void()>& setup, const std::function<void()>& op)
{
    setup();
    op();
    QList<double> calls;
    QElapsedTimer timer;
    for (int i = 0; i < std::max(3, rounds); ++i) {
        setup();
        timer.start();
        op();
        calls.append(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(calls.begin(), calls.end());
    return calls.at(calls.size() / 2);
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void report(const QString& what, double model, double plain)
{
    std::printf("  %-38s %12.1f us %12.1f us %8.2f\n", qPrintable(what), model, plain, plain > 0 ? model / plain : 0.0);
}

struct Figures
{
    int contacts = 0;
    double statusUs = 0;
    int moves = 0;
    int layouts = 0;
    int resets = 0;
    double worstKeystrokeRatio = 0;
    double worstKeystrokeUs = 0;
};

Figures benchCount(int count)
{
    Figures figures;
    figures.contacts = count;
    const int rounds = std::max(3, 100000 / count);
    const QList<Row> rows = makeRows(count);
    const QSharedPointer<OmbrixAccount> account = makeAccount(rows);
    const CModelEnvironment environment([account] { return account; }, [] { return nullptr; }, nullptr, nullptr);

    malloc_trim(0);
    const size_t heapBefore = heapInUse();
    std::unique_ptr<CUsersList> model(new CUsersList(environment));
    model->loadContacts();
    QCoreApplication::sendPostedEvents();
    const size_t modelHeap = heapInUse() - heapBefore;
    const size_t plainBefore = heapInUse();
    std::unique_ptr<QStandardItemModel> plain(new QStandardItemModel);
    fillPlain(*plain, rows);
    const size_t plainHeap = heapInUse() - plainBefore;
    if (model->rowCount() != count || plain->rowCount() != count) {
        std::fprintf(stderr, "rows: model %d, plain %d, expected %d\n", model->rowCount(), plain->rowCount(), count);
        std::exit(1);
    }

    std::printf("contacts: %d, rounds: %d\n", count, rounds);
    std::printf("  %-38s %15s %15s %8s\n", "operation", "CUsersList", "baseline", "ratio");

    const double load = perCall(rounds, [&](int) {
        model->loadContacts();
        QCoreApplication::sendPostedEvents();
    });
    const double plainLoad = perCall(rounds, [&](int) { fillPlain(*plain, rows); });
    report(QStringLiteral("load (bare: fill and sort)"), load, plainLoad);

    const int changes = rounds * 25;
    const VDataStructurePtr tree = account->getContacts();
    int moves = 0;
    int reinserted = 0;
    int layouts = 0;
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsMoved, [&moves] { ++moves; });
    // A row that no persistent index holds moves by leaving and coming back.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, [&reinserted] { ++reinserted; });
    QObject::connect(model.get(), &QAbstractItemModel::layoutChanged, [&layouts] { ++layouts; });
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    figures.statusUs = perCall(changes, [&](int i) {
        const Row& row = rows.at((i * 997) % count);
        tree->setSetting(row.user + QStringLiteral("/status"), QByteArray::number((i + 1) % 4));
        model->slotContactChanged(row.user);
    });
    figures.moves = moves + reinserted;
    figures.layouts = layouts;
    figures.resets = resets;
    QHash<QString, QStandardItem*> plainItems;
    for (int r = 0; r < plain->rowCount(); ++r)
        plainItems.insert(plain->item(r)->data(CUsersList::UserNameRole).toString(), plain->item(r));
    const double plainChange = perCall(changes, [&](int i) {
        const Row& row = rows.at((i * 997) % count);
        tree->setSetting(row.user + QStringLiteral("/status"), QByteArray::number((i + 1) % 4));
        movePlain(*plain, plainItems.value(row.user), (i + 1) % 4, row.name);
    });
    report(QStringLiteral("one status change (bare: hash, move)"), figures.statusUs, plainChange);
    std::printf("  %-38s %d changes: %d rows moved (%d by removal and insertion), %d layout changes, %d resets\n",
                "", changes + 1, figures.moves, reinserted, figures.layouts, figures.resets);

    // A search typed letter by letter; the goal counts the keystrokes that
    // leave fewer rows than the one before. The proxy filters the bare
    // model, which holds the whole list in the same order.
    ContactFilterProxy proxy;
    proxy.setSourceModel(plain.get());
    const QString typed = QStringLiteral("émile contact 1");
    int shown = count;
    for (int length = 1; length <= typed.size(); ++length) {
        const QString filter = typed.left(length);
        const QString previous = typed.left(length - 1);
        const double search = perCallAfter(
            rounds, [&] { model->filterUsers(previous); }, [&] { model->filterUsers(filter); });
        const double plainSearch = perCallAfter(
            rounds,
            [&] {
                proxy.setText(previous);
                proxy.rowCount();
            },
            [&] {
                proxy.setText(filter);
                proxy.rowCount();
            });
        if (userNames(*model) != userNames(proxy)) {
            std::fprintf(stderr, "filter \"%s\": the model's %d rows differ from the proxy's %d\n", qPrintable(filter),
                         model->rowCount(), proxy.rowCount());
            std::exit(1);
        }
        figures.worstKeystrokeUs = std::max(figures.worstKeystrokeUs, search);
        if (model->rowCount() < shown)
            figures.worstKeystrokeRatio = std::max(figures.worstKeystrokeRatio, search / plainSearch);
        report(QStringLiteral("keystroke \"%1\" -> %2 rows%3")
                   .arg(filter)
                   .arg(model->rowCount())
                   .arg(model->rowCount() < shown ? QStringLiteral(", narrows") : QString()),
               search, plainSearch);
        shown = model->rowCount();
    }
    std::printf("  heap held by the loaded model: CUsersList %zu KiB, bare model %zu KiB\n\n", modelHeap / 1024,
                plainHeap / 1024);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(std::atoi(argv[i]));
    if (counts.isEmpty())
        counts = {500, 5000, 50000};
    if (std::any_of(counts.begin(), counts.end(), [](int count) { return count <= 0; })) {
        std::fprintf(stderr, "usage: bench_contactmodel [contacts ...]\n");
        return 2;
    }

    QList<Figures> all;
    for (int count : qAsConst(counts))
        all.append(benchCount(count));

    for (const Figures& f : qAsConst(all)) {
        const bool met = f.statusUs < StatusGoalUs && f.layouts == 0 && f.resets == 0 && f.moves > 0;
        std::printf("goal, status change under 1 ms at %d contacts as a row move: %s (%.1f us, %d moves, %d layout "
                    "changes, %d resets)\n",
                    f.contacts, met ? "met" : "NOT met", f.statusUs, f.moves, f.layouts, f.resets);
    }
    for (const int contacts : FilterGoalContacts) {
        const auto f = std::find_if(all.cbegin(), all.cend(), [contacts](const Figures& f) { return f.contacts == contacts; });
        if (f == all.cend()) {
            std::printf("goal, a narrowing keystroke within %.0fx of the proxy at %d contacts: not measured\n",
                        FilterGoalRatio, contacts);
            continue;
        }
        std::printf("goal, a narrowing keystroke within %.0fx of the proxy at %d contacts: %s (worst %.2fx)\n",
                    FilterGoalRatio, contacts, f->worstKeystrokeRatio <= FilterGoalRatio ? "met" : "NOT met",
                    f->worstKeystrokeRatio);
    }
    const int largest = FilterGoalContacts.last();
    const auto f = std::find_if(all.cbegin(), all.cend(), [largest](const Figures& f) { return f.contacts == largest; });
    if (f == all.cend())
        std::printf("goal, every keystroke under %.0f ms at %d contacts: not measured\n", KeystrokeGoalUs / 1000, largest);
    else
        std::printf("goal, every keystroke under %.0f ms at %d contacts: %s (slowest %.1f ms)\n", KeystrokeGoalUs / 1000,
                    largest, f->worstKeystrokeUs < KeystrokeGoalUs ? "met" : "NOT met", f->worstKeystrokeUs / 1000);
    return 0;
}

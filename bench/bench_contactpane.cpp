// The widget contacts pane with many contacts, each figure beside a plain
// QTreeWidget measured in the same run:
// - filling the pane, against the plain tree filled with the same rows;
// - one contact's change (the pane walks every row to find the contact's),
//   against the plain tree finding the row through a hash;
// - painting one screenful of rows with QContactItemDelegate, against the
//   plain tree's default delegate painting the same rows.
//
// Usage: bench_contactpane [contacts] (default 5000)

#include "contactlist.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "uicontacts.h"
#include "vdatastructure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int RowHeight = 23;
constexpr int ScreenRows = 40;

QSharedPointer<OmbrixAccount> makeAccount(int count)
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    const VDataStructurePtr contacts = account->getContacts();
    for (int i = 0; i < count; ++i) {
        const QString user = QStringLiteral("user%1").arg(i);
        contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8(), true);
        contacts->setSetting(user + QStringLiteral("/fullName"), QStringLiteral("Contact %1").arg(i).toUtf8(), true);
        contacts->setSetting(user + QStringLiteral("/status"), QByteArray::number(i % 4), true);
        contacts->setSetting(user + QStringLiteral("/activities/chat"), i % 5 == 0 ? "1" : "0", true);
    }
    return account;
}

// Microseconds per run, the best of a few rounds.
double measure(int runs, const std::function<void()>& work)
{
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < runs; ++i)
            work();
        const double us = timer.nsecsElapsed() / 1000.0 / runs;
        best = round == 0 ? us : qMin(best, us);
    }
    return best;
}

void paintScreen(QTreeWidget* tree, QImage* canvas)
{
    QPainter painter(canvas);
    QAbstractItemDelegate* delegate = tree->itemDelegate();
    QStyleOptionViewItem option;
    option.initFrom(tree);
    for (int row = 0; row < ScreenRows; ++row) {
        option.rect = QRect(0, row * RowHeight, canvas->width(), RowHeight);
        delegate->paint(&painter, option, tree->model()->index(row, 0));
    }
}

void report(const char* what, double pane, double plain)
{
    std::printf("%-44s %12.1f us   plain tree %10.1f us   ratio %6.1f\n", what, pane, plain, pane / plain);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    MainClass* hub = MainClass::instance();
    hub->setAccount(makeAccount(count));
    std::printf("contacts: %d\n", count);

    uiContacts pane;
    QTreeWidget plain;
    plain.setSortingEnabled(true);
    QHash<QString, QTreeWidgetItem*> plainRows;
    const auto fillPlain = [&] {
        plain.clear();
        plainRows.clear();
        const VDataStructurePtr contacts = hub->account()->getContacts();
        QList<QTreeWidgetItem*> rows;
        for (int i = 0; i < contacts->count(); ++i) {
            const VDataStructurePtr contact = contacts->GetStructureByPos(i);
            const QString user = contact->gv(QStringLiteral("username"));
            auto* row = new QTreeWidgetItem(QStringList{QStringLiteral("0") + contact->gv(QStringLiteral("status")) + user});
            rows.append(row);
            plainRows.insert(user, row);
        }
        plain.addTopLevelItems(rows);
    };
    report("fill", measure(1, [&] { pane.fillContacts(); }), measure(1, fillPlain));

    const QString changed = QStringLiteral("user%1").arg(count / 2);
    report("one contact's change", measure(20, [&] { pane.slotContactChanged(changed); }),
           measure(20, [&] { plainRows.value(changed)->setText(0, QStringLiteral("02") + changed); }));

    QImage canvas(180, ScreenRows * RowHeight, QImage::Format_ARGB32_Premultiplied);
    report("one screenful of rows painted", measure(20, [&] { paintScreen(pane.contactList(), &canvas); }),
           measure(20, [&] { paintScreen(&plain, &canvas); }));
    hub->shutdown();
    return 0;
}

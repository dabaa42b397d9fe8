/*
 * Tests CUsersList, the contact list model, against a contact tree held by a test account. fill
 * writes contacts into that tree only; slotLoadContacts, filterUsers, addUser and
 * slotContactChanged then build or update rows, while contactChanged queues a change that tests
 * deliver with sendPostedEvents or wait for. The sort key checked throughout is an activity digit,
 * a status digit and the display name, e.g. "18Ann" for on-line Ann without an activity, and rows
 * must sit where a stable sort by that key puts them. Many tests also require that single changes
 * move rows without a model reset and that all work happens on the GUI thread.
 */
#include "cuserslist.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"

#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

// One contact of a table: user name, full name, status text, active activity.
struct ContactSpec
{
    // status is the raw text written into the tree, so empty, non-numeric and out-of-range values
    // can be tried; an empty activity means none is switched on.
    QString user;
    QString fullName;
    QString status;
    QString activity;
};
typedef QList<ContactSpec> ContactSpecs;
// Registered so a ContactSpecs list can be a QTest data column.
Q_DECLARE_METATYPE(ContactSpecs)

class TestCUsersList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sortKey_data();
    void sortKey();
    void order_data();
    void order();
    void activity_data();
    void activity();
    void loadLeavesNoRoleUndefined();
    void filter_data();
    void filter();
    void filterFillsActivities();
    void noAccountLeavesEmpty();
    void addUserTwiceThenDeleteBoth();
    void unknownUserChangesNothing();
    void progress_data();
    void progress();
    void statusChangeMovesRowWithoutReset();
    void singleChangeMovesAcrossRows_data();
    void singleChangeMovesAcrossRows();
    void changeThatKeepsTheOrderKeepsTheLayout();
    void burstOfChangesSortsOnce();
    void changeReadFromAnotherAccountIsReadAgain();
    void changesLandWhereAFullSortPutsThem_data();
    void changesLandWhereAFullSortPutsThem();
    void filterFollowsTheTree_data();
    void filterFollowsTheTree();
    void longListFiltersAndChanges();
    void workFromAPoolThreadRunsOnTheGuiThread_data();
    void workFromAPoolThreadRunsOnTheGuiThread();

private:
    void fill(const ContactSpecs& contacts);
    QModelIndex rowOf(const QString& user);

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CUsersList> m_model;
};

void TestCUsersList::init()
{
    m_world.reset(new TestWorld);
    m_model.reset(new CUsersList(m_world->environment()));
    watch(m_model.get());
}

void TestCUsersList::cleanup()
{
    m_model.reset();
    m_world.reset();
}

// Writes each contact into the test account's tree and switches on its activity if one is given;
// it never touches the model, so tests must load, filter or add afterwards.
void TestCUsersList::fill(const ContactSpecs& contacts)
{
    for (const ContactSpec& c : contacts) {
        addContact(m_world->account, c.user, c.fullName, c.status);
        if (!c.activity.isEmpty())
            setActivity(m_world->account, c.user, c.activity, true);
    }
}

// Linear search that returns the first row with this exact user name, so with duplicates from
// addUser it finds the upper row; it returns an invalid index when no row matches.
QModelIndex TestCUsersList::rowOf(const QString& user)
{
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex index = m_model->index(i, 0);
        if (index.data(CUsersList::UserNameRole).toString() == user)
            return index;
    }
    return QModelIndex();
}

// In the expected keys the second digit is 6 for status 3, 7 for 2, 8 for 1 and 9 for anything
// else, and the first digit is 0 with an active activity and 1 without; an empty full name falls
// back to the user name.
void TestCUsersList::sortKey_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("userStatus");

    QTest::newRow("on-line") << "Ann" << "1" << false << "18Ann" << 1;
    QTest::newRow("off-line") << "Ann" << "0" << false << "19Ann" << 0;
    QTest::newRow("away") << "Ann" << "2" << false << "17Ann" << 2;
    QTest::newRow("do not disturb") << "Ann" << "3" << false << "16Ann" << 3;
    QTest::newRow("activity") << "Ann" << "1" << true << "08Ann" << 1;
    QTest::newRow("no full name: user name") << "" << "1" << false << "18ann" << 1;
    QTest::newRow("missing status") << "Ann" << "" << false << "19Ann" << 0;
    QTest::newRow("non-numeric status") << "Ann" << "x1" << false << "19Ann" << 0;
    // Written while statuses are fetched after login: shown as off-line.
    QTest::newRow("not fetched yet") << "Ann" << "-1" << false << "19Ann" << -1;
    // UserStatusRole keeps the parsed number, -1 and 12 included, while empty and non-numeric text
    // read as 0; all four sort as off-line with digit 9.
    QTest::newRow("unknown code") << "Ann" << "12" << false << "19Ann" << 12;
}

void TestCUsersList::sortKey()
{
    QFETCH(QString, fullName);
    QFETCH(QString, status);
    QFETCH(bool, active);
    QFETCH(QString, key);
    QFETCH(int, userStatus);

    // Only the presence of an activity matters to the key, so any name such as "chat" will do.
    fill({{QStringLiteral("ann"), fullName, status, active ? QStringLiteral("chat") : QString()}});
    m_model->slotLoadContacts();
    // The change after the load is needed because a load alone does not read activities; without
    // it the "activity" row would show 18Ann.
    m_model->slotContactChanged(QStringLiteral("ann"));
    QCOMPARE(m_model->rowCount(), 1);
    const QModelIndex row = m_model->index(0, 0);
    QCOMPARE(row.data(Qt::DisplayRole).toString(), key);
    QCOMPARE(row.data(CUsersList::UserStatusRole).toInt(), userStatus);
    // FullNameRole also falls back to the user name when no full name is stored.
    QCOMPARE(row.data(CUsersList::FullNameRole).toString(), fullName.isEmpty() ? QStringLiteral("ann") : fullName);
}

void TestCUsersList::order_data()
{
    QTest::addColumn<ContactSpecs>("contacts");
    QTest::addColumn<QStringList>("order");

    // Keys: a 19A, b 18B, c 16C, d 17D, so ascending order gives c, d, b, a.
    QTest::newRow("statuses 3, 2, 1, 0")
        << ContactSpecs{{"a", "A", "0", ""}, {"b", "B", "1", ""}, {"c", "C", "3", ""}, {"d", "D", "2", ""}}
        << QStringList{"c", "d", "b", "a"};
    // b is off-line but active, so 09B sorts ahead of both 16A and 18C.
    QTest::newRow("activity before every status")
        << ContactSpecs{{"a", "A", "3", ""}, {"b", "B", "0", "call"}, {"c", "C", "1", ""}}
        << QStringList{"b", "a", "c"};
    // x has no full name, so its key 18x uses the user name, and 'x' sorts after 'A' and 'C'.
    QTest::newRow("same status by display name")
        << ContactSpecs{{"z", "Anna", "1", ""}, {"y", "Carl", "1", ""}, {"x", "", "1", ""}}
        << QStringList{"z", "y", "x"};
    // bob's -1 gives 19Bob, which sorts between 18Ann and 19Cat.
    QTest::newRow("not fetched sorts with off-line")
        << ContactSpecs{{"ann", "Ann", "1", ""}, {"bob", "Bob", "-1", ""}, {"cat", "Cat", "0", ""}}
        << QStringList{"ann", "bob", "cat"};
    // Keys are compared by code unit: 'B' (66) before 'b' (98) before 'É' (201), with no
    // locale-aware collation.
    QTest::newRow("plain comparison: capitals first")
        << ContactSpecs{{"a", "bob", "1", ""}, {"b", "Bob", "1", ""}, {"c", "Émile", "1", ""}}
        << QStringList{"b", "a", "c"};
    // All four keys are 18Ann, so the rows must keep the tree's insertion order m, c, x, a, not
    // the order of the user names.
    QTest::newRow("equal keys keep the tree's order")
        << ContactSpecs{{"m", "Ann", "1", ""}, {"c", "Ann", "1", ""}, {"x", "Ann", "1", ""}, {"a", "Ann", "1", ""}}
        << QStringList{"m", "c", "x", "a"};
}

void TestCUsersList::order()
{
    QFETCH(ContactSpecs, contacts);
    QFETCH(QStringList, order);

    fill(contacts);
    m_model->slotLoadContacts();
    // Every contact is changed once after the load so that activities are read.
    for (const ContactSpec& c : contacts)
        m_model->slotContactChanged(c.user);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), order);
}

void TestCUsersList::activity_data()
{
    QTest::addColumn<QStringList>("switches"); // name=value, in stored order
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QString>("key");

    QTest::newRow("none") << QStringList{} << "" << "18Ann";
    // ActivityRole names the first entry in stored order whose value is exactly 1, prefixed with
    // activity:/, and only then does the key's first digit become 0.
    QTest::newRow("first switched on wins") << QStringList{"a=0", "b=1", "c=1"} << "activity:/b" << "08Ann";
    QTest::newRow("all off") << QStringList{"a=0", "b=0"} << "" << "18Ann";
    // "true" and "11" are not exactly 1, so c wins even though a comes first.
    QTest::newRow("only exactly 1") << QStringList{"a=true", "b=11", "c=1"} << "activity:/c" << "08Ann";
}

void TestCUsersList::activity()
{
    QFETCH(QStringList, switches);
    QFETCH(QString, activity);
    QFETCH(QString, key);

    fill({{"ann", "Ann", "1", ""}});
    // Each switch is written as a raw setting under ann/activities/<name>, so values other than 1
    // can be stored.
    for (const QString& entry : switches) {
        const QStringList parts = entry.split(QLatin1Char('='));
        m_world->account->getContacts()->setSetting(QStringLiteral("ann/activities/") + parts.at(0),
                                                    parts.at(1).toUtf8());
    }
    m_model->slotLoadContacts();
    m_model->slotContactChanged(QStringLiteral("ann"));
    QCOMPARE(m_model->index(0, 0).data(CUsersList::ActivityRole), QVariant(activity));
    QCOMPARE(m_model->index(0, 0).data(Qt::DisplayRole).toString(), key);
}

// QML reads an unset role as undefined; every row must carry the activity
// text from the start, and its progress values.
void TestCUsersList::loadLeavesNoRoleUndefined()
{
    // ann has an activity and bob has no full name, so both kinds of fallback value are covered.
    fill({{"ann", "Ann", "1", "call"}, {"bob", "", "0", ""}});
    m_model->slotLoadContacts();
    QCOMPARE(m_model->rowCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const QModelIndex row = m_model->index(i, 0);
        // Every listed role must return a valid QVariant, even if it is only an empty string or 0;
        // the role number is printed on failure.
        for (int role : {int(CUsersList::UserNameRole), int(CUsersList::FullNameRole),
                         int(CUsersList::UserStatusRole), int(CUsersList::ActivityRole),
                         int(CUsersList::UploadProgressRole), int(CUsersList::DownloadProgressRole)})
            QVERIFY2(row.data(role).isValid(), qPrintable(QString::number(role)));
        // Right after a load the activity text is empty, even for ann, who has an activity.
        QCOMPARE(row.data(CUsersList::ActivityRole).toString(), QString());
        QCOMPARE(row.data(CUsersList::UploadProgressRole).toInt(), 0);
    }
    // A load does not read activities: the flag digit stays 1 until a change.
    QCOMPARE(rowOf("ann").data(Qt::DisplayRole).toString(), QStringLiteral("18Ann"));
}

void TestCUsersList::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("users");

    // Matching is case-folded on both sides against the display name, or against the user name:
    // "AN" finds Ann Smith and Jan Kowal.
    QTest::newRow("empty shows all") << "" << QStringList{"ann", "janek", "obrien", "sql", "lukasz", "zoe"};
    QTest::newRow("display or user name, case folded") << "AN" << QStringList{"ann", "janek"};
    QTest::newRow("quote") << "o'b" << QStringList{"obrien"};
    QTest::newRow("sql text") << "'); drop" << QStringList{"sql"};
    // Case folding also applies beyond ASCII: "ŁUKASZ ż" matches "Łukasz Żółw".
    QTest::newRow("non-ASCII, case folded") << "ŁUKASZ ż" << QStringList{"lukasz"};
    // No accent folding takes place: "zoë" matches the display name Zoë, not the user name zoe.
    QTest::newRow("accented") << "zoë" << QStringList{"zoe"};
    QTest::newRow("nothing") << "qqq" << QStringList{};
    // A percent sign is matched literally, and no name contains one.
    QTest::newRow("percent is plain text") << "%" << QStringList{};
}

void TestCUsersList::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, users);

    // The contacts are only in the tree, so filterUsers alone must build the rows from it.
    fill({{"ann", "Ann Smith", "1", ""},
          {"janek", "Jan Kowal", "1", ""},
          {"obrien", "Pat O'Brien", "1", ""},
          {"sql", "x'); DROP TABLE contacts;--", "1", ""},
          {"lukasz", "Łukasz Żółw", "1", ""},
          {"zoe", "Zoë", "1", ""}});
    m_model->filterUsers(filter);
    QStringList shown = column(*m_model, CUsersList::UserNameRole);
    // Both lists are sorted before comparing, because only which rows are shown is checked here,
    // not their order.
    shown.sort();
    users.sort();
    QCOMPARE(shown, users);
    // Shown as they are.
    if (users.contains("sql"))
        QCOMPARE(rowOf("sql").data(CUsersList::FullNameRole).toString(), QStringLiteral("x'); DROP TABLE contacts;--"));
    if (users.contains("lukasz"))
        QCOMPARE(rowOf("lukasz").data(CUsersList::FullNameRole).toString(), QStringLiteral("Łukasz Żółw"));
}

void TestCUsersList::filterFillsActivities()
{
    fill({{"ann", "Ann", "0", ""}, {"bob", "Bob", "0", "game"}});
    // Unlike a load, an empty filter reads activities: bob's 09Bob comes before ann's 19Ann.
    m_model->filterUsers(QString());
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"bob", "ann"}));
    QCOMPARE(rowOf("bob").data(CUsersList::ActivityRole).toString(), QStringLiteral("activity:/game"));
    QCOMPARE(rowOf("ann").data(CUsersList::ActivityRole).toString(), QString());
}

void TestCUsersList::noAccountLeavesEmpty()
{
    fill({{"ann", "Ann", "1", ""}});
    m_model->slotLoadContacts();
    QCOMPARE(m_model->rowCount(), 1);
    // With the account gone, filterUsers, slotLoadContacts and addUser each leave zero rows.
    m_world->account.reset();
    m_model->filterUsers(QString());
    QCOMPARE(m_model->rowCount(), 0);
    m_model->slotLoadContacts();
    QCOMPARE(m_model->rowCount(), 0);
    m_model->addUser(QStringLiteral("ann"));
    QCOMPARE(m_model->rowCount(), 0);
}

void TestCUsersList::addUserTwiceThenDeleteBoth()
{
    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "2", ""}});
    // addUser does not remove duplicates: two ann rows appear, both after bob because 17Bob sorts
    // before 18Ann.
    m_model->addUser(QStringLiteral("ann"));
    m_model->addUser(QStringLiteral("ann"));
    m_model->addUser(QStringLiteral("bob"));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"bob", "ann", "ann"}));
    QCOMPARE(m_model->index(1, 0).data(CUsersList::ActivityRole), QVariant(QString()));
    // slotdeleteUser removes every row of the user, and an unknown name leaves the rows as they
    // are.
    m_model->slotdeleteUser(QStringLiteral("ann"));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"bob"}));
    m_model->slotdeleteUser(QStringLiteral("nobody"));
    QCOMPARE(m_model->rowCount(), 1);
}

void TestCUsersList::unknownUserChangesNothing()
{
    fill({{"ann", "Ann", "1", ""}});
    m_model->slotLoadContacts();
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    // A user missing from the tree gets no row.
    m_model->addUser(QStringLiteral("nobody"));
    QCOMPARE(m_model->rowCount(), 1);
    // A row whose contact left the tree keeps what it showed.
    m_world->account->getContacts()->DeleteStructure(
        m_world->account->getContacts()->GetStructureByValue(QStringLiteral("section"), QStringLiteral("ann")));
    // After ann's node is deleted, a change keeps her old key and emits no dataChanged.
    m_model->slotContactChanged(QStringLiteral("ann"));
    QCOMPARE(m_model->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("18Ann"));
    QCOMPARE(changed.count(), 0);
}

void TestCUsersList::progress_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("annUpload");
    QTest::addColumn<int>("annDownload");

    // annUpload and annDownload are ann's expected values after 42 is set for the named user.
    QTest::newRow("upload") << "ann" << true << 42 << 0;
    QTest::newRow("download") << "ann" << false << 0 << 42;
    QTest::newRow("no row for the user") << "zed" << true << 0 << 0;
    // "Ann" differs from "ann" in case, so no row matches it and ann's values stay at 0.
    QTest::newRow("user names are exact") << "Ann" << false << 0 << 0;
}

void TestCUsersList::progress()
{
    QFETCH(QString, user);
    QFETCH(bool, upload);
    QFETCH(int, annUpload);
    QFETCH(int, annDownload);

    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "1", ""}});
    m_model->slotLoadContacts();
    if (upload)
        m_model->setUploadProgress(user, 42);
    else
        m_model->setDownloadProgress(user, 42);
    QCOMPARE(rowOf("ann").data(CUsersList::UploadProgressRole).toInt(), annUpload);
    QCOMPARE(rowOf("ann").data(CUsersList::DownloadProgressRole).toInt(), annDownload);
    // bob stays at 0 in every case, because progress only ever reaches the named user's row.
    QCOMPARE(rowOf("bob").data(CUsersList::UploadProgressRole).toInt(), 0);
    // A later change of the contact keeps the transfer shown.
    m_model->slotContactChanged(QStringLiteral("ann"));
    QCOMPARE(rowOf("ann").data(CUsersList::UploadProgressRole).toInt(), annUpload);
}

// A reset makes a QML list view jump back to its top; a change of one
// contact must only move that contact's row.
void TestCUsersList::statusChangeMovesRowWithoutReset()
{
    // Starting keys are 18Ann, 18Bob and 19Cat.
    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "1", ""}, {"cat", "Cat", "0", ""}});
    m_model->slotLoadContacts();
    QPersistentModelIndex cat = rowOf("cat");
    // Any reset at all would reach this spy and fail the test.
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelAboutToBeReset);

    // cat goes to do not disturb (16Cat), which moves it from last place to first.
    m_world->account->getContacts()->setSetting(QStringLiteral("cat/status"), "3");
    m_model->slotContactChanged(QStringLiteral("cat"));
    // bob's activity gives 08Bob, which moves bob ahead of cat.
    setActivity(m_world->account, "bob", "call", true);
    m_model->slotContactChanged(QStringLiteral("bob"));
    // A second ann row (18Ann) is added next to the existing one.
    m_model->addUser(QStringLiteral("ann"));

    QCOMPARE(resets.count(), 0);
    QVERIFY(cat.isValid());
    // The index taken before the changes must follow cat to row 1.
    QCOMPARE(cat.row(), 1);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"bob", "cat", "ann", "ann"}));
}

void TestCUsersList::singleChangeMovesAcrossRows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("order");

    // Sort keys: do not disturb < away < on-line < off-line, then the name.
    // Before: cat (away), ann, bob (on-line), dan, eve, fay (off-line).
    QTest::newRow("last to first") << "fay" << "3" << QStringList{"fay", "cat", "ann", "bob", "dan", "eve"};
    // cat's 19Cat lands after 18Bob and before 19Dan.
    QTest::newRow("first down past two") << "cat" << "0" << QStringList{"ann", "bob", "cat", "dan", "eve", "fay"};
    // eve's 17Eve lands right after 17Cat.
    QTest::newRow("up into the middle") << "eve" << "2" << QStringList{"cat", "eve", "ann", "bob", "dan", "fay"};
    // cat is written with the status it already has, so nothing moves.
    QTest::newRow("stays") << "cat" << "2" << QStringList{"cat", "ann", "bob", "dan", "eve", "fay"};
}

// Rows between the old and the new place shift with all their data, and
// persistent indexes follow their contacts, as after a sort.
void TestCUsersList::singleChangeMovesAcrossRows()
{
    QFETCH(QString, user);
    QFETCH(QString, status);
    QFETCH(QStringList, order);

    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "1", ""}, {"cat", "Cat", "2", ""},
          {"dan", "Dan", "0", ""}, {"eve", "Eve", "0", ""}, {"fay", "Fay", "0", ""}});
    // This is the starting order from which every expected order above is derived.
    m_model->slotLoadContacts();
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"cat", "ann", "bob", "dan", "eve", "fay"}));
    // One persistent index is taken per row, together with the name that row showed.
    QList<QPersistentModelIndex> held;
    for (int i = 0; i < m_model->rowCount(); ++i)
        held << QPersistentModelIndex(m_model->index(i, 0));
    QStringList heldNames = column(*m_model, CUsersList::UserNameRole);
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelAboutToBeReset);

    m_world->account->getContacts()->setSetting(user + QStringLiteral("/status"), status.toUtf8());
    m_model->slotContactChanged(user);

    QCOMPARE(resets.count(), 0);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), order);
    // Each row's status must match the tree, so moved rows carry all their data with them, not
    // just their names.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QModelIndex row = m_model->index(i, 0);
        const QString name = row.data(CUsersList::UserNameRole).toString();
        const QString stored = QString::fromUtf8(m_world->account->getContacts()->getSetting(name + "/status"));
        QCOMPARE(row.data(CUsersList::UserStatusRole).toInt(), stored.toInt());
    }
    // held[i] must still show heldNames[i] wherever that contact has moved.
    for (int i = 0; i < held.size(); ++i) {
        QVERIFY(held.at(i).isValid());
        QCOMPARE(held.at(i).data(CUsersList::UserNameRole).toString(), heldNames.at(i));
    }
}

void TestCUsersList::changeThatKeepsTheOrderKeepsTheLayout()
{
    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "1", ""}, {"cat", "Cat", "1", ""}});
    m_model->slotLoadContacts();
    // bob gets a second row, so two rows share one user.
    m_model->addUser(QStringLiteral("bob"));
    QSignalSpy layouts(m_model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changes(m_model.get(), &QAbstractItemModel::dataChanged);
    // A change that alters nothing in the tree emits neither layoutChanged nor dataChanged.
    m_model->slotContactChanged(QStringLiteral("bob"));
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(changes.count(), 0);
    // A new full name that keeps the place: the rows change, the layout not.
    m_world->account->getContacts()->setSetting(QStringLiteral("bob/fullName"), "Bobby");
    m_model->slotContactChanged(QStringLiteral("bob"));
    QCOMPARE(layouts.count(), 0);
    // One dataChanged is expected for each of bob's two rows.
    QCOMPARE(changes.count(), 2);
    // Both rows of bob move together when the key changes.
    m_world->account->getContacts()->setSetting(QStringLiteral("bob/status"), "0");
    m_model->slotContactChanged(QStringLiteral("bob"));
    // The new status sends one layout change that moves both bob rows to the end together.
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"ann", "cat", "bob", "bob"}));
}

// After login every contact changes twice from a pool thread: the rows
// must follow in a few passes, not in one sort per change.
void TestCUsersList::burstOfChangesSortsOnce()
{
    ContactSpecs many;
    // 300 on-line users u000 to u299 are created; the zero padding lets mid(1).toInt() recover
    // each number.
    for (int i = 0; i < 300; ++i)
        many.append({QStringLiteral("u%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("User %1").arg(i), "1", ""});
    fill(many);
    m_model->slotLoadContacts();
    QSignalSpy layouts(m_model.get(), &QAbstractItemModel::layoutChanged);

    // The raiser thread writes each status and calls contactChanged from outside the GUI thread.
    QThread* raiser = QThread::create([&] {
        for (const ContactSpec& c : qAsConst(many)) {
            // Every second contact goes off-line, the others away.
            const int n = c.user.mid(1).toInt();
            m_world->account->getContacts()->setSetting(c.user + QStringLiteral("/status"), n % 2 ? "0" : "2");
            m_model->contactChanged(c.user);
        }
    });
    raiser->start();
    // Waits up to 10000 ms for the raiser thread to finish.
    QVERIFY(raiser->wait(10000));
    delete raiser;

    // The lambda is evaluated again until every row's status matches the parity rule, that is,
    // until all queued changes have landed.
    QTRY_VERIFY([&] {
        for (int i = 0; i < m_model->rowCount(); ++i) {
            const QModelIndex row = m_model->index(i, 0);
            const int n = row.data(CUsersList::UserNameRole).toString().mid(1).toInt();
            if (row.data(CUsersList::UserStatusRole).toInt() != (n % 2 ? 0 : 2))
                return false;
        }
        return true;
    }());
    // Away before off-line, each group in name order.
    QCOMPARE(m_model->index(0, 0).data(CUsersList::UserNameRole).toString(), QStringLiteral("u000"));
    // Rows 0 to 149 hold the 150 even, away users, so row 150 is the first off-line one; "User 1"
    // is the smallest odd display name because keys compare as text.
    QCOMPARE(m_model->index(150, 0).data(CUsersList::UserNameRole).toString(), QStringLiteral("u001"));
    // 300 changes must cause fewer than 30 layout changes; the actual count is printed on failure.
    QVERIFY2(layouts.count() < 30, qPrintable(QString::number(layouts.count())));
}

// A change is read where it is reported; the account may be replaced before
// the rows take it, and then its rows show the account they belong to.
void TestCUsersList::changeReadFromAnotherAccountIsReadAgain()
{
    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "0", ""}});
    m_model->slotLoadContacts();
    // Both changes are queued while the original account is still in place.
    m_model->contactChanged(QStringLiteral("ann"));
    m_model->contactChanged(QStringLiteral("bob"));
    // The account is replaced before the queued changes are delivered; the new tree holds only
    // ann, now Anna with status 3.
    m_world->account.reset(new OmbrixAccount);
    addContact(m_world->account, QStringLiteral("ann"), QStringLiteral("Anna"), QStringLiteral("3"));
    // Delivers only this model's queued meta-calls, without running a full event loop.
    QCoreApplication::sendPostedEvents(m_model.get(), QEvent::MetaCall);

    QCOMPARE(rowOf(QStringLiteral("ann")).data(CUsersList::FullNameRole).toString(), QStringLiteral("Anna"));
    QCOMPARE(rowOf(QStringLiteral("ann")).data(CUsersList::UserStatusRole).toInt(), 3);
    // A user the shown account does not hold keeps its row as it was.
    QCOMPARE(rowOf(QStringLiteral("bob")).data(CUsersList::FullNameRole).toString(), QStringLiteral("Bob"));
    // ann's 16Anna still sorts ahead of bob's 19Bob.
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), (QStringList{"ann", "bob"}));
}

void TestCUsersList::changesLandWhereAFullSortPutsThem_data()
{
    QTest::addColumn<QStringList>("changes"); // "user status|name|activity value"
    QTest::addColumn<bool>("burst");
    QTest::addColumn<int>("movedRows"); // rows moved, one change at a time
    QTest::addColumn<bool>("held");      // a persistent index on every row

    // Ten changes, several of which cross each other, are delivered together in one burst.
    const QStringList many{"tie1 status 3", "tie2 status 0", "tie3 status 2", "bob status 3", "cat status 1",
                           "dan status 1",  "eve status 0",  "fay status 2",  "gus status 1", "zed status 2"};
    // Before: eve is away, tie1 to tie3 share the key 18Ann, the rest are off-line.
    QTest::newRow("one status change past ties") << QStringList{"tie3 status 2"} << false << 1 << true;
    // gus's 18Gus moves from row 8 to just behind the three 18Ann ties.
    QTest::newRow("one change behind a run of ties") << QStringList{"gus status 1"} << false << 1 << true;
    // tie1 first moves behind tie3; when it returns to 18Ann, a stable sort keeps it after tie2
    // and tie3, so there is one move in total.
    QTest::newRow("a tie leaves and comes back") << QStringList{"tie1 status 0", "tie1 status 1"} << false << 1
                                                 << true;
    // 17Aaron stays ahead of every other key, so no row moves.
    QTest::newRow("one rename within its status") << QStringList{"eve name Aaron"} << false << 0 << true;
    // zed's 09Zed moves from the last row to the top.
    QTest::newRow("one activity to the top") << QStringList{"zed activity call"} << false << 1 << true;
    QTest::newRow("one change that keeps the place") << QStringList{"bob name Bobby"} << false << 0 << true;
    QTest::newRow("few distinct changes at once")
        << QStringList{"zed status 3", "bob status 2", "tie2 activity call"} << true << -1 << true;
    QTest::newRow("two rows to one key at once")
        << QStringList{"zed name Ann", "bob name Ann", "zed status 1", "bob status 1"} << true << -1 << true;
    QTest::newRow("many changes at once") << many << true << -1 << true;
    QTest::newRow("changes that keep every place at once")
        << QStringList{"cat name Cat", "dan name Dan"} << true << -1 << true;
    QTest::newRow("one change past ties, no index held") << QStringList{"tie3 status 2"} << false << 1 << false;
    QTest::newRow("a tie leaves and comes back, no index held")
        << QStringList{"tie1 status 0", "tie1 status 1"} << false << 1 << false;
    QTest::newRow("many changes at once, no index held") << many << true << -1 << false;
}

// Whatever changes, one by one or in a burst, the rows end where a stable
// sort of the whole list puts them, persistent indexes follow their rows as
// a sort would move them, and no reset happens; one change moves one row.
void TestCUsersList::changesLandWhereAFullSortPutsThem()
{
    QFETCH(QStringList, changes);
    QFETCH(bool, burst);
    QFETCH(int, movedRows);
    QFETCH(bool, held);

    // Starting order: eve (17Eve), then tie1, tie2, tie3 (18Ann, in tree order), then bob, cat,
    // dan, fay, gus, zed (19).
    const ContactSpecs contacts{{"tie1", "Ann", "1", ""}, {"tie2", "Ann", "1", ""}, {"tie3", "Ann", "1", ""},
                                {"bob", "Bob", "0", ""},  {"cat", "Cat", "0", ""},  {"dan", "Dan", "0", ""},
                                {"eve", "Eve", "2", ""},  {"fay", "Fay", "0", ""},  {"gus", "Gus", "0", ""},
                                {"zed", "Zed", "0", ""}};
    fill(contacts);
    m_model->slotLoadContacts();
    // The reference: a plain model sorted after every change, as the list once was.
    QStandardItemModel sorted;
    // Recomputes a user's key from the tree, counting a non-empty activities record as active;
    // that holds here because activities are only ever switched on.
    auto keyOf = [this](const QString& user) {
        const VDataStructurePtr node =
            m_world->account->getContacts()->GetStructureByValue(QStringLiteral("section"), user);
        const VDataStructurePtr activities = node->getSettingStructure(QStringLiteral("activities"));
        return CUsersList::sortKey(activities && activities->record().size() > 0,
                                   node->gv(QStringLiteral("status")).toInt(), node->gv(QStringLiteral("fullName")));
    };
    // The reference is filled in the model's current row order, so its sorts start from the same
    // order among tied keys.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const QString user = m_model->index(i, 0).data(CUsersList::UserNameRole).toString();
        QStandardItem* row = new QStandardItem(keyOf(user));
        row->setData(user, CUsersList::UserNameRole);
        sorted.appendRow(row);
    }
    // Before any change, the model and the reference agree.
    QCOMPARE(column(sorted, CUsersList::UserNameRole), column(*m_model, CUsersList::UserNameRole));
    QList<QPersistentModelIndex> indexes;
    QList<QPersistentModelIndex> sortedIndexes;
    // The held flag ends the loop at once when no indexes are wanted, which leaves both index
    // lists empty.
    for (int i = 0; i < m_model->rowCount() && held; ++i) {
        indexes << QPersistentModelIndex(m_model->index(i, 0));
        sortedIndexes << QPersistentModelIndex(sorted.index(i, 0));
    }
    QSignalSpy resets(m_model.get(), &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy layouts(m_model.get(), &QAbstractItemModel::layoutChanged);
    QSignalSpy moves(m_model.get(), &QAbstractItemModel::rowsMoved);
    // A row no index holds leaves and comes back in.
    QSignalSpy insertions(m_model.get(), &QAbstractItemModel::rowsInserted);

    // Rewrites every reference key from the tree, then sorts the reference by its display text.
    auto resortReference = [&] {
        for (int i = 0; i < sorted.rowCount(); ++i)
            sorted.item(i)->setText(keyOf(sorted.item(i)->data(CUsersList::UserNameRole).toString()));
        sorted.sort(0);
    };
    const VDataStructurePtr tree = m_world->account->getContacts();
    // Each change reads "user field value": status and name become settings, and any other field
    // switches on an activity named by the third word.
    for (const QString& change : changes) {
        const QStringList parts = change.split(QLatin1Char(' '));
        const QString user = parts.at(0);
        if (parts.at(1) == "status")
            tree->setSetting(user + QStringLiteral("/status"), parts.at(2).toUtf8());
        else if (parts.at(1) == "name")
            tree->setSetting(user + QStringLiteral("/fullName"), parts.at(2).toUtf8());
        else
            setActivity(m_world->account, user, parts.at(2), true);
        // In a burst the changes are only queued; the rows are checked once all of them have been
        // delivered.
        if (burst) {
            m_model->contactChanged(user);
            continue;
        }
        // One change at a time is applied at once and compared with the freshly sorted reference.
        m_model->slotContactChanged(user);
        resortReference();
        QCOMPARE(column(*m_model, CUsersList::UserNameRole), column(sorted, CUsersList::UserNameRole));
    }
    if (burst) {
        QCoreApplication::sendPostedEvents(m_model.get(), QEvent::MetaCall);
        resortReference();
    }

    QCOMPARE(column(*m_model, CUsersList::UserNameRole), column(sorted, CUsersList::UserNameRole));
    QCOMPARE(column(*m_model, Qt::DisplayRole), column(sorted, Qt::DisplayRole));
    // Each held index must end on the same row as the index at the same position in the reference.
    for (int i = 0; i < indexes.size(); ++i) {
        QVERIFY(indexes.at(i).isValid());
        QCOMPARE(indexes.at(i).row(), sortedIndexes.at(i).row());
    }
    QCOMPARE(resets.count(), 0);
    // A burst may reorder the rows, but with at most one layoutChanged.
    if (burst) {
        QVERIFY(layouts.count() <= 1);
    } else {
        QCOMPARE(layouts.count(), 0);
        // Single changes move rows through rowsMoved or through removal and reinsertion, never
        // through layoutChanged, and the two counts together equal movedRows.
        QCOMPARE(moves.count() + insertions.count(), movedRows);
        // With indexes held only moves are allowed, since reinserting a row would invalidate its
        // index; without them only reinsertion is used.
        QCOMPARE(held ? insertions.count() : moves.count(), 0);
    }
}

void TestCUsersList::filterFollowsTheTree_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("users");

    // Changes the list is not told about: the next keystroke still sees them.
    QTest::newRow("renamed into the filter") << "u2 name Annabel" << QStringList{"u1", "u2"};
    QTest::newRow("renamed out of the filter") << "u1 name Zoe" << QStringList{};
    // anton matches "An" and sorts after u1, because 18Ann comes before 18Anton.
    QTest::newRow("added") << "added" << QStringList{"u1", "anton"};
    QTest::newRow("removed") << "removed" << QStringList{};
}

void TestCUsersList::filterFollowsTheTree()
{
    QFETCH(QString, change);
    QFETCH(QStringList, users);

    fill({{"u1", "Ann", "1", ""}, {"u2", "Bob", "1", ""}, {"u3", "Cat", "0", ""}});
    m_model->slotLoadContacts();
    // Before the change only u1 (Ann) matches.
    m_model->filterUsers(QStringLiteral("an"));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), QStringList{"u1"});

    const VDataStructurePtr tree = m_world->account->getContacts();
    const QStringList parts = change.split(QLatin1Char(' '));
    if (change == "added")
        addContact(m_world->account, "anton", "Anton", "1");
    else if (change == "removed")
        tree->DeleteStructure(tree->GetStructureByValue(QStringLiteral("section"), QStringLiteral("u1")));
    else
        tree->setSetting(parts.at(0) + QStringLiteral("/fullName"), parts.at(2).toUtf8());
    m_model->filterUsers(QStringLiteral("An"));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), users);
    m_model->filterUsers(QString());
    // An empty filter must show every node the tree now holds.
    QCOMPARE(m_model->rowCount(), tree->count());
}

// A list long enough that its former rows are freed elsewhere: each
// keystroke's rows, and the changes after it, still land where a stable sort
// of the whole list puts them.
void TestCUsersList::longListFiltersAndChanges()
{
    ContactSpecs many;
    for (int i = 0; i < 2100; ++i) {
        // Every fifth name repeats: equal keys keep the tree's order.
        const QString name = QStringLiteral("Contact %1").arg(i % 5 == 0 ? 0 : i);
        // Statuses cycle through 0 to 3 by i % 4.
        many.append({QStringLiteral("u%1").arg(i), name, QString::number(i % 4), ""});
    }
    fill(many);
    // A stable sort of the users in the order given, by their keys now;
    // a reload or a keystroke starts from the tree's order.
    QHash<QString, int> position;
    // Maps each user to its index in many, so the reference reads the current status and name.
    for (int i = 0; i < many.size(); ++i)
        position.insert(many.at(i).user, i);
    // Keeps the users of order that match the needle as the model's filter does, keys them without
    // activity, and stable-sorts them, so equal keys keep their order from the given list.
    auto sorted = [&](const QStringList& order, const QString& needle) {
        QList<QPair<QString, QString>> keyed;
        for (const QString& user : order) {
            const ContactSpec& c = many.at(position.value(user));
            if (c.fullName.toLower().contains(needle) || c.user.contains(needle))
                keyed.append({CUsersList::sortKey(false, c.status.toInt(), c.fullName), c.user});
        }
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const QPair<QString, QString>& a, const QPair<QString, QString>& b) {
                             return a.first < b.first;
                         });
        QStringList users;
        for (const auto& k : qAsConst(keyed))
            users << k.second;
        return users;
    };
    QStringList treeOrder;
    for (const ContactSpec& c : qAsConst(many))
        treeOrder << c.user;
    m_model->slotLoadContacts();
    // After a load, the rows equal a stable sort of the tree order.
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), sorted(treeOrder, QString()));
    // The keystrokes narrow, widen and clear the filter; each result must again be a stable sort
    // of the tree order, not of the previous rows.
    for (const QString& typed : {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1"), QString()}) {
        m_model->filterUsers(typed);
        QCOMPARE(column(*m_model, CUsersList::UserNameRole), sorted(treeOrder, typed));
    }
    // One change and a burst after the reloads find their rows; equal keys
    // keep the order they had among themselves.
    const VDataStructurePtr tree = m_world->account->getContacts();
    // From here on the reference starts from the current rows, since changes must keep the order
    // that rows with equal keys already have.
    QStringList before = column(*m_model, CUsersList::UserNameRole);
    tree->setSetting(QStringLiteral("u7/status"), "3");
    // many mirrors the tree, so the reference sees the new status.
    many[7].status = "3";
    m_model->slotContactChanged(QStringLiteral("u7"));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), sorted(before, QString()));
    before = column(*m_model, CUsersList::UserNameRole);
    // Every third contact is queued as away, and all of them are delivered together afterwards.
    for (int i = 0; i < 2100; i += 3) {
        tree->setSetting(QStringLiteral("u%1/status").arg(i), "2");
        many[i].status = "2";
        m_model->contactChanged(QStringLiteral("u%1").arg(i));
    }
    QCoreApplication::sendPostedEvents(m_model.get(), QEvent::MetaCall);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), sorted(before, QString()));
}

void TestCUsersList::workFromAPoolThreadRunsOnTheGuiThread_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("users");

    // The queued entry points and the slots that other threads might call.
    QTest::newRow("loadContacts") << "loadContacts" << QStringList{"bob", "ann"};
    QTest::newRow("deleteContact") << "deleteContact" << QStringList{"bob"};
    // ann's activity (08Ann) puts her ahead of bob's 17Bob.
    QTest::newRow("contactChanged") << "contactChanged" << QStringList{"ann", "bob"};
    QTest::newRow("slotContactChanged") << "slotContactChanged" << QStringList{"ann", "bob"};
    // addUser adds a second ann row below the first.
    QTest::newRow("addUser") << "addUser" << QStringList{"bob", "ann", "ann"};
    QTest::newRow("setUploadProgress") << "setUploadProgress" << QStringList{"bob", "ann"};
    QTest::newRow("filterUsers") << "filterUsers" << QStringList{"bob"};
    QTest::newRow("slotdeleteUser") << "slotdeleteUser" << QStringList{"bob"};
}

void TestCUsersList::workFromAPoolThreadRunsOnTheGuiThread()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, users);

    fill({{"ann", "Ann", "1", ""}, {"bob", "Bob", "2", ""}});
    m_model->slotLoadContacts();
    // Created after the load, so its count starts at 0 and grows only with what the pool call
    // leads to.
    ChangeThreads threads(m_model.get());
    const QStringList before = column(*m_model, CUsersList::UserNameRole);

    // The pool call must not touch the model directly: the rows are still as before once
    // onPoolThread returns.
    onPoolThread([&] {
        CUsersList* model = m_model.get();
        if (operation == "loadContacts") {
            m_world->account->getContacts()->setSetting(QStringLiteral("ann/status"), "0");
            model->loadContacts();
        } else if (operation == "deleteContact") {
            model->deleteContact(QStringLiteral("ann"));
        } else if (operation == "contactChanged") {
            setActivity(m_world->account, "ann", "call", true);
            model->contactChanged(QStringLiteral("ann"));
        } else if (operation == "slotContactChanged") {
            setActivity(m_world->account, "ann", "call", true);
            model->slotContactChanged(QStringLiteral("ann"));
        } else if (operation == "addUser") {
            model->addUser(QStringLiteral("ann"));
        } else if (operation == "setUploadProgress") {
            model->setUploadProgress(QStringLiteral("ann"), 7);
        } else if (operation == "filterUsers") {
            model->filterUsers(QStringLiteral("bo"));
        } else if (operation == "slotdeleteUser") {
            model->slotdeleteUser(QStringLiteral("ann"));
        }
    });

    // Nothing has happened on the pool thread.
    QCOMPARE(threads.count(), 0);
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), before);
    // Waits until the queued work has run, then requires all of it to have run on this thread.
    QTRY_VERIFY(threads.count() > 0);
    QVERIFY(threads.allOn(thread()));
    QCOMPARE(column(*m_model, CUsersList::UserNameRole), users);
    if (operation == "setUploadProgress")
        QCOMPARE(rowOf("ann").data(CUsersList::UploadProgressRole).toInt(), 7);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCUsersList, QApplication)

#include "tst_cuserslist.moc"

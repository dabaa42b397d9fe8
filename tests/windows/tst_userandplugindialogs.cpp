// The add-user dialog and the plug-in dialog against the stand-in: search,
// the rows, adding contacts with all that comes with them, the catalogue
// ticked by what is loaded, removals and downloads with each way a download
// can go wrong.

#include "freeport.h"
#include "contacttree.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "updatedownload.h"
#include "psettings.h"
#include "screenshots.h"
#include "serverprotocol.h"
#include "standincontrol.h"
#include "uiadduserwindow.h"
#include "uimanageplugins.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Replaces the password person() would derive for the login user; initTestCase writes it into the
// fixture, and logInAlice logs in with it.
const QString AlicePassword = QStringLiteral("alice-pw");
// The body served for Weather's address: 16 characters repeated 4096 times, 65536 bytes, put into
// the fixture as base64. downloads() compares the fetched file to it byte for byte.
const QByteArray WeatherBody = QByteArray("weather library ").repeated(4096);


// Builds a fixture user through StandinProcess::user on a free port, with the name lower-cased
// plus "-pw" as password ("Bob" gives "bob-pw"). It adds a vcard object whose full name and city
// the search rows and the stored contacts are checked against, and whose country picks the row's
// flag.
QJsonObject person(const QString& name, const QString& fullName, const QString& city, const QString& country)
{
    QJsonObject user = StandinProcess::user(name, name.toLower() + QStringLiteral("-pw"), freePort());
    user.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), fullName},
                                                     {QStringLiteral("city"), city},
                                                     {QStringLiteral("country"), country}});
    return user;
}

// Description is always "About " plus the name, which the catalogue test checks in column 1. Name
// and Path are left out when empty, so the fixture can hold one entry with no name and one with no
// address. Path carries the "{web}" prefix, which the catalogue test expects to come back as
// webBase() plus the path.
QJsonObject catalogueEntry(const QString& name, const QString& path)
{
    QJsonObject entry{{QStringLiteral("Description"), QStringLiteral("About ") + name}};
    if (!name.isEmpty())
        entry.insert(QStringLiteral("Name"), name);
    if (!path.isEmpty())
        entry.insert(QStringLiteral("Path"), QStringLiteral("{web}") + path);
    return entry;
}

// One notice the plug-in dialog raised through its notice callback, recorded instead of shown so a
// case can check its icon, title and text.
struct Notice
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
};

} // namespace

// The cases run in declaration order against one service started in initTestCase. init and cleanup
// reset hooks, notices, the update folder, the login and the transfer timeout between cases, and
// each add-user case logs in afresh through logInAlice.
class TestUserAndPluginDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void searchNeedsThreeCharacters();
    void resultsShowLowerCaseNamesAndFlags();
    void addsTheSelectedUsers_data();
    void addsTheSelectedUsers();
    void activatingARowAddsEverySelectedRow();
    void vCardOnlyWhenOneCameBack();

    void catalogueTickedByWhatIsLoaded();
    void removalsInListOrder_data();
    void removalsInListOrder();
    void emptyListChangesNothing();
    void downloads_data();
    void downloads();
    void fileAlreadyWaitingIsNotFetched();
    void entryWithoutAddressFails();

private:
    void logInAlice();
    void search(uiAddUserWindow& dialog, const QString& text);
    // Shows the dialog with every fixture user found; its result list.
    QTreeWidget* showEveryone(uiAddUserWindow& dialog);
    QTreeWidgetItem* row(QTreeWidget* tree, const QString& user) const;
    QStringList contactNames() const;
    // Counts the vCard nodes stored for a user among the account's contacts. A successful add
    // leaves exactly one, and a refused vCard request leaves none.
    int vcardCount(const QString& user) const
    {
        return vcardNodeCount(MainClass::instance()->account()->getContacts(), user);
    }
    // The save time the service keeps for the login account; a change after an add shows the
    // contacts were uploaded again.
    QString uploadedSaveTime() const { return m_standin.control().accountSaveTime(QStringLiteral("Alice")); }
    bool linked(const QString& to) const;
    // A plug-in dialog filled from the catalogue, its notices kept in m_notices.
    std::unique_ptr<uiManagePlugins> pluginDialog();
    // Where a downloaded plug-in waits in the storage "/update" folder. The cases expect the
    // catalogue name in it, e.g. "libWeather.so" for the entry whose address ends in
    // libweather.so.
    QString updateFile(const QString& name) const
    {
        return PSettings::GetStoragePath(QStringLiteral("/update")) + QLatin1Char('/') + name;
    }

    // Started in initTestCase and stopped in cleanupTestCase; every case talks to this one
    // process.
    StandinProcess m_standin;
    // Filled by the callback pluginDialog() installs and emptied by init before each case.
    QList<Notice> m_notices;
};

// Starts the service with four users who share the surname searched for, a six-entry catalogue and
// two served files, then lays out the plug-in folders. Loading comes last, so the ticks and tool
// tips the catalogue test checks come from this one load: two good plug-ins, one broken file and
// one mismatched update.
void TestUserAndPluginDialogs::initTestCase()
{
    MainClass* hub = MainClass::instance();
    QVERIFY(hub);
    QJsonObject alice = person(QStringLiteral("Alice"), QStringLiteral("Alice Nordvik"), QStringLiteral("Oslo"),
                               QStringLiteral("NO"));
    // Only the login user gets a fixed password and a starting contact, carol, which the add cases
    // treat as already listed.
    alice.insert(QStringLiteral("password"), AlicePassword);
    alice.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("carol")});
    // carol's country "XX" gives the row without a flag, and Bob's full name and city carry
    // non-ASCII letters to check UTF-8 storage. Among the plug-ins, one entry has no name and Maps
    // has no address.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{alice,
                    person(QStringLiteral("Bob"), QStringLiteral("Bob Ødegård Nordvik"), QStringLiteral("Tromsø"),
                           QStringLiteral("NO")),
                    person(QStringLiteral("carol"), QStringLiteral("Carol Nordvik"), QStringLiteral("Lyon"),
                           QStringLiteral("XX")),
                    person(QStringLiteral("dave"), QStringLiteral("Dave Nordvik"), QStringLiteral("Berlin"),
                           QStringLiteral("DE"))}},
        {QStringLiteral("plugins"),
         QJsonArray{catalogueEntry(QStringLiteral("Notes"), QStringLiteral("/plugins/libnotes.so")),
                    catalogueEntry(QString(), QStringLiteral("/plugins/libnameless.so")),
                    catalogueEntry(QStringLiteral("Weather"), QStringLiteral("/plugins/libweather.so")),
                    catalogueEntry(QStringLiteral("Calendar"), QStringLiteral("/plugins/libcalendar.so")),
                    catalogueEntry(QStringLiteral("Chess"), QStringLiteral("/plugins/libchess.so")),
                    catalogueEntry(QStringLiteral("Maps"), QString())}},
        {QStringLiteral("files"),
         QJsonObject{{QStringLiteral("/plugins/libweather.so"),
                      QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(WeatherBody.toBase64())}}},
                     {QStringLiteral("/plugins/libchess.so"),
                      QJsonObject{{QStringLiteral("text"), QStringLiteral("chess from the server")}}}}}};
    QString error;
    // Every case depends on the service, so a failed start stops the run here with the reason it
    // gave.
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();

    // Two plug-ins loaded from disk, as at a start.
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    // QFile::copy fails when the target already exists, so a file left in the plug-in folder fails
    // the setup.
    QVERIFY(QFile::copy(QStringLiteral(NOTES_PLUGIN_FILE), plugins + QStringLiteral("/libnotes.so")));
    QVERIFY(QFile::copy(QStringLiteral(CALENDAR_PLUGIN_FILE), plugins + QStringLiteral("/libcalendar.so")));
    // And one that is no plug-in at all: refused, with the loader's reason.
    QFile chess(plugins + QStringLiteral("/libchess.so"));
    QVERIFY(chess.open(QIODevice::WriteOnly));
    chess.write("not a library");
    chess.close();
    // An update for Calendar that is another plug-in: refused, Calendar stays.
    QVERIFY(QFile::copy(QStringLiteral(NOTES_PLUGIN_FILE),
                        PSettings::GetStoragePath(QStringLiteral("/update")) + QStringLiteral("/libCalendar.so")));
    // Runs after every file is in place; a later file would not be reflected in what the catalogue
    // test sees.
    hub->pluginManager()->loadPlugins();
    // Both must load despite the broken libchess.so beside them and the mismatched update waiting
    // for Calendar.
    QVERIFY(hub->pluginManager()->isPluginLoaded(QStringLiteral("Notes")));
    QVERIFY(hub->pluginManager()->isPluginLoaded(QStringLiteral("Calendar")));
}

// Logs out while the service still answers, then stops it, and shuts the hub down last.
void TestUserAndPluginDialogs::cleanupTestCase()
{
    HubLogin::logOut();
    m_standin.stop();
    MainClass::instance()->shutdown();
}

// Drops hooks an earlier case set on the service, such as the getUserVCard refusal. It also
// empties the notices and the update folder, so each download check counts only this case's files.
void TestUserAndPluginDialogs::init()
{
    m_standin.control().clearHooks();
    m_notices.clear();
    QDir update(PSettings::GetStoragePath(QStringLiteral("/update")));
    for (const QString& name : update.entryList(QDir::Files))
        update.remove(name);
}

// Ends the session so the next logInAlice starts a new one, and puts back the 30000 timeout that
// downloads() lowers.
void TestUserAndPluginDialogs::cleanup()
{
    HubLogin::logOut();
    UpdateDownload::setTransferTimeout(30000);
}

// Logs the login user in and trims the contacts to carol alone. The service keeps what earlier
// cases uploaded, so without this the contact lists would pile up from case to case.
void TestUserAndPluginDialogs::logInAlice()
{
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("Alice"), AlicePassword, &error), qPrintable(error));
    // The service keeps what earlier cases uploaded: start from carol alone.
    const VDataStructurePtr contacts = MainClass::instance()->account()->getContacts();
    // Walks from the end so that deleting a node never shifts a position not yet visited.
    for (int i = contacts->count() - 1; i >= 0; --i) {
        const VDataStructurePtr contact = contacts->GetStructureByPos(i);
        if (contact->gv(QStringLiteral("section")) != QLatin1String("carol"))
            contacts->DeleteStructure(contact);
    }
    QCOMPARE(contactNames(), QStringList{QStringLiteral("carol")});
}

// Both widgets are found by object name: "lineEdit" is the search field and "pushButton" the
// search button.
void TestUserAndPluginDialogs::search(uiAddUserWindow& dialog, const QString& text)
{
    QLineEdit* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    edit->setText(text);
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
}

// "nordvik" is part of all four full names, so each fixture user gets a row.
QTreeWidget* TestUserAndPluginDialogs::showEveryone(uiAddUserWindow& dialog)
{
    dialog.show();
    search(dialog, QStringLiteral("nordvik"));
    return dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
}

// Matches column 0 exactly. It returns null when no row or several rows match, so a duplicate is
// never picked silently.
QTreeWidgetItem* TestUserAndPluginDialogs::row(QTreeWidget* tree, const QString& user) const
{
    const QList<QTreeWidgetItem*> found = tree->findItems(user, Qt::MatchExactly, 0);
    return found.size() == 1 ? found.first() : nullptr;
}

// The contact nodes' "section" values in stored order, so comparisons also check that new contacts
// are appended after carol.
QStringList TestUserAndPluginDialogs::contactNames() const
{
    QStringList names;
    const VDataStructurePtr contacts = MainClass::instance()->account()->getContacts();
    for (int i = 0; i < contacts->count(); ++i)
        names.append(contacts->GetStructureByPos(i)->gv(QStringLiteral("section")));
    return names;
}

// Scans the service's link log for one from the login user to the given name. Both are compared
// case-insensitively, so "Bob" and "bob" match.
bool TestUserAndPluginDialogs::linked(const QString& to) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("links"))) {
        const QJsonObject link = entry.toObject();
        if (link.value(QStringLiteral("from")).toString().compare(QLatin1String("alice"), Qt::CaseInsensitive) == 0
            && link.value(QStringLiteral("to")).toString().compare(to, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Counts the searches the service logged. A two-character text must empty the list without a
// request, while three characters send one with their case kept and bring the four rows back.
void TestUserAndPluginDialogs::searchNeedsThreeCharacters()
{
    logInAlice();
    uiAddUserWindow dialog;
    QTreeWidget* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // The search log carries over from earlier cases, so the counts are taken relative to this.
    const int before = m_standin.control().show(QStringLiteral("searches")).size();
    search(dialog, QStringLiteral("nordvik"));
    QCOMPARE(tree->topLevelItemCount(), 4);
    // Two characters clear the list and ask nothing.
    search(dialog, QStringLiteral("no"));
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(m_standin.control().show(QStringLiteral("searches")).size(), before + 1);
    search(dialog, QStringLiteral("Nor"));
    QCOMPARE(m_standin.control().show(QStringLiteral("searches")).size(), before + 2);
    // The text goes out as typed.
    QCOMPARE(m_standin.control().show(QStringLiteral("searches")).last().toString(),
             QStringLiteral("Nor"));
    QCOMPARE(tree->topLevelItemCount(), 4);
}

// Names show lower-cased whatever the fixture's case ("Alice" becomes "alice"), with the full name
// in column 1, the city in column 2 and a flag icon in column 0.
void TestUserAndPluginDialogs::resultsShowLowerCaseNamesAndFlags()
{
    logInAlice();
    uiAddUserWindow dialog;
    dialog.show();
    // Waits until the dialog is exposed, so the screenshot at the end shows painted content.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    search(dialog, QStringLiteral("nordvik"));
    QStringList names;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        names.append(tree->topLevelItem(i)->text(0));
    QCOMPARE(names, (QStringList{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carol"),
                                 QStringLiteral("dave")}));
    QTreeWidgetItem* bob = row(tree, QStringLiteral("bob"));
    QCOMPARE(bob->text(1), QStringLiteral("Bob Ødegård Nordvik"));
    QCOMPARE(bob->text(2), QStringLiteral("Tromsø"));
    QVERIFY(!bob->icon(0).isNull());
    const QSize flag = row(tree, QStringLiteral("dave"))->icon(0).availableSizes().value(0);
    QCOMPARE(flag, QSize(16, 11));
    // "XX" has no flag.
    QVERIFY(row(tree, QStringLiteral("carol"))->icon(0).isNull());
    // Makes bob current so the screenshot shows a highlighted row.
    tree->setCurrentItem(bob);
    saveScreenshot(&dialog, QStringLiteral("add-user"));
}

// "saved" says whether a new upload must happen, and is false only when nothing was selected.
// "told" holds the notices in the order they are raised.
void TestUserAndPluginDialogs::addsTheSelectedUsers_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("saved");
    // What the user is told about the users not added.
    QTest::addColumn<QStringList>("told");
    const QStringList yourself{QStringLiteral("You cannot add yourself to your contacts.")};
    // Selecting oneself together with bob adds bob and skips oneself with one notice.
    QTest::newRow("own and bob") << QStringList{QStringLiteral("alice"), QStringLiteral("bob")}
                                 << QStringList{QStringLiteral("bob")} << true << yourself;
    QTest::newRow("own alone") << QStringList{QStringLiteral("alice")} << QStringList() << true << yourself;
    // With nothing selected, nothing is added, nothing is said and nothing is uploaded.
    QTest::newRow("nobody") << QStringList() << QStringList() << false << QStringList();
    // carol is already listed, so no second entry is made, yet the upload still happens.
    QTest::newRow("a contact already listed") << QStringList{QStringLiteral("carol")} << QStringList() << true
                                              << QStringList{QStringLiteral("carol is already one of your contacts.")};
    QTest::newRow("bob and dave") << QStringList{QStringLiteral("bob"), QStringLiteral("dave")}
                                  << QStringList{QStringLiteral("bob"), QStringLiteral("dave")} << true
                                  << QStringList();
}

// Selects the rows and clicks add, then checks acceptance, the notices, and the contacts appended
// in the order of "added". For each added user it checks one new-contact signal, stored fields
// matching the row texts and a direct status query, one vCard and a link. It also checks there is
// no link to oneself and whether the save time changed.
void TestUserAndPluginDialogs::addsTheSelectedUsers()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, added);
    QFETCH(bool, saved);
    QFETCH(QStringList, told);
    logInAlice();
    const VDataStructurePtr contacts = MainClass::instance()->account()->getContacts();
    // Taken beforehand to show that re-adding carol stores no second vCard.
    const int carolVCards = vcardCount(QStringLiteral("carol"));
    // Taken beforehand to tell whether the dialog uploaded.
    const QString saveTime = uploadedSaveTime();
    QSignalSpy newContacts(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalNewContactAdded);

    uiAddUserWindow dialog;
    QStringList notices;
    // Notices are captured instead of shown, and each must carry the "Find User" title.
    dialog.setNotice([&notices](const QString& title, const QString& text) {
        QCOMPARE(title, QStringLiteral("Find User"));
        notices << text;
    });
    QTreeWidget* tree = showEveryone(dialog);
    for (const QString& user : selected)
        row(tree, user)->setSelected(true);
    // "pushButton_2" is the add button; the dialog ends Accepted even when nothing was added.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(notices, told);

    QCOMPARE(contactNames(), QStringList{QStringLiteral("carol")} + added);
    QStringList announced;
    for (const QList<QVariant>& signal : qAsConst(newContacts))
        announced.append(signal.first().toString());
    QCOMPARE(announced, added);
    QCOMPARE(vcardCount(QStringLiteral("carol")), carolVCards);
    for (const QString& user : added) {
        // Settings come back as byte arrays, so the texts are compared as UTF-8.
        QCOMPARE(contacts->getSetting(user + QStringLiteral("/username")), user.toUtf8());
        QCOMPARE(contacts->getSetting(user + QStringLiteral("/fullName")), row(tree, user)->text(1).toUtf8());
        QCOMPARE(contacts->getSetting(user + QStringLiteral("/city")), row(tree, user)->text(2).toUtf8());
        // The stored status must equal what a direct status query gives under "user::" plus the
        // name.
        QCOMPARE(contacts->getSetting(user + QStringLiteral("/status")),
                 MainServerCommands::getUserStatus(user).GetValue(QStringLiteral("user::") + user));
        QCOMPARE(vcardCount(user), 1);
        QVERIFY2(linked(user), qPrintable(user));
    }
    // The non-ASCII full name must survive the UTF-8 round trip.
    if (added.contains(QStringLiteral("bob")))
        QCOMPARE(QString::fromUtf8(contacts->getSetting(QStringLiteral("bob/fullName"))),
                 QStringLiteral("Bob Ødegård Nordvik"));
    QVERIFY(!linked(QStringLiteral("alice")));
    // QTRY_VERIFY polls until the save time moves. With nothing selected, the time must stay as it
    // was.
    if (saved)
        QTRY_VERIFY(uploadedSaveTime() != saveTime);
    else
        QCOMPARE(uploadedSaveTime(), saveTime);
}

// Activating one row adds every selected row, bob and dave, after carol, and accepts the dialog.
void TestUserAndPluginDialogs::activatingARowAddsEverySelectedRow()
{
    logInAlice();
    uiAddUserWindow dialog;
    QTreeWidget* tree = showEveryone(dialog);
    row(tree, QStringLiteral("bob"))->setSelected(true);
    row(tree, QStringLiteral("dave"))->setSelected(true);
    // Emitting the signal directly stands for a double-click or Enter on dave's row.
    emit tree->itemActivated(row(tree, QStringLiteral("dave")), 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(contactNames(), (QStringList{QStringLiteral("carol"), QStringLiteral("bob"), QStringLiteral("dave")}));
}

// With the vCard request refused, dave is still added and linked, and keeps the city from the
// search row, but no vCard node is stored.
void TestUserAndPluginDialogs::vCardOnlyWhenOneCameBack()
{
    logInAlice();
    uiAddUserWindow dialog;
    QTreeWidget* tree = showEveryone(dialog);
    row(tree, QStringLiteral("dave"))->setSelected(true);
    // The refusal lasts until init clears the hooks before the next case.
    m_standin.control().refuse(ServerProtocol::command(QStringLiteral("getUserVCard")));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    // Everything else happens all the same.
    QCOMPARE(contactNames(), (QStringList{QStringLiteral("carol"), QStringLiteral("dave")}));
    QCOMPARE(vcardCount(QStringLiteral("dave")), 0);
    QCOMPARE(MainClass::instance()->account()->getContacts()->getSetting(QStringLiteral("dave/city")), QByteArray("Berlin"));
    QVERIFY(linked(QStringLiteral("dave")));
}

// loadPluginList fills the tree from the catalogue before the caller looks up rows. The unique_ptr
// deletes the dialog when the case ends.
std::unique_ptr<uiManagePlugins> TestUserAndPluginDialogs::pluginDialog()
{
    std::unique_ptr<uiManagePlugins> dialog(new uiManagePlugins);
    dialog->setNotice([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        m_notices.append(Notice{icon, title, text});
    });
    dialog->loadPluginList();
    dialog->show();
    return dialog;
}

// Expects five rows in catalogue order with the nameless entry dropped, all checkable, Notes and
// Calendar ticked as loaded. Chess's tool tip names the loader's refusal and its file, Calendar's
// the refused update. Weather's address under UserRole + 1 has "{web}" replaced by the web base.
void TestUserAndPluginDialogs::catalogueTickedByWhatIsLoaded()
{
    const std::unique_ptr<uiManagePlugins> dialog = pluginDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QTreeWidget* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    // The entry without a name is left out; the one without an address is listed.
    QCOMPARE(tree->topLevelItemCount(), 5);
    const QStringList names{QStringLiteral("Notes"), QStringLiteral("Weather"), QStringLiteral("Calendar"),
                            QStringLiteral("Chess"), QStringLiteral("Maps")};
    const QList<Qt::CheckState> states{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked, Qt::Unchecked};
    for (int i = 0; i < names.size(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        QCOMPARE(item->text(0), names.at(i));
        QCOMPARE(item->text(1), QStringLiteral("About ") + names.at(i));
        QCOMPARE(item->checkState(0), states.at(i));
        QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
        // Only the refused one tells why it is not loaded, and the one
        // whose update was refused why that was.
        QCOMPARE(item->toolTip(0).startsWith(QLatin1String("Not loaded: ")), names.at(i) == QLatin1String("Chess"));
        QCOMPARE(item->toolTip(0).isEmpty(), names.at(i) != QLatin1String("Chess") && names.at(i) != QLatin1String("Calendar"));
    }
    QVERIFY(tree->topLevelItem(3)->toolTip(0).contains(QLatin1String("libchess.so")));
    QCOMPARE(tree->topLevelItem(2)->toolTip(0),
             QStringLiteral("Update not installed: it is the plug-in \"Notes\", not \"Calendar\""));
    QCOMPARE(tree->topLevelItem(1)->data(0, Qt::UserRole + 1).toString(),
             m_standin.webBase() + QStringLiteral("/plugins/libweather.so"));
    saveScreenshot(dialog.get(), QStringLiteral("manage-plugins"));
}

// "stored" is the expected "pluginstoremove" value: names each followed by "|", in list order
// rather than the order unticked. Unticking Calendar then Notes gives "Notes|Calendar|", and
// unticking nothing leaves it empty.
void TestUserAndPluginDialogs::removalsInListOrder_data()
{
    QTest::addColumn<QStringList>("untick");
    QTest::addColumn<QString>("stored");
    QTest::newRow("both loaded ones") << QStringList{QStringLiteral("Calendar"), QStringLiteral("Notes")}
                                      << QStringLiteral("Notes|Calendar|");
    QTest::newRow("one") << QStringList{QStringLiteral("Calendar")} << QStringLiteral("Calendar|");
    QTest::newRow("none") << QStringList() << QString();
}

// Unticking a loaded plug-in marks it for removal, and the whole setting is rewritten. Every row,
// even with nothing unticked, gives one Information notice asking for a restart and accepts the
// dialog.
void TestUserAndPluginDialogs::removalsInListOrder()
{
    QFETCH(QStringList, untick);
    QFETCH(QString, stored);
    // A value from before, to show it is replaced rather than appended to.
    PSettings::SetValue(QStringLiteral("pluginstoremove"), QStringLiteral("earlier|"));
    const std::unique_ptr<uiManagePlugins> dialog = pluginDialog();
    QTreeWidget* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    for (const QString& name : untick)
        tree->findItems(name, Qt::MatchExactly).first()->setCheckState(0, Qt::Unchecked);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(PSettings::GetValue(QStringLiteral("pluginstoremove")).toString(), stored);
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().icon, QMessageBox::Information);
    QCOMPARE(m_notices.first().title, QStringLiteral("Plugins"));
    QCOMPARE(m_notices.first().text, QStringLiteral("Restart Dovrecan to apply changes"));
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // Removing is not downloading.
    QVERIFY(QDir(PSettings::GetStoragePath(QStringLiteral("/update"))).entryList(QDir::Files).isEmpty());
}

// Without loadPluginList the tree stays empty. Applying then keeps the "pluginstoremove" value,
// raises no notice and still accepts.
void TestUserAndPluginDialogs::emptyListChangesNothing()
{
    PSettings::SetValue(QStringLiteral("pluginstoremove"), QStringLiteral("Notes|"));
    uiManagePlugins dialog;
    dialog.setNotice([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        m_notices.append(Notice{icon, title, text});
    });
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(PSettings::GetValue(QStringLiteral("pluginstoremove")).toString(), QStringLiteral("Notes|"));
    QVERIFY(m_notices.isEmpty());
}

// "mode" is set as the web mode of Weather's address, and an empty one leaves the body served as
// is. Only that row expects a file.
void TestUserAndPluginDialogs::downloads_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("200") << QString() << true;
    QTest::newRow("404") << QStringLiteral("404") << false;
    QTest::newRow("500") << QStringLiteral("error") << false;
    QTest::newRow("302") << QStringLiteral("302") << false;
    QTest::newRow("cut off") << QStringLiteral("truncated") << false;
    QTest::newRow("silent") << QStringLiteral("slow:20000") << false;
}

// Ticks Weather and applies. The lowered timeout lets the "silent" row fail within the 15000 ms
// bound on the click. Success leaves exactly WeatherBody and an Information notice asking for a
// restart. Each failure leaves no file at all and one Warning naming Weather.
void TestUserAndPluginDialogs::downloads()
{
    QFETCH(QString, mode);
    QFETCH(bool, fetched);
    // Lower than the 30000 that cleanup puts back.
    UpdateDownload::setTransferTimeout(1000);
    if (!mode.isEmpty())
        m_standin.control().setWebMode(QStringLiteral("/plugins/libweather.so"), mode);
    const std::unique_ptr<uiManagePlugins> dialog = pluginDialog();
    QTreeWidget* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    tree->findItems(QStringLiteral("Weather"), Qt::MatchExactly).first()->setCheckState(0, Qt::Checked);
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    // The file is checked right after the click, so the download must end within the click,
    // failures included, in under 15000 ms.
    QVERIFY(took.elapsed() < 15000);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));

    // The saved name follows the catalogue name: "libWeather.so", not the address's libweather.so.
    QFile file(updateFile(QStringLiteral("libWeather.so")));
    QCOMPARE(file.exists(), fetched);
    QCOMPARE(m_notices.size(), 1);
    if (fetched) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), WeatherBody);
        QCOMPARE(m_notices.first().icon, QMessageBox::Information);
        QCOMPARE(m_notices.first().text, QStringLiteral("Restart Dovrecan to apply changes"));
    } else {
        QCOMPARE(m_notices.first().icon, QMessageBox::Warning);
        // Nothing waits for the next start: no restart asked for.
        QCOMPARE(m_notices.first().text,
                 QStringLiteral("These plugins could not be downloaded: Weather. Try again later."));
    }
    // Nothing else in the update folder, no part-written file either.
    QCOMPARE(QDir(PSettings::GetStoragePath(QStringLiteral("/update"))).entryList(QDir::Files | QDir::Hidden).size(),
             fetched ? 1 : 0);
}

// A file already waiting for Chess is kept unchanged instead of being replaced by the served text,
// and the case still ends with one Information notice.
void TestUserAndPluginDialogs::fileAlreadyWaitingIsNotFetched()
{
    QFile waiting(updateFile(QStringLiteral("libChess.so")));
    QVERIFY(waiting.open(QIODevice::WriteOnly));
    waiting.write("the copy already here");
    waiting.close();
    const std::unique_ptr<uiManagePlugins> dialog = pluginDialog();
    QTreeWidget* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    tree->findItems(QStringLiteral("Chess"), Qt::MatchExactly).first()->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QVERIFY(waiting.open(QIODevice::ReadOnly));
    QCOMPARE(waiting.readAll(), QByteArray("the copy already here"));
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().icon, QMessageBox::Information);
}

// Maps has no address, so it fails while Weather still downloads. The single notice joins the
// failure line and the restart request with a newline, since Weather waits for the next start.
void TestUserAndPluginDialogs::entryWithoutAddressFails()
{
    const std::unique_ptr<uiManagePlugins> dialog = pluginDialog();
    QTreeWidget* tree = dialog->findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
    tree->findItems(QStringLiteral("Maps"), Qt::MatchExactly).first()->setCheckState(0, Qt::Checked);
    tree->findItems(QStringLiteral("Weather"), Qt::MatchExactly).first()->setCheckState(0, Qt::Checked);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(m_notices.size(), 1);
    QCOMPARE(m_notices.first().text,
             QStringLiteral("These plugins could not be downloaded: Maps. Try again later.\n"
                            "Restart Dovrecan to apply changes"));
    QVERIFY(QFile::exists(updateFile(QStringLiteral("libWeather.so"))));
}

// Runs the cases under a QApplication, which the dialogs need.
DOVRECAN_ISOLATED_TEST_MAIN(TestUserAndPluginDialogs, QApplication)

#include "tst_userandplugindialogs.moc"

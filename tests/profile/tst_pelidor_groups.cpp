/*
 * Drives the group plug-in as the host loads it, through the three objects it hands to QML: an
 * operations object called by slot name, a list of groups and a list of the selected group's
 * members. init gives every test a fresh account from makeAccount, reinitialises the plug-in,
 * selects "Zeta" and zeroes the host's save count, so each check counts only its own saves. The
 * data-driven tests make one call and then compare the account, both lists and the save count. The
 * page tests load group.qml with the same objects and act through clicks, drops and typing.
 * cleanup fails any test whose pages logged warnings.
 */
#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "declarativedroparea.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "profilefixture.h"
#include "profilehost.h"
#include "qmlmodules.h"
#include "qmlpagesupport.h"
#include "questionanswerer.h"
#include "testmessages.h"
#include "vdatastructure.h"
#include "vpluginmanager.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMimeData>
#include <QQmlContext>

#include <memory>

// Contact groups through the plug-in as the host loads it: the operations
// the group pages call, the two lists they show, and the group page taking
// dropped contacts.
class TestPelidorGroups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void operations_data();
    void operations();
    void questions_data();
    void questions();
    void eachCallTakesTheAccountAfresh();
    void dropsOnTheGroupPage_data();
    void dropsOnTheGroupPage();
    void deletingTheShownGroupHidesItsPanel_data();
    void deletingTheShownGroupHidesItsPanel();
    void renamingOnThePage_data();
    void renamingOnThePage();

private:
    // alice's account with the groups "Zeta" (bob) and "alpha" (carol, Bob),
    // and the contacts bob and carol.
    static QSharedPointer<OmbrixAccount> makeAccount();
    // Each group as "name: member, member", in the account's order.
    static QStringList groupsOf(const OmbrixAccount& account);
    static QStringList names(const QAbstractItemModel* model);
    QVariant call(const QString& operation, const QStringList& arguments);
    // The group page with the plug-in's objects, "alpha" picked in its list.
    bool showGroupPage(QuickPage& page);

    // Stands in for the program: the plug-in takes the current account from it, and its saves
    // field is compared as the number of saves made, so tests set account and reset saves
    // directly.
    ProfileHost m_host;
    VPluginManager m_manager;
    // Created in init and checked and dropped in cleanup, so each test collects only its own
    // warnings.
    std::unique_ptr<ClientPages::WarningCatcher> m_warnings;
    // Taken from the loaded plug-in in initTestCase and kept for the whole run; the two models are
    // the same objects the QML pages bind to.
    IVPlugin* m_plugin = nullptr;
    QObject* m_operations = nullptr;
    QAbstractItemModel* m_groups = nullptr;
    QAbstractItemModel* m_members = nullptr;
};

// "Zeta" is created before "alpha", so the account's order is creation order. "Bob" is added to
// "alpha" although only lowercase "bob" is a contact, so members need not be contacts and "Bob"
// and "bob" are different users.
QSharedPointer<OmbrixAccount> TestPelidorGroups::makeAccount()
{
    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("alice"));
    for (const char* user : {"bob", "carol"}) {
        VDataStructure contact;
        contact.sv(QStringLiteral("section"), QLatin1String(user));
        contact.sv(QStringLiteral("username"), QLatin1String(user));
        account->getContacts()->AddStructure(contact);
    }
    account->createGroup(QStringLiteral("Zeta"));
    account->addUserToGroup(QStringLiteral("bob"), QStringLiteral("Zeta"));
    account->createGroup(QStringLiteral("alpha"));
    account->addUserToGroup(QStringLiteral("carol"), QStringLiteral("alpha"));
    account->addUserToGroup(QStringLiteral("Bob"), QStringLiteral("alpha"));
    return account;
}

// An empty group gives "name: " with nothing after the colon, as in the expected "beta: ".
QStringList TestPelidorGroups::groupsOf(const OmbrixAccount& account)
{
    QStringList groups;
    for (const QString& group : account.getGroups())
        groups << group + QStringLiteral(": ") + account.getGroupUsers(group).join(QStringLiteral(", "));
    return groups;
}

// Reads role 33 of each row and checks it against the display text. A mismatch returns a one-entry
// list naming the row, so the caller's comparison fails and shows where.
QStringList TestPelidorGroups::names(const QAbstractItemModel* model)
{
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The text and the named role always agree.
        if (index.data(Qt::DisplayRole) != index.data(33))
            return {QStringLiteral("text and role 33 differ in row %1").arg(row)};
        values << index.data(33).toString();
    }
    return values;
}

// Invokes a slot of the operations object by name. It returns the slot's bool for editGroupTitle,
// an empty QVariant for the other calls, or the text "no such call" when no slot with that name
// and those arguments exists, so a misnamed operation fails the row's result check.
QVariant TestPelidorGroups::call(const QString& operation, const QStringList& arguments)
{
    // Held in a named array so constData stays valid for the whole call.
    const QByteArray name = operation.toLatin1();
    bool done = false;
    bool result = false;
    // Only the rename returns a value; its bool is passed back so rows can expect true or false.
    if (operation == QLatin1String("editGroupTitle")) {
        done = QMetaObject::invokeMethod(m_operations, name.constData(), Q_RETURN_ARG(bool, result),
                                         Q_ARG(QString, arguments.value(0)), Q_ARG(QString, arguments.value(1)));
        return done ? QVariant(result) : QVariant(QStringLiteral("no such call"));
    }
    // value() fills a missing argument with an empty string, so the two-argument form is tried
    // whenever the list does not hold exactly one entry.
    if (arguments.size() == 1)
        done = QMetaObject::invokeMethod(m_operations, name.constData(), Q_ARG(QString, arguments.at(0)));
    else
        done = QMetaObject::invokeMethod(m_operations, name.constData(), Q_ARG(QString, arguments.value(0)),
                                         Q_ARG(QString, arguments.value(1)));
    return done ? QVariant() : QVariant(QStringLiteral("no such call"));
}

// Returns false if the QML fails to load, the window is never exposed or no row for "alpha"
// exists. Otherwise it clicks that row, which also selects "alpha" in the plug-in's member list,
// and reports whether the details panel came up.
bool TestPelidorGroups::showGroupPage(QuickPage& page)
{
    // The program's view, so the members' avatars come through its scheme.
    page.widget.reset(new CDeclarativeView(MainClass::instance()->viewEnvironment()));
    // Context properties are set before setSource, so the page's bindings find the plug-in's
    // objects when they are first evaluated.
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    for (auto it = objects.begin(); it != objects.end(); ++it)
        page.widget->rootContext()->setContextProperty(it.key(), it.value());
    page.widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    page.widget->resize(640, 480);
    page.widget->setSource(QUrl(QStringLiteral("qrc:/pelidor/group/Resources/group.qml")));
    if (page.widget->status() != QQuickWidget::Ready)
        return false;
    page.widget->show();
    if (!QTest::qWaitForWindowExposed(page.widget.get()) || !page.item("group_alpha"))
        return false;
    page.click(page.centreOf("group_alpha"));
    return page.item("groupDetails")->isVisible();
}

void TestPelidorGroups::initTestCase()
{
    failOnQmlLoadErrors();
    QVERIFY(ProfilePlugin::install());
    m_manager.setHost(&m_host);
    m_manager.loadPlugins();
    // Exactly one plug-in must load, so the first object is the one under test.
    QCOMPARE(m_manager.pluginObjects().size(), 1);
    m_plugin = qobject_cast<IVPlugin*>(m_manager.pluginObjects().first());
    QVERIFY(m_plugin);
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    m_operations = objects.value(QStringLiteral("groupOperations"));
    m_groups = qobject_cast<QAbstractItemModel*>(objects.value(QStringLiteral("groupModel")));
    m_members = qobject_cast<QAbstractItemModel*>(objects.value(QStringLiteral("groupUsersModel")));
    QVERIFY(m_operations && m_groups && m_members);
    // Each tester is parented to its model, so it lives as long as the model and reports any
    // breach of the model contract as a test failure.
    for (QAbstractItemModel* model : {m_groups, m_members})
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);

    registerQmlModules();
    // The lambda reads m_host.account at each drop, so drops reach whichever account init or a
    // test set last.
    DeclarativeDropArea::setAccountSource([this] { return m_host.account; });
}

// Every test starts logged in with the fixture's groups, "Zeta" selected.
void TestPelidorGroups::init()
{
    m_warnings.reset(new ClientPages::WarningCatcher);
    m_host.account = makeAccount();
    // Runs after the new account is in place, so the plug-in's lists load from it.
    m_plugin->initPlugin();
    QMetaObject::invokeMethod(m_operations, "selectGroup", Q_ARG(QString, QStringLiteral("Zeta")));
    // Zeroed after the set-up calls, so each row's expected count covers only the call under test.
    m_host.saves = 0;
    QCOMPARE(names(m_groups), (QStringList{"Zeta", "alpha"}));
    QCOMPARE(names(m_members), QStringList{"bob"});
}

void TestPelidorGroups::cleanup()
{
    const QStringList warnings = ProfileFixture::pageWarnings(*m_warnings);
    m_warnings.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestPelidorGroups::operations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("account");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QVariant>("result");

    // -1 means no question is expected and no answerer is installed; any other value is the answer
    // given to the one question asked.
    const int none = -1;
    const int ok = QuestionAnswerer::Ok;
    // The state init leaves behind, reused in rows where the call changes nothing visible.
    const QStringList before{"Zeta: bob", "alpha: carol, Bob"};
    const QStringList groups{"Zeta", "alpha"};
    const QStringList zeta{"bob"};
    const QVariant nothing;

    // Names sort by code point: capitals before small letters.
    QTest::newRow("add a group") << "addGroup" << QStringList{"beta"} << none << before + QStringList{"beta: "}
                                 << QStringList{"Zeta", "alpha", "beta"} << zeta << 1 << nothing;
    // Reusing the name "alpha" leaves the account as it was, yet one save still happens.
    QTest::newRow("add a group the account refuses: reloaded and saved all the same")
        << "addGroup" << QStringList{"alpha"} << none << before << groups << zeta << 1 << nothing;
    QTest::newRow("add a group without a name: the account decides")
        << "addGroup" << QStringList{""} << none << before << groups << zeta << 1 << nothing;
    QTest::newRow("select a group") << "selectGroup" << QStringList{"alpha"} << none << before << groups
                                    << QStringList{"Bob", "carol"} << 0 << nothing;
    // An unknown group empties the member list instead of keeping "bob".
    QTest::newRow("select a group that is not there")
        << "selectGroup" << QStringList{"beta"} << none << before << groups << QStringList() << 0 << nothing;
    QTest::newRow("delete a group") << "deleteGroup" << QStringList{"alpha"} << ok << QStringList{"Zeta: bob"}
                                    << QStringList{"Zeta"} << zeta << 1 << nothing;
    QTest::newRow("delete the shown group: its members stay listed")
        << "deleteGroup" << QStringList{"Zeta"} << ok << QStringList{"alpha: carol, Bob"} << QStringList{"alpha"}
        << zeta << 1 << nothing;
    // Deleting an unknown group still saves once, unlike removing a non-member below.
    QTest::newRow("delete a group that is not there: reloaded and saved")
        << "deleteGroup" << QStringList{"beta"} << ok << before << groups << zeta << 1 << nothing;
    // The member list switches to "alpha" and sorts "Bob" before "carol"; "dave" needs no contact
    // entry.
    QTest::newRow("add a member") << "addUserToGroup" << QStringList{"dave", "alpha"} << none
                                  << QStringList{"Zeta: bob", "alpha: carol, Bob, dave"} << groups
                                  << QStringList{"Bob", "carol", "dave"} << 1 << nothing;
    QTest::newRow("add a member twice: nothing reloaded or saved")
        << "addUserToGroup" << QStringList{"carol", "alpha"} << none << before << groups << zeta << 0 << nothing;
    QTest::newRow("add a member to a group that is not there")
        << "addUserToGroup" << QStringList{"dave", "beta"} << none << before << groups << zeta << 0 << nothing;
    QTest::newRow("remove a member") << "deleteUserFromGroup" << QStringList{"carol", "alpha"} << ok
                                     << QStringList{"Zeta: bob", "alpha: Bob"} << groups << QStringList{"Bob"} << 1
                                     << nothing;
    // The question is still asked and answered Ok, but nothing is saved.
    QTest::newRow("remove someone who is not a member")
        << "deleteUserFromGroup" << QStringList{"dave", "alpha"} << ok << before << groups << zeta << 0 << nothing;
    QTest::newRow("rename a group: the member list stays")
        << "editGroupTitle" << QStringList{"alpha", "gamma"} << none << QStringList{"Zeta: bob", "gamma: carol, Bob"}
        << QStringList{"Zeta", "gamma"} << zeta << 1 << QVariant(true);
    // Renaming onto the existing "Zeta" returns false with no save, while a refused add still
    // saves.
    QTest::newRow("rename to a name the account refuses")
        << "editGroupTitle" << QStringList{"alpha", "Zeta"} << none << before << groups << zeta << 0 << QVariant(false);
    QTest::newRow("rename a group that is not there")
        << "editGroupTitle" << QStringList{"beta", "gamma"} << none << before << groups << zeta << 0 << QVariant(false);
}

void TestPelidorGroups::operations()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);
    QFETCH(int, answer);
    QFETCH(QStringList, account);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, members);
    QFETCH(int, saves);
    QFETCH(QVariant, result);

    // Created before the call so it is in place when the operation asks; rows with -1 run without
    // one.
    std::unique_ptr<QuestionAnswerer> answerer;
    if (answer >= 0)
        answerer.reset(new QuestionAnswerer(static_cast<QuestionAnswerer::Answer>(answer)));
    QCOMPARE(call(operation, arguments), result);
    if (answerer)
        QCOMPARE(answerer->asked(), 1);
    QCOMPARE(groupsOf(*m_host.account), account);
    QCOMPARE(names(m_groups), groups);
    QCOMPARE(names(m_members), members);
    QCOMPARE(m_host.saves, saves);
}

void TestPelidorGroups::questions_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("done");

    const QString deleteGroup = QStringLiteral("Do you want to delete this group?");
    const QString deleteUser = QStringLiteral("Do you want to delete this user from group?");
    const QStringList group{"alpha"};
    const QStringList member{"carol", "alpha"};
    // Only Ok carries out the deletion; Cancel, Escape and closing the box must leave the account
    // as it was.
    QTest::newRow("group, Ok") << "deleteGroup" << group << int(QuestionAnswerer::Ok) << "Delete group" << deleteGroup
                               << true;
    QTest::newRow("group, Cancel") << "deleteGroup" << group << int(QuestionAnswerer::Cancel) << "Delete group"
                                   << deleteGroup << false;
    QTest::newRow("group, Escape") << "deleteGroup" << group << int(QuestionAnswerer::Escape) << "Delete group"
                                   << deleteGroup << false;
    QTest::newRow("group, closed") << "deleteGroup" << group << int(QuestionAnswerer::Close) << "Delete group"
                                   << deleteGroup << false;
    QTest::newRow("member, Ok") << "deleteUserFromGroup" << member << int(QuestionAnswerer::Ok) << "Delete user"
                                << deleteUser << true;
    QTest::newRow("member, Cancel") << "deleteUserFromGroup" << member << int(QuestionAnswerer::Cancel)
                                    << "Delete user" << deleteUser << false;
    QTest::newRow("member, Escape") << "deleteUserFromGroup" << member << int(QuestionAnswerer::Escape)
                                    << "Delete user" << deleteUser << false;
}

void TestPelidorGroups::questions()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, done);

    // Snapshot taken so the check below can tell whether the call changed the account at all.
    const QStringList before = groupsOf(*m_host.account);
    QuestionAnswerer answerer(static_cast<QuestionAnswerer::Answer>(answer));
    call(operation, arguments);
    QCOMPARE(answerer.asked(), 1);
    QCOMPARE(answerer.seen().title, title);
    QCOMPARE(answerer.seen().text, text);
    // The box offers Ok and Cancel, with Cancel as the default button, and has no parent window.
    QCOMPARE(answerer.seen().buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(answerer.seen().defaultButton, QMessageBox::Cancel);
    QVERIFY(!answerer.seen().hasParent);
    // done ties the answer to both effects: Ok changes the account and saves once, and any other
    // answer does neither.
    QCOMPARE(groupsOf(*m_host.account) != before, done);
    QCOMPARE(m_host.saves, done ? 1 : 0);
}

// The plug-in does not keep the account it had at initPlugin. Swapping m_host.account between
// calls, with no new initPlugin, sends the next call to the new account.
void TestPelidorGroups::eachCallTakesTheAccountAfresh()
{
    const QSharedPointer<OmbrixAccount> first = m_host.account;
    QMetaObject::invokeMethod(m_operations, "addGroup", Q_ARG(QString, QStringLiteral("one")));

    // Logged out and in as someone else between two calls.
    QSharedPointer<OmbrixAccount> second(new OmbrixAccount);
    second->createGroup(QStringLiteral("other"));
    m_host.account = second;
    QMetaObject::invokeMethod(m_operations, "addGroup", Q_ARG(QString, QStringLiteral("two")));
    QCOMPARE(groupsOf(*first), (QStringList{"Zeta: bob", "alpha: carol, Bob", "one: "}));
    QCOMPARE(groupsOf(*second), (QStringList{"other: ", "two: "}));
    // The group list reloads from the new account after its add.
    QCOMPARE(names(m_groups), (QStringList{"other", "two"}));

    // The member list is the last selection's until the next reload.
    QCOMPARE(names(m_members), QStringList{"bob"});
    // Adding "erin" to "other" reloads the member list from the new account, although the new
    // account has no contacts at all.
    QMetaObject::invokeMethod(m_operations, "addUserToGroup", Q_ARG(QString, QStringLiteral("erin")),
                              Q_ARG(QString, QStringLiteral("other")));
    QCOMPARE(names(m_members), QStringList{"erin"});
    // One save for each of the three calls.
    QCOMPARE(m_host.saves, 3);
}

void TestPelidorGroups::dropsOnTheGroupPage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<int>("saves");

    // Member names sort by code point, so the dropped "bob" lands between "Bob" and "carol".
    QTest::newRow("a contact from the contact list") << "bob" << QStringList{"Bob", "bob", "carol"} << 1;
    // Any dropped text is taken as a user name, contact or not.
    QTest::newRow("other text") << "dave" << QStringList{"Bob", "carol", "dave"} << 1;
    // A member already in the group is not added again, and nothing is saved.
    QTest::newRow("a contact already in the group") << "carol" << QStringList{"Bob", "carol"} << 0;
}

void TestPelidorGroups::dropsOnTheGroupPage()
{
    QFETCH(QString, text);
    QFETCH(QStringList, members);
    QFETCH(int, saves);

    QuickPage page;
    QVERIFY(showGroupPage(page));
    // The click in showGroupPage selected "alpha", so that group is the drop target.
    QCOMPARE(names(m_members), (QStringList{"Bob", "carol"}));

    QMimeData data;
    data.setText(text);
    // The drop is accepted as a copy even when nothing is added.
    QCOMPARE(page.dropAt(page.centreOf("groupDetails"), &data, Qt::CopyAction), Qt::CopyAction);
    QCOMPARE(names(m_members), members);
    // The account must match the list in size, so the list is not the only thing that changed.
    QCOMPARE(m_host.account->getGroupUsers(QStringLiteral("alpha")).size(), members.size());
    QCOMPARE(m_host.saves, saves);
    // "Zeta", selected in init, is left untouched.
    QCOMPARE(m_host.account->getGroupUsers(QStringLiteral("Zeta")), QStringList{"bob"});
    // A screenshot is kept only when the drop saved, and it is named after the dropped text.
    if (saves > 0)
        QVERIFY(ClientPages::keepScreenshot(page.widget->grabFramebuffer(), QStringLiteral("pelidor-group-drop-") + text));
}

void TestPelidorGroups::deletingTheShownGroupHidesItsPanel_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("shown");
    QTest::newRow("Ok") << int(QuestionAnswerer::Ok) << false;
    QTest::newRow("Cancel") << int(QuestionAnswerer::Cancel) << true;
}

void TestPelidorGroups::deletingTheShownGroupHidesItsPanel()
{
    QFETCH(int, answer);
    QFETCH(bool, shown);

    QuickPage page;
    QVERIFY(showGroupPage(page));
    QQuickItem* row = page.item("group_alpha");
    // A row's delete button shows on hover, so the pointer moves over "alpha" first and the check
    // waits for the button.
    page.moveTo(page.centreOf("group_alpha"));
    QQuickItem* remove = row->findChild<QQuickItem*>(QStringLiteral("deleteGroup"));
    QVERIFY(remove);
    QTRY_VERIFY(remove->isVisible());
    QuestionAnswerer answerer(static_cast<QuestionAnswerer::Answer>(answer));
    // Clicks the button's centre, mapped from its own coordinates into the scene.
    page.click(remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    QCOMPARE(answerer.asked(), 1);
    // With Ok the panel of the deleted group hides and only "Zeta" remains; with Cancel it stays
    // and both groups remain.
    QCOMPARE(page.item("groupDetails")->isVisible(), shown);
    QCOMPARE(names(m_groups), shown ? (QStringList{"Zeta", "alpha"}) : QStringList{"Zeta"});
}

void TestPelidorGroups::renamingOnThePage_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::newRow("a new name") << "gamma" << "gamma";
    QTest::newRow("a name the account refuses") << "Zeta" << "alpha";
}

void TestPelidorGroups::renamingOnThePage()
{
    QFETCH(QString, typed);
    QFETCH(QString, title);

    QuickPage page;
    QVERIFY(showGroupPage(page));
    page.click(page.centreOf("editTitle"));
    QQuickItem* editor = page.item("titleEditor");
    QTRY_VERIFY(editor->isVisible());
    // The editor opens holding the current name, which is cleared before typing.
    QCOMPARE(editor->property("text").toString(), QStringLiteral("alpha"));
    editor->setProperty("text", QString());
    QTest::keyClicks(page.widget.get(), typed);
    QTest::keyClick(page.widget.get(), Qt::Key_Return);
    // Return commits: an accepted name becomes the title, and a refused one leaves "alpha".
    QCOMPARE(page.item("title")->property("text").toString(), title);
    // A refused name keeps the editor open for another try.
    QCOMPARE(editor->isVisible(), title != typed);
    // In either case the title shown is a group the account has.
    QVERIFY(m_host.account->getGroups().contains(title));
}

// A QApplication, since the pages are QQuickWidget windows.
DOVRECAN_ISOLATED_TEST_MAIN(TestPelidorGroups, QApplication)

#include "tst_pelidor_groups.moc"

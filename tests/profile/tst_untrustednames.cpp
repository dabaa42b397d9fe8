#include "cusersoperations.h"
#include "databaseoperations.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "modeltestsupport.h"
#include "profilefixture.h"
#include "uiadduserwindow.h"
#include "uicontacts.h"
#include "usernames.h"
#include "vdatastructure.h"

#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>

// User names from other users and the service at every entry where one
// becomes a contact, a follower, a group member or a contact request: one
// that is unusable as a tree path or file name changes nothing, a plain one
// goes in.
class TestUntrustedNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void usableNames_data();
    void usableNames();
    void namesAtEachEntry_data();
    void namesAtEachEntry();

private:
    QSharedPointer<OmbrixAccount> account() const { return MainClass::instance()->account(); }
    // What the entries may write: the contact tree, the people followed,
    // the group's members and the stored requests.
    QStringList written() const;
    void enter(const QString& entry, const QString& name);

    StandinProcess m_standin;
    IVPlugin* m_plugin = nullptr;
    std::unique_ptr<TemporaryDatabase> m_database;
};

void TestUntrustedNames::initTestCase()
{
    QJsonObject me = StandinProcess::user(QStringLiteral("me"), QStringLiteral("secret"));
    // me starts with bob as a contact; erin exists on the server, so the plain name names a real
    // user.
    me.insert(QStringLiteral("contacts"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("bob")}}});
    const QJsonArray users{me, StandinProcess::user(QStringLiteral("bob"), QStringLiteral("secret")),
                           StandinProcess::user(QStringLiteral("erin"), QStringLiteral("secret"))};
    QString error;
    QVERIFY2(m_standin.start(QJsonObject{{QStringLiteral("users"), users}},
                             {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    m_plugin = ProfileFixture::loadIntoHub();
    QVERIFY(m_plugin);
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());
    CUsersOperations* operations = MainClass::instance()->qmlObjects()->usersOperations();
    // Notices from usersOperations go to a lambda that drops them.
    operations->setNotice([](const QString&, const QString&) {});
}

void TestUntrustedNames::cleanupTestCase()
{
    HubLogin::logOut();
    m_database.reset();
    MainClass::instance()->shutdown();
    m_standin.stop();
}

void TestUntrustedNames::init()
{
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("me"), QStringLiteral("secret"), &error), qPrintable(error));
    // Every case starts from bob alone, with his vCard, and no requests.
    const VDataStructurePtr contacts = account()->getContacts();
    // Walks backward because deleting by position would shift the later rows under a forward loop
    // and skip one.
    for (int i = contacts->count() - 1; i >= 0; --i) {
        if (contacts->GetStructureByPos(i)->gv(QStringLiteral("section")) != QLatin1String("bob"))
            contacts->DeleteStructure(contacts->GetStructureByPos(i));
    }
    // A fresh vCard with fullName "BOB" replaces bob's, undoing anything an earlier row wrote into
    // it.
    VDataStructure vcard;
    vcard.sv(QStringLiteral("section"), QStringLiteral("vcard"));
    vcard.sv(QStringLiteral("fullName"), QStringLiteral("BOB"));
    VDataStructurePtr bob = contacts->GetStructureByValue(QStringLiteral("section"), QStringLiteral("bob"), false);
    QVERIFY(bob);
    bob->DeleteStructure(bob->getSettingStructure(QStringLiteral("vcard")));
    bob->AddStructure(vcard);
    account()->createGroup(QStringLiteral("Friends"));
    // Requests are emptied and the plug-in is set up again after each login.
    DatabaseOperations().deleteAllContactRequests();
    m_plugin->initPlugin();
}

void TestUntrustedNames::cleanup()
{
    // Background work an entry started must finish before the logout.
    QThreadPool::globalInstance()->waitForDone();
    HubLogin::logOut();
}

QStringList TestUntrustedNames::written() const
{
    // Waiting for the pool and then processing events lets work started by an entry land before
    // the snapshot is taken.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // Four parts: the serialized contact tree, the followed names, the Friends members and the
    // stored requests, each list joined with "|".
    return {account()->getContacts()->SerializeStructure(), account()->getPeopleYouFollow().join(QLatin1Char('|')),
            account()->getGroupUsers(QStringLiteral("Friends")).join(QLatin1Char('|')),
            DatabaseOperations().getContactRequests().join(QLatin1Char('|'))};
}

void TestUntrustedNames::usableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");

    QTest::newRow("plain") << "erin" << true;
    QTest::newRow("letters outside ASCII, a dot, a dash") << QStringLiteral("żaneta.k-2") << true;
    // Exactly MaxBytes ASCII letters is MaxBytes bytes, the limit itself.
    QTest::newRow("longest") << QString(UserNames::MaxBytes, QLatin1Char('a')) << true;
    QTest::newRow("a path") << "bob/vcard" << false;
    QTest::newRow("a Windows path") << "bob\\vcard" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
    QTest::newRow("this folder") << "." << false;
    QTest::newRow("the folder above") << ".." << false;
    // Two dots inside a name are refused as well, not only the whole name "..".
    QTest::newRow("the folder above inside") << "a..b" << false;
    QTest::newRow("a NUL") << QStringLiteral("bob") + QChar(0) + QStringLiteral("x") << false;
    QTest::newRow("a line break") << "bob\nx" << false;
    QTest::newRow("the server's list separator") << "bob,erin" << false;
    // 0xd800 is a high surrogate with no low one after it.
    QTest::newRow("a lone surrogate") << QStringLiteral("bob") + QChar(0xd800) << false;
    QTest::newRow("too long") << QString(UserNames::MaxBytes + 1, QLatin1Char('a')) << false;
    // ż (0x17c) takes two bytes in UTF-8, so MaxBytes / 2 + 1 of them come to at least MaxBytes +
    // 1 bytes while staying under MaxBytes characters; with MaxBytes at 64, 33 characters make 66
    // bytes.
    QTest::newRow("too long in UTF-8") << QString(UserNames::MaxBytes / 2 + 1, QChar(0x17c)) << false;
}

void TestUntrustedNames::usableNames()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(UserNames::isUsable(name), usable);
}

void TestUntrustedNames::namesAtEachEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");

    // The unusable names each entry receives; QString() gives the empty name.
    const QList<QPair<QByteArray, QString>> names{{"a path into bob's vCard", QStringLiteral("bob/vcard")},
                                                  {"empty", QString()},
                                                  {"the folder above", QStringLiteral("..")},
                                                  {"a NUL", QStringLiteral("bob") + QChar(0) + QStringLiteral("x")}};
    // Seven entries, each with five rows, tagged e.g. "group member: a NUL".
    for (const char* entry : {"add-user dialog", "accepting a user", "contact request", "usersOperations.addContact",
                              "usersOperations.addUserToContacts", "usersOperations.followUser",
                              "group member"}) {
        for (const auto& name : names)
            QTest::newRow(QByteArray(entry) + ": " + name.first) << entry << name.second << false;
        QTest::newRow(QByteArray(entry) + ": a plain name") << entry << "erin" << true;
    }
}

void TestUntrustedNames::enter(const QString& entry, const QString& name)
{
    MainClass* hub = MainClass::instance();
    CUsersOperations* operations = hub->qmlObjects()->usersOperations();
    // The entry strings must match those in namesAtEachEntry_data exactly; any other falls through
    // to QFAIL.
    if (entry == QLatin1String("add-user dialog")) {
        // As a search result the user picked.
        uiAddUserWindow dialog;
        // A row holding the name is selected before pushButton_2 is clicked.
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget"));
        auto* row = new QTreeWidgetItem(tree);
        row->setText(0, name);
        row->setSelected(true);
        dialog.findChild<QPushButton*>(QStringLiteral("pushButton_2"))->click();
    } else if (entry == QLatin1String("accepting a user")) {
        uiContacts pane;
        // Every question the pane asks is answered Yes, so no dialog waits for input.
        pane.setQuestion([](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                            QMessageBox::StandardButton) { return QMessageBox::Yes; });
        pane.slotAcceptNewUser(name);
    } else if (entry == QLatin1String("contact request")) {
        // As a plug-in hands one on.
        hub->addContactRequest(name, QStringLiteral("hello"), 0);
    } else if (entry == QLatin1String("usersOperations.addContact")) {
        operations->addContact(name);
    } else if (entry == QLatin1String("usersOperations.addUserToContacts")) {
        // Only the name varies; the other two arguments stay fixed.
        operations->addUserToContacts(name, QStringLiteral("Erin"), QStringLiteral("Oslo"));
    } else if (entry == QLatin1String("usersOperations.followUser")) {
        operations->followUser(name);
    } else if (entry == QLatin1String("group member")) {
        QObject* groups = m_plugin->getQmlExtensions().value(QStringLiteral("groupOperations"));
        // Called by name through the meta-object system; QVERIFY fails if the method is not found.
        QVERIFY(QMetaObject::invokeMethod(groups, "addUserToGroup", Q_ARG(QString, name),
                                          Q_ARG(QString, QStringLiteral("Friends"))));
    } else {
        QFAIL(qPrintable(QStringLiteral("no entry ") + entry));
    }
}

void TestUntrustedNames::namesAtEachEntry()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(bool, taken);

    const QStringList before = written();
    enter(entry, name);
    const QStringList after = written();
    // A plain name only needs to change some part of the snapshot, not a particular one.
    if (taken)
        QVERIFY2(after != before, "the plain name went nowhere");
    else
        QCOMPARE(after, before);
}

// QApplication, since the dialog and pane entries build widgets.
DOVRECAN_ISOLATED_TEST_MAIN(TestUntrustedNames, QApplication)

#include "tst_untrustednames.moc"

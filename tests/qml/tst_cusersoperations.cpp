#include "cdeclarativeview.h"
#include "cusersoperations.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "psettings.h"
#include "standincontrol.h"
#include "testmessages.h"
#include "viewtestsupport.h"

#include <QApplication>
#include <QDate>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds one fixture user with the password "secret", the one logIn and storedAccount use later.
// The vCard and contact list are set on top; contacts default to an empty array.
QJsonObject user(const QString& name, const QJsonObject& vcard, const QJsonArray& contacts = QJsonArray())
{
    QJsonObject entry = StandinProcess::user(name, QStringLiteral("secret"));
    entry.insert(QStringLiteral("vcard"), vcard);
    entry.insert(QStringLiteral("contacts"), contacts);
    return entry;
}

// Same pair shape that links() returns, so links().contains(link(...)) compares like with like.
QPair<QString, QString> link(const QString& from, const QString& to)
{
    return {from, to};
}


} // namespace

// The pages' operations against the stand-in, with the hub logged in as "me"
// and every box answered by the test.
class TestCUsersOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void addingContacts_data();
    void addingContacts();
    void deleteUser_data();
    void deleteUser();
    void getUserInfo_data();
    void getUserInfo();
    void personalData_data();
    void personalData();
    void personalDataAvatar();
    void viewParameters_data();
    void viewParameters();
    void switchUserViewReachesTheEventHub();
    void followAndStopFollowing_data();
    void followAndStopFollowing();
    void removeFromFollowers_data();
    void removeFromFollowers();
    void privacySwitchesAreSaved();
    void openFileDialogRemembersTheFolder();
    void relays_data();
    void relays();
    void relaysWithoutTarget();

private:
    // Looked up through the MainClass singleton on each call, not cached in the test.
    CUsersOperations* operations() { return MainClass::instance()->qmlObjects()->usersOperations(); }
    QSharedPointer<OmbrixAccount> account() { return MainClass::instance()->account(); }
    QList<QPair<QString, QString>> links() const;
    QJsonObject storedVCard(const QString& name) const;

    // Started once in initTestCase and stopped in cleanupTestCase, so every test shares one server
    // and its data.
    StandinProcess m_standin;
    // Holds the pictures and QML written by the tests for the whole run.
    QTemporaryDir m_files;
    // What the question lambda returns: true acts as OK, false as Cancel. init sets it back to
    // true.
    bool m_answer = true;
    // Recorded notice titles. m_noticeTexts is kept in step, so index i in both lists is the same
    // notice.
    QStringList m_notices;
    QStringList m_noticeTexts;
    // Titles of the questions asked, in order.
    QStringList m_questions;
};

void TestCUsersOperations::initTestCase()
{
    failOnQmlLoadErrors();
    // "me" has alice, bob and erin as contacts. carol, dave and frank are not contacts of "me".
    // alice and gina list "me" in their own contacts.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{user(QStringLiteral("me"), {{QStringLiteral("fullName"), QStringLiteral("Me Myself")}},
                         QJsonArray{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("erin")}),
                    user(QStringLiteral("alice"), {{QStringLiteral("fullName"), QStringLiteral("Alice A.")},
                                                   {QStringLiteral("birthdate"), QStringLiteral("1980")},
                                                   {QStringLiteral("country"), QStringLiteral("NO")},
                                                   {QStringLiteral("city"), QStringLiteral("Oslo")},
                                                   {QStringLiteral("gender"), QStringLiteral("0")}},
                         QJsonArray{QStringLiteral("me")}),
                    user(QStringLiteral("bob"), {{QStringLiteral("city"), QStringLiteral("Bergen")}}),
                    user(QStringLiteral("carol"), {{QStringLiteral("fullName"), QStringLiteral("Carol D.")},
                                                   {QStringLiteral("city"), QStringLiteral("Lyon")},
                                                   {QStringLiteral("country"), QStringLiteral("FR")}}),
                    user(QStringLiteral("dave"), {{QStringLiteral("fullName"), QStringLiteral("Dave E.")}}),
                    user(QStringLiteral("erin"), {}), user(QStringLiteral("frank"), {}),
                    user(QStringLiteral("gina"), {}, QJsonArray{QStringLiteral("me")})}}};
    QString error;
    // On failure, start fills error, and QVERIFY2 prints it.
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    QVERIFY2(HubLogin::logIn(QStringLiteral("me"), QStringLiteral("secret"), &error), qPrintable(error));

    // Only the title is kept; the question text is ignored. Returning m_answer lets a test set the
    // reply before calling an operation.
    operations()->setQuestion([this](const QString& title, const QString&) {
        m_questions << title;
        return m_answer;
    });
    // Records both title and text so tests can check the wording as well as which box appeared.
    operations()->setNotice([this](const QString& title, const QString& text) {
        m_notices << title;
        m_noticeTexts << text;
    });
}

void TestCUsersOperations::init()
{
    // Runs before every data row. Tests compare whole lists such as QStringList{"Delete Contact"},
    // so leftovers from an earlier row would fail them.
    m_answer = true;
    m_notices.clear();
    m_noticeTexts.clear();
    m_questions.clear();
}

void TestCUsersOperations::cleanupTestCase()
{
    HubLogin::logOut();
    m_standin.stop();
}

QList<QPair<QString, QString>> TestCUsersOperations::links() const
{
    QList<QPair<QString, QString>> result;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("links"))) {
        const QJsonObject link = entry.toObject();
        result.append({link.value(QStringLiteral("from")).toString(), link.value(QStringLiteral("to")).toString()});
    }
    return result;
}

// Returns the first entry whose "user" matches. With no match the result is empty, so
// value("vcard") yields an empty object.
QJsonObject TestCUsersOperations::storedVCard(const QString& name) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("vcards"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() == name)
            return entry.toObject();
    }
    return QJsonObject();
}

// Covers both entry points. addContact has no checked result, and withDetails false selects it.
// addUserToContacts returns whether it added the user. The case rows differ: addContact adds "Me"
// as a new name, while addUserToContacts refuses "ME" as yourself.
void TestCUsersOperations::addingContacts_data()
{
    // true calls addUserToContacts with a typed name and city; false calls addContact with the
    // name alone.
    QTest::addColumn<bool>("withDetails");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("added");
    // What a refused search result tells the user; none for the others.
    QTest::addColumn<QString>("told");

    // The notice text shown when addUserToContacts is given one's own name in any case.
    const QString yourself = QStringLiteral("You cannot add yourself to your contacts.");
    QTest::newRow("addContact: own name") << false << "me" << false << QString();
    QTest::newRow("addContact: own name in other case") << false << "Me" << true << QString();
    QTest::newRow("addContact: known contact") << false << "alice" << false << QString();
    QTest::newRow("addContact: new user") << false << "carol" << true << QString();
    QTest::newRow("addContact: empty name") << false << "" << false << QString();
    QTest::newRow("addUserToContacts: own name") << true << "me" << false << yourself;
    QTest::newRow("addUserToContacts: own name in other case") << true << "ME" << false << yourself;
    QTest::newRow("addUserToContacts: known contact") << true << "bob" << false
                                                      << "bob is already one of your contacts.";
    QTest::newRow("addUserToContacts: new user") << true << "dave" << true << QString();
    QTest::newRow("addUserToContacts: name with a slash") << true << "da/ve" << false << QString();
}

void TestCUsersOperations::addingContacts()
{
    QFETCH(bool, withDetails);
    QFETCH(QString, name);
    QFETCH(bool, added);
    QFETCH(QString, told);
    // Lets refused rows prove the contact list did not grow.
    const int contactsBefore = account()->getContacts()->count();
    QSignalSpy announced(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalNewContactAdded);

    // Only addUserToContacts has a result to compare. For addContact, success is judged from the
    // signal and the contact list below.
    if (withDetails)
        QCOMPARE(operations()->addUserToContacts(name, QStringLiteral("Typed Name"), QStringLiteral("Typed City")),
                 added);
    else
        operations()->addContact(name);

    // A refused row waits briefly, then expects no new contact. If told is empty, no notice at all
    // may appear; otherwise exactly one titled "Adding User".
    if (!added) {
        // A notice would be shown from the event loop.
        QTest::qWait(20);
        QCOMPARE(account()->getContacts()->count(), contactsBefore);
        QCOMPARE(m_noticeTexts, told.isEmpty() ? QStringList() : QStringList{told});
        QCOMPARE(m_notices, told.isEmpty() ? QStringList() : QStringList{QStringLiteral("Adding User")});
        return;
    }
    // The signal carries the name as passed. For the mixed-case row that is "Me", not "me".
    QTRY_COMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), name);
    // Shown once the call has returned, from the event loop.
    QTRY_COMPARE(m_notices, QStringList{QStringLiteral("Adding User")});
    // The new contact is found by its "section" value equal to the name.
    const VDataStructurePtr contact =
        account()->getContacts()->GetStructureByValue(QStringLiteral("section"), name, false, VDataStructurePtr());
    QVERIFY(contact);
    QCOMPARE(contact->gv(QStringLiteral("username")), name);
    // The server's vCard replaces what was typed.
    QVERIFY(contact->getSettingStructure(QStringLiteral("vcard")));
    // The full name must equal the one in the contact's vCard, not "Typed Name".
    QCOMPARE(contact->gv(QStringLiteral("fullName")),
             contact->getSettingStructure(QStringLiteral("vcard"))->gv(QStringLiteral("fullName")));
    QVERIFY(!contact->gv(QStringLiteral("status")).isEmpty());
    if (name.compare(QLatin1String("me"), Qt::CaseInsensitive) != 0)
        QVERIFY(links().contains(link(QStringLiteral("me"), name)));
}

// Cancel runs first and must leave erin in place, so the OK row still has her to delete.
void TestCUsersOperations::deleteUser_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

void TestCUsersOperations::deleteUser()
{
    QFETCH(bool, ok);
    m_answer = ok;
    QSignalSpy deleted(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalContactDeleted);
    // The question is asked every time; only the answer decides whether anything changes.
    operations()->deleteUser(QStringLiteral("erin"));
    QCOMPARE(m_questions, QStringList{QStringLiteral("Delete Contact")});
    const auto erin = [this] {
        return account()->getContacts()->GetStructureByValue(QStringLiteral("section"), QStringLiteral("erin"), false,
                                                             VDataStructurePtr());
    };
    if (!ok) {
        QVERIFY(erin());
        return;
    }
    // Deletion is reported asynchronously, so the wait comes before the local and server checks.
    QTRY_COMPARE(deleted.count(), 1);
    QVERIFY(!erin());
    QVERIFY(!links().contains(link(QStringLiteral("me"), QStringLiteral("erin"))));
}

// The expected list reads: username, full name (the username when there is none), country, city,
// gender, then age. Age uses the birth year only: a current year Y gives Y − 1980 for alice.
void TestCUsersOperations::getUserInfo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("info");
    const QString age = QString::number(QDate::currentDate().year() - 1980);
    QTest::newRow("contact born 1980") << "alice" << QStringList{"alice", "Alice A.", "NO", "Oslo", "0", age};
    QTest::newRow("contact without full name") << "bob" << QStringList{"bob", "bob", "", "Bergen", "", ""};
    // frank is not a contact, so his data comes from the server's vCard.
    QTest::newRow("not a contact: the server's") << "frank" << QStringList{"frank", "frank", "", "", "", ""};
    // An unknown user yields an empty list.
    QTest::newRow("unknown to the server") << "nobody" << QStringList{};
}

void TestCUsersOperations::getUserInfo()
{
    QFETCH(QString, name);
    QFETCH(QStringList, info);
    QCOMPARE(operations()->getUserInfo(name).toStringList(), info);
}

// Entries read in order as full name, gender, city, country, age and avatar source. An age of 30
// is stored as the birthdate current year − 30, and an empty age as an empty birthdate.
void TestCUsersOperations::personalData_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    const QString thirtyYearsAgo = QString::number(QDate::currentDate().year() - 30);
    QTest::newRow("age 30") << QStringList{"New Me", "1", "Oslo", "NO", "30", "avatar:/me/200/"} << "birthdate"
                            << thirtyYearsAgo;
    QTest::newRow("empty age") << QStringList{"New Me", "1", "Oslo", "NO", "", "avatar:/me/200/"} << "birthdate"
                               << "";
    QTest::newRow("empty gender") << QStringList{"New Me", "", "Oslo", "NO", "", "avatar:/me/200/"} << "gender"
                                  << "";
    QTest::newRow("female") << QStringList{"Full Name", "0", "Bergen", "SE", "", "avatar:/me/200/"} << "gender"
                            << "0";
    // Fields beyond a short list keep their values. The "Bergen" expected here was set by the
    // "female" row just before it, so row order matters.
    QTest::newRow("short list keeps the rest") << QStringList{"Short Name"} << "city" << "Bergen";
    QTest::newRow("short list sets what it has") << QStringList{"Short Name", "1"} << "fullName" << "Short Name";
}

void TestCUsersOperations::personalData()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QSignalSpy changed(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalPersonalDataChanged);
    // The notice is recorded during the call, before the change signal arrives.
    operations()->updatePersonalData(entries);
    QCOMPARE(m_notices, QStringList{QStringLiteral("Saving Account")});
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(account()->getVCard()->gv(key), stored);
    QCOMPARE(StandinControl::recordFromJson(storedVCard(QStringLiteral("me")).value(QStringLiteral("vcard")).toObject())
                 .gv(key),
             stored);
}


// A new picture is stored at most 200 x 200; the current avatar's URL and a
// file that is no picture leave the stored one as it is.
void TestCUsersOperations::personalDataAvatar()
{
    const QString wide = m_files.filePath(QStringLiteral("wide.png"));
    QFile picture(wide);
    QVERIFY(picture.open(QIODevice::WriteOnly));
    // 400 × 100, so scaling to fit 200 × 200 keeps the 4:1 ratio and gives 200 × 50.
    picture.write(twoColourPng(400, 100, Qt::red, Qt::blue));
    picture.close();
    const QString broken = m_files.filePath(QStringLiteral("broken.png"));
    QFile notPicture(broken);
    QVERIFY(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture");
    notPicture.close();

    QSignalSpy changed(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalPersonalDataChanged);
    // Saves with only the avatar source varying. It waits up to 10 s for the change signal, then
    // clears the spy so the next save waits for a fresh one. It returns false on timeout.
    const auto save = [&](const QString& source) {
        operations()->updatePersonalData(QStringList{"Me", "1", "Oslo", "NO", "", source});
        return QTest::qWaitFor([&] { return changed.count() > 0; }, 10000) && (changed.clear(), true);
    };
    const auto storedAvatar = [this] { return account()->getVCard()->GetValue(QStringLiteral("avatar")); };

    // The first save sets the baseline: a scaled PNG whose pixel near the left edge keeps the
    // first colour given, red.
    QVERIFY(save(QUrl::fromLocalFile(wide).toString()));
    const QByteArray stored = storedAvatar();
    const QImage avatar = QImage::fromData(stored, "PNG");
    QCOMPARE(avatar.size(), QSize(200, 50));
    QCOMPARE(avatar.pixel(10, 25), qRgb(255, 0, 0));

    // The avatar URL, a file that is not a picture, and the wide file given as a plain path each
    // leave the stored bytes identical.
    QVERIFY(save(QStringLiteral("avatar:/me/200/")));
    QCOMPARE(storedAvatar(), stored);
    QVERIFY(save(broken));
    QCOMPARE(storedAvatar(), stored);
    QVERIFY(save(wide));
    QCOMPARE(storedAvatar(), stored);
}

// Parameters alternate key|value. Empty parts are dropped before pairing, so "a||b" becomes a→b. A
// last key without a value is dropped, so "a|b|c" keeps only a→b.
void TestCUsersOperations::viewParameters_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QVariantMap>("map");
    QTest::newRow("two pairs") << "page|wall|id|7" << QVariantMap{{"page", "wall"}, {"id", "7"}};
    QTest::newRow("empty") << "" << QVariantMap{};
    QTest::newRow("a last key without value") << "a|b|c" << QVariantMap{{"a", "b"}};
    QTest::newRow("empty part dropped") << "a||b" << QVariantMap{{"a", "b"}};
    QTest::newRow("only separators") << "|||" << QVariantMap{};
}

void TestCUsersOperations::viewParameters()
{
    QFETCH(QString, params);
    QFETCH(QVariantMap, map);
    // Called on the class, so no operations object is involved.
    QCOMPARE(CUsersOperations::parseViewParameters(params), map);
}

void TestCUsersOperations::switchUserViewReachesTheEventHub()
{
    // The signal carries the user name, the parsed parameter map and the flag, in that order.
    QSignalSpy switched(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalswitchUserView);
    operations()->switchUserView(QStringLiteral("alice"), QStringLiteral("page|wall|id|7"), true);
    QTRY_COMPARE(switched.count(), 1);
    QCOMPARE(switched.at(0).at(0).toString(), QStringLiteral("alice"));
    QCOMPARE(switched.at(0).at(1).toMap(), (QVariantMap{{"page", "wall"}, {"id", "7"}}));
    QCOMPARE(switched.at(0).at(2).toBool(), true);
}

// Cancel runs first and leaves frank followed; the OK row then follows him again before stopping.
void TestCUsersOperations::followAndStopFollowing_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

void TestCUsersOperations::followAndStopFollowing()
{
    QFETCH(bool, ok);
    QVERIFY(operations()->followUser(QStringLiteral("frank")));
    QCOMPARE(m_notices, QStringList{QStringLiteral("Follow user")});
    QVERIFY(account()->getPeopleYouFollow().contains(QStringLiteral("frank")));
    QVERIFY(links().contains(link(QStringLiteral("me"), QStringLiteral("frank"))));

    m_answer = ok;
    // The call succeeds even on Cancel. Whether frank stays followed, locally and on the server,
    // depends only on the answer.
    QVERIFY(operations()->stopFollowUser(QStringLiteral("frank")));
    QCOMPARE(m_questions, QStringList{QStringLiteral("Stop Following User")});
    QCOMPARE(account()->getPeopleYouFollow().contains(QStringLiteral("frank")), !ok);
    QCOMPARE(links().contains(link(QStringLiteral("me"), QStringLiteral("frank"))), !ok);
    // Only an accepted stop shows a further notice, so it must be the last one recorded.
    if (ok)
        QCOMPARE(m_notices.last(), QStringLiteral("Follow User"));
}

void TestCUsersOperations::removeFromFollowers_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

// gina follows me; the removal unlinks her and queues a notice for her client.
void TestCUsersOperations::removeFromFollowers()
{
    QFETCH(bool, ok);
    m_answer = ok;
    // Succeeds on Cancel too. The answer decides whether the gina→me link is removed.
    QVERIFY(operations()->removeUserFromFollowers(QStringLiteral("gina")));
    QCOMPARE(m_questions, QStringList{QStringLiteral("Remove User from Followers")});
    QCOMPARE(links().contains(link(QStringLiteral("gina"), QStringLiteral("me"))), !ok);
    bool queued = false;
    // Each queued command wraps a binary "record". It is unpacked to check that a
    // "Local::RemoveUserFromFollowers" naming "me" is addressed to gina.
    for (const MtkConfig& wrapped : MainClass::instance()->bufferedServerCommands()->queue()) {
        MtkConfig inner;
        inner.DeserializeConfigBinary(wrapped[QStringLiteral("record")]);
        queued |= wrapped.gv(QStringLiteral("receiver")) == QLatin1String("gina")
            && inner.gv(QStringLiteral("command")) == QLatin1String("Local::RemoveUserFromFollowers")
            && inner.gv(QStringLiteral("username")) == QLatin1String("me");
    }
    // A command is expected only when the removal was accepted.
    QCOMPARE(queued, ok);
}

void TestCUsersOperations::privacySwitchesAreSaved()
{
    const QString key = QStringLiteral("everyonecanseemyfollowers");
    // Setting returns true, and the getter reads the value back from local state right away,
    // before any save.
    QVERIFY(operations()->setPrivacySettings(key, true));
    QVERIFY(operations()->getPrivacySettings(key));
    QVERIFY(operations()->setPrivacySettings(QStringLiteral("dontinformaboutmyvisits"), false));
    QVERIFY(!operations()->getPrivacySettings(QStringLiteral("dontinformaboutmyvisits")));
    operations()->savePrivacySettings();

    // The account is saved by the save queue's own job: read back what the
    // server holds until it shows.
    const auto savedOnTheServer = [this, &key] {
        const QSharedPointer<OmbrixAccount> saved = m_standin.control().storedAccount(QStringLiteral("me"), QStringLiteral("secret"));
        return saved && saved->getAccountPrivacy(key);
    };
    // Polls until the server's copy holds the switch or the QTRY timeout runs out.
    QTRY_VERIFY(savedOnTheServer());
}

void TestCUsersOperations::openFileDialogRemembersTheFolder()
{
    QString askedIn;
    const QString picked = m_files.filePath(QStringLiteral("pictures/me.png"));
    // The picker returns a file only when the filter offers *.png. The file itself never has to
    // exist.
    operations()->setFilePicker([&](const QString&, const QString& folder, const QString& filter) {
        askedIn = folder;
        return filter.contains(QLatin1String("*.png")) ? picked : QString();
    });
    QCOMPARE(operations()->openFileDialog(), picked);
    // The directory of the picked file is what gets remembered.
    QCOMPARE(PSettings::GetValue(QStringLiteral("lastopendirectory")).toString(), m_files.filePath(QStringLiteral("pictures")));

    // Returning an empty string stands for a cancelled dialog.
    operations()->setFilePicker([&](const QString&, const QString& folder, const QString&) {
        askedIn = folder;
        return QString();
    });
    QCOMPARE(operations()->openFileDialog(), QString());
    // The dialog opens in the remembered folder, and a cancel leaves that setting unchanged.
    QCOMPARE(askedIn, m_files.filePath(QStringLiteral("pictures")));
    QCOMPARE(PSettings::GetValue(QStringLiteral("lastopendirectory")).toString(), m_files.filePath(QStringLiteral("pictures")));
}

// toolbar selects invokeToolbarQmlCommand, which reaches the info panel, instead of
// invokeQmlCommand, which reaches the page. An empty expected value means no function ran, whether
// it is missing or called with the wrong number of arguments.
void TestCUsersOperations::relays_data()
{
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("called");
    QTest::newRow("page, none") << false << "f0" << QVariantList{} << "f0:";
    QTest::newRow("page, one") << false << "f1" << QVariantList{"x"} << "f1:x";
    QTest::newRow("page, nine") << false << "f9" << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9} << "f9:1,2,3,4,5,6,7,8,9";
    QTest::newRow("page, missing function") << false << "nosuch" << QVariantList{} << "";
    QTest::newRow("page, wrong count") << false << "f1" << QVariantList{} << "";
    QTest::newRow("panel, none") << true << "f0" << QVariantList{} << "f0:";
    QTest::newRow("panel, three") << true << "f3" << QVariantList{"a", 2, true} << "f3:a,2,true";
    QTest::newRow("panel, nine") << true << "f9" << QVariantList{9, 8, 7, 6, 5, 4, 3, 2, 1} << "f9:9,8,7,6,5,4,3,2,1";
    QTest::newRow("panel, missing function") << true << "nosuch" << QVariantList{1} << "";
}

void TestCUsersOperations::relays()
{
    QFETCH(bool, toolbar);
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, called);

    // Each function writes its own name and its joined arguments into "called", so the result
    // shows both which function ran and what it received.
    const QByteArray qml = "import QtQuick 2.0\n"
                           "Item { property string called: \"\"\n"
                           "  function f0() { called = \"f0:\" }\n"
                           "  function f1(a) { called = \"f1:\" + a }\n"
                           "  function f3(a, b, c) { called = \"f3:\" + [a, b, c].join(\",\") }\n"
                           "  function f9(a, b, c, d, e, f, g, h, i) {\n"
                           "    called = \"f9:\" + [a, b, c, d, e, f, g, h, i].join(\",\") } }\n";
    QFile file(m_files.filePath(QStringLiteral("relay.qml")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(qml) == qml.size());
    file.close();
    // Both views load the same QML. Only the page's root is set as the page, and only the panel
    // view as the info panel.
    CDeclarativeView page(MainClass::instance()->viewEnvironment()), panel(MainClass::instance()->viewEnvironment());
    page.loadSource(QUrl::fromLocalFile(file.fileName()));
    panel.loadSource(QUrl::fromLocalFile(file.fileName()));
    MainClass::instance()->setPageRootObject(page.pageRootObject());
    MainClass::instance()->setInfoPanel(&panel);

    // Slots past the row's argument count stay invalid QVariants.
    QVariant a[9];
    for (int i = 0; i < arguments.size(); ++i)
        a[i] = arguments.at(i);
    CUsersOperations* ops = operations();
    const int n = arguments.size();
    // Selects the overload by argument count. Any count other than 0, 1 or 3 goes to the
    // nine-argument relay, so rows use only those counts.
    const auto call = [&](auto relay0, auto relay1, auto relay3, auto relay9) {
        switch (n) {
        case 0: relay0(); break;
        case 1: relay1(); break;
        case 3: relay3(); break;
        default: relay9(); break;
        }
    };
    if (toolbar)
        call([&] { ops->invokeToolbarQmlCommand(method); }, [&] { ops->invokeToolbarQmlCommand(method, a[0]); },
             [&] { ops->invokeToolbarQmlCommand(method, a[0], a[1], a[2]); },
             [&] { ops->invokeToolbarQmlCommand(method, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); });
    else
        call([&] { ops->invokeQmlCommand(method); }, [&] { ops->invokeQmlCommand(method, a[0]); },
             [&] { ops->invokeQmlCommand(method, a[0], a[1], a[2]); },
             [&] { ops->invokeQmlCommand(method, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); });

    QCOMPARE((toolbar ? panel : page).pageRootObject()->property("called").toString(), called);
    // The other view must not have been called.
    QCOMPARE((toolbar ? page : panel).pageRootObject()->property("called").toString(), QString());
    // The views are locals that die at the end of this function, so the pointers are cleared
    // before later tests run.
    MainClass::instance()->setPageRootObject(nullptr);
    MainClass::instance()->setInfoPanel(nullptr);
}

void TestCUsersOperations::relaysWithoutTarget()
{
    MainClass::instance()->setPageRootObject(nullptr);
    MainClass::instance()->setInfoPanel(nullptr);
    // With neither target set, each call must log this debug message instead of reaching QML.
    QTest::ignoreMessage(QtDebugMsg, "no QML page to call \"f0\" on");
    operations()->invokeQmlCommand(QStringLiteral("f0"));
    QTest::ignoreMessage(QtDebugMsg, "no info panel yet to call \"f1\" on");
    operations()->invokeToolbarQmlCommand(QStringLiteral("f1"), 1);
}

// Runs the test class under a QApplication.
DOVRECAN_ISOLATED_TEST_MAIN(TestCUsersOperations, QApplication)
#include "tst_cusersoperations.moc"

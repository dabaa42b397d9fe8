// The whole desktop road as a user walks it, on an X server of the test's
// own: the program started as the run script starts it (the profile plug-in
// installed, the demo service), logging in by itself with remembered
// credentials, its contacts with their statuses, a contact's activity
// raising the notice while the window is closed to the tray, a status chosen
// from the menu, log-out and another user's login, and quitting from the
// menu. Screenshots go to DOVRECAN_TEST_SCREENSHOTS when it names a folder.
#include "clientprocess.h"
#include "e2esupport.h"
#include "standincontrol.h"
#include "xvfbdisplay.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtTest>

namespace {

const QString Password = QStringLiteral("demo");
const QString ActivityText = QStringLiteral("Bob Okafor shared a photo");

// Where things are in the main window, from its top-left corner, at the
// size the form gives it.
const QPoint MainMenu(30, 10);
const QPoint OwnAvatar(27, 43);
// The demo's advertisement strip stands between the header and the panels.
const int AdvertisementStrip = 100;
const QPoint FirstContactAvatar(27, 157 + AdvertisementStrip);
const QPoint SecondContactAvatar(27, 197 + AdvertisementStrip);
const QPoint FirstContactStatus(60, 163 + AdvertisementStrip);
const QPoint FindUsersButton(46, 453);
// The login form's fields, from the middle of the window.
const QPoint UserNameField(-64, -88);
const QPoint PasswordField(123, -88);

// The demo users' avatar colours.
const QRgb AliceColour = qRgb(0xc0, 0x50, 0x4d);
const QRgb BobColour = qRgb(0x4f, 0x81, 0xbd);
const QRgb CarolColour = qRgb(0x9b, 0xbb, 0x59);
const QRgb White = qRgb(0xff, 0xff, 0xff);

const int StatusAway = 2;

} // namespace

class TestE2eRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void logsInByItselfWithRememberedCredentials();
    void contactsShowTheirStatuses();
    void activityRaisesTheNoticeWhileClosedToTheTray();
    void statusFromTheMenuReachesTheService();
    void logOutAndLogInAsAnotherUser();
    void pluginStripShowsTheProfilePlugin();
    void quitFromTheMenuEndsWithCodeZero();
    void cleanupTestCase();

private:
    QJsonObject user(const QString& name) const;
    unsigned long mainWindow() const;
    QList<unsigned long> aliceWindows() const { return m_display.windows(m_alice.pid()); }
    QRgb pixel(const QPoint& inMainWindow) const;
    bool waitForPixel(const QPoint& inMainWindow, QRgb colour);
    // Opens the main menu and walks it with the keys, each step once the
    // menu or submenu it needs is on the screen.
    bool chooseFromMainMenu(const QStringList& keys, const QString& shotBeforeChoosing = QString());
    void shoot(const QString& name);

    XvfbDisplay m_display;
    QTemporaryDir m_keys;
    StandinProcess m_standin;
    ClientProcess m_alice;
    ClientProcess m_bob;
};

QJsonObject TestE2eRoad::user(const QString& name) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("users"))) {
        if (entry.toObject().value(QStringLiteral("name")).toString() == name)
            return entry.toObject();
    }
    return QJsonObject();
}

unsigned long TestE2eRoad::mainWindow() const
{
    for (unsigned long window : aliceWindows()) {
        if (m_display.title(window) == QLatin1String("Dovrecan"))
            return window;
    }
    return 0;
}

QRgb TestE2eRoad::pixel(const QPoint& inMainWindow) const
{
    const QImage screen = m_display.screenshot();
    const QPoint at = m_display.geometry(mainWindow()).topLeft() + inMainWindow;
    return screen.valid(at) ? screen.pixel(at) : 0;
}

bool TestE2eRoad::waitForPixel(const QPoint& inMainWindow, QRgb colour)
{
    return ClientProcess::waitUntil([&] { return pixel(inMainWindow) == colour; });
}

bool TestE2eRoad::chooseFromMainMenu(const QStringList& keys, const QString& shotBeforeChoosing)
{
    const int before = aliceWindows().size();
    if (!m_display.click(mainWindow(), MainMenu))
        return false;
    // Each menu is a window of its own.
    if (!ClientProcess::waitUntil([&] { return aliceWindows().size() > before; }))
        return false;
    for (const QString& key : keys) {
        const int shown = aliceWindows().size();
        if (key == QLatin1String("Return") && !shotBeforeChoosing.isEmpty())
            shoot(shotBeforeChoosing);
        if (!m_display.keys({key}))
            return false;
        if (key == QLatin1String("Right")
            && !ClientProcess::waitUntil([&] { return aliceWindows().size() > shown; }))
            return false;
    }
    return ClientProcess::waitUntil([&] { return aliceWindows().size() == before; });
}

void TestE2eRoad::shoot(const QString& name)
{
    const QString folder = qEnvironmentVariable("DOVRECAN_TEST_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_display.screenshot().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void TestE2eRoad::initTestCase()
{
    QString error;
    if (!m_display.start(QSize(1280, 900), &error))
        QSKIP(qPrintable(error));
    // The demo service the run script starts: alice, bob and carol, each
    // the others' contact.
    QVERIFY2(m_standin.start(QJsonObject(),
                             {QStringLiteral("--demo"), QStringLiteral("--key-bits"), QStringLiteral("1024"),
                              QStringLiteral("--keys"), m_keys.filePath(QStringLiteral("keys.json"))},
                             &error),
             qPrintable(error));

    QVERIFY(m_alice.pointAt(m_standin));
    QVERIFY(m_alice.installProfilePlugin());
    m_alice.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_alice.setEnvironment(QStringLiteral("DISPLAY"), m_display.name());
    // What an earlier run left with "Remember me" ticked.
    QVERIFY(m_alice.setSetting(QStringLiteral("settings/rememberMe"), true));
    QVERIFY(m_alice.setSetting(QStringLiteral("settings/username"), QStringLiteral("alice")));
    QVERIFY(m_alice.setSetting(QStringLiteral("settings/password"), Password));

    QVERIFY(m_bob.pointAt(m_standin));
}

void TestE2eRoad::logsInByItselfWithRememberedCredentials()
{
    QVERIFY(m_alice.start());
    QVERIFY(ClientProcess::waitUntil([&] { return mainWindow() != 0; }));
    QVERIFY(ClientProcess::waitUntil([&] { return user(QStringLiteral("alice")).value("online").toBool(); }));
    // Her header and her contacts, bob and carol, in the window.
    QVERIFY(waitForPixel(OwnAvatar, AliceColour));
    QVERIFY(waitForPixel(FirstContactAvatar, BobColour));
    QVERIFY(waitForPixel(SecondContactAvatar, CarolColour));
    shoot(QStringLiteral("01-logged-in-by-itself"));
}

void TestE2eRoad::contactsShowTheirStatuses()
{
    // Off-line contacts show no status mark.
    const QRgb unmarked = pixel(FirstContactStatus);
    QVERIFY(m_bob.start(QStringLiteral("bob"), Password));
    QVERIFY(m_bob.waitForReport(QStringLiteral("login ok")));
    QVERIFY(ClientProcess::waitUntil([&] { return pixel(FirstContactStatus) != unmarked; }));
    shoot(QStringLiteral("02-bob-on-line"));
}

void TestE2eRoad::activityRaisesTheNoticeWhileClosedToTheTray()
{
    const unsigned long main = mainWindow();
    QVERIFY(m_display.close(main));

    QJsonObject activity = E2e::pluginRecord(QStringLiteral("testplugin:::activity"), QStringLiteral("photo"));
    QJsonObject fields = activity.value(QStringLiteral("fields")).toObject();
    fields.insert(QStringLiteral("activity"), ActivityText);
    activity.insert(QStringLiteral("fields"), fields);
    QVERIFY(m_bob.control({{QStringLiteral("send"), activity}, {QStringLiteral("to"), QStringLiteral("alice")}}));
    QVERIFY(ClientProcess::waitUntil([&] { return !E2e::taken(m_alice, QStringLiteral("photo")).isEmpty(); }));
    // Closing only put the window away: the program ran on, logged in.
    QVERIFY(mainWindow() == main);

    // The notice stands in the screen's bottom-right corner.
    const QSize screen = m_display.size();
    const QPoint corner(screen.width() - 215, screen.height() - 115);
    unsigned long notice = 0;
    QVERIFY(ClientProcess::waitUntil([&] {
        for (unsigned long window : aliceWindows()) {
            if (m_display.geometry(window).topLeft() == corner)
                notice = window;
        }
        return notice != 0;
    }));
    // Its fade-in ends in full colour.
    QTest::qWait(1200);
    shoot(QStringLiteral("03-activity-notice"));

    // Clicking it brings the window back and puts the notice away.
    QVERIFY(m_display.click(notice, QPoint(100, 50)));
    QVERIFY(ClientProcess::waitUntil([&] { return !aliceWindows().contains(notice); }));
    QVERIFY(aliceWindows().contains(main));
}

void TestE2eRoad::statusFromTheMenuReachesTheService()
{
    QVERIFY(user(QStringLiteral("alice")).value("status").toInt() != StatusAway);
    // Dovrecan > Status > Away.
    QVERIFY(chooseFromMainMenu({QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Down"),
                                QStringLiteral("Return")},
                               QStringLiteral("04-status-menu")));
    QVERIFY(ClientProcess::waitUntil(
        [&] { return user(QStringLiteral("alice")).value("status").toInt() == StatusAway; }));
    QTest::qWait(500);
    shoot(QStringLiteral("05-away"));
}

void TestE2eRoad::logOutAndLogInAsAnotherUser()
{
    // Dovrecan > Log out.
    QVERIFY(chooseFromMainMenu({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                QStringLiteral("Return")}));
    QVERIFY(ClientProcess::waitUntil([&] { return !user(QStringLiteral("alice")).value("online").toBool(); }));
    // The login form in place of the pane, whose middle is the view's white.
    const unsigned long main = mainWindow();
    const QPoint middle = QPoint(m_display.geometry(main).width(), m_display.geometry(main).height()) / 2;
    QVERIFY(ClientProcess::waitUntil([&] { return pixel(middle) != White; }));
    QVERIFY(pixel(FirstContactAvatar) != BobColour);
    shoot(QStringLiteral("06-logged-out"));

    QVERIFY(m_display.click(main, middle + UserNameField));
    QVERIFY(m_display.keys({QStringLiteral("ctrl+a")}));
    QVERIFY(m_display.type(QStringLiteral("carol")));
    QVERIFY(m_display.click(main, middle + PasswordField));
    QVERIFY(m_display.type(Password));
    shoot(QStringLiteral("07-carol-typed"));
    QVERIFY(m_display.keys({QStringLiteral("Return")}));

    QVERIFY(ClientProcess::waitUntil([&] { return user(QStringLiteral("carol")).value("online").toBool(); }));
    QVERIFY(waitForPixel(OwnAvatar, CarolColour));
    // Her contacts: bob on-line, then alice.
    QVERIFY(waitForPixel(FirstContactAvatar, BobColour));
    QVERIFY(waitForPixel(SecondContactAvatar, AliceColour));
    shoot(QStringLiteral("08-carol-logged-in"));
}

void TestE2eRoad::pluginStripShowsTheProfilePlugin()
{
    // The program took the plug-in from its plug-ins folder ...
    QFile maps(QStringLiteral("/proc/%1/maps").arg(m_alice.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY(maps.readAll().contains(QFile::encodeName(m_alice.dataFolder() + QStringLiteral("/plugins/libpelidor.so"))));
    // ... and its "Find Users" button stands in the strip, its icon on the
    // strip's plain background.
    QVERIFY(pixel(FindUsersButton) != pixel(FindUsersButton + QPoint(40, 0)));
}

void TestE2eRoad::quitFromTheMenuEndsWithCodeZero()
{
    // Dovrecan > Quit.
    QVERIFY(chooseFromMainMenu({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                QStringLiteral("Down"), QStringLiteral("Return")},
                               QStringLiteral("09-quit")));
    QCOMPARE(m_alice.waitForExit(), 0);
    QVERIFY(!user(QStringLiteral("carol")).value("online").toBool());
}

void TestE2eRoad::cleanupTestCase()
{
    if (m_bob.isRunning())
        QVERIFY(m_bob.quit());
}

QTEST_GUILESS_MAIN(TestE2eRoad)
#include "tst_e2e_road.moc"

// The central pane against the stand-in, with the hub logged in as alice and
// the recording test plug-in loaded from disk: which page each event opens,
// what the plug-ins and the info panel are told, the header, the "Dashboard"
// button, the status menu and the advertisement strip.

#include "cdatamodels.h"
#include "cdeclarativeview.h"
#include "commonresources.h"
#include "cpluginslist.h"
#include "cqmlresourcesprovider.h"
#include "cuserslist.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "maincontainer.h"
#include "mainclass.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "qmlmodules.h"
#include "screenshots.h"
#include "standincontrol.h"
#include "testmessages.h"
#include "testpluginlog.h"
#include "uicontainerview.h"
#include "vdatastructure.h"
#include "vpluginuiplug.h"
#include "vsignalsdispatcher.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QSplitter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

const QString AlicePassword = QStringLiteral("alice-pw");
// Name of the user-search page added in initTestCase; showWidget and the page-switch rows use it
// as an operation page outside the plug-in.
const QString FindUsers = QStringLiteral("findusers");

typedef QMap<QString, QVariant> Arguments;

// The password is the name plus "-pw", which is how alice's matches AlicePassword.
QJsonObject person(const QString& name, const QJsonObject& vcard, const QJsonArray& contacts = QJsonArray())
{
    QJsonObject user = StandinProcess::user(name, name + QStringLiteral("-pw"));
    user.insert(QStringLiteral("vcard"), vcard);
    user.insert(QStringLiteral("contacts"), contacts);
    return user;
}

QImage iconPicture(const QIcon& icon)
{
    // Both sides are rendered at 16 x 16 in ARGB32, so icons compare pixel for pixel whatever
    // their source sizes.
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage statusPicture(const QString& name)
{
    // Loads a status picture from the resources, e.g. "away" names status_away.png.
    return iconPicture(QIcon(QStringLiteral(":/Ombrix/Resources/status_") + name + QStringLiteral(".png")));
}

QString yearsSince(int year)
{
    // Age as this year minus the birth year; a year of 0 gives the current year itself, as the
    // non-numeric birth date row expects.
    return QString::number(QDate::currentDate().year() - year);
}

// Written into the secret file; finding it among the beacons would mean a page read that file.
const QString Secret = QStringLiteral("password=demo");

// Everything any client sends to it, kept as one text.
class BeaconListener : public QObject
{
public:
    // Listens on localhost in initTestCase; the reader page's requests are aimed at its port.
    QTcpServer server;
    QByteArray received;

    BeaconListener()
    {
        // For each new connection, appends whatever arrives to received, answers with an empty 204
        // and hangs up after the first chunk read.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once closed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// A page that reads a local file and sends what it got out twice.
QString readerPage(const QString& secretFile, quint16 port)
{
    // The script tries a synchronous read of the secret file, then sends the outcome as an image
    // request and as a POST; the img after the script requests /marker, whose arrival shows the
    // page got past its script.
    return QStringLiteral(
               "<!DOCTYPE html><html><head><title>Reader</title></head><body><script>"
               "var got = 'nothing';"
               "try { var x = new XMLHttpRequest(); x.open('GET', '%1', false); x.send(); got = 'read:' + x.responseText; }"
               " catch (e) { got = 'refused'; }"
               "new Image().src = 'http://127.0.0.1:%2/image?d=' + encodeURIComponent(got);"
               "try { var p = new XMLHttpRequest(); p.open('POST', 'http://127.0.0.1:%2/xhr'); p.send(got); } catch (e) {}"
               "</script><img src=\"http://127.0.0.1:%2/marker\"></body></html>")
        .arg(QUrl::fromLocalFile(secretFile).toString())
        .arg(port);
}

// A page whose script tries every way out of the strip, then loops for ever
// before the page has loaded.
const char BusyPage[] =
    "<!DOCTYPE html><html><head><title>Busy</title></head><body>"
    "<a id=\"custom\" href=\"dovrecan-test:link\">custom</a> <a id=\"web\" href=\"http://127.0.0.1:1/link\">web</a>"
    "<script>"
    "document.getElementById('custom').click(); document.getElementById('web').click();"
    "window.open('http://127.0.0.1:1/popup'); alert('alert'); confirm('confirm'); prompt('prompt');"
    "location.href = 'dovrecan-test:location';"
    "document.title = 'Looping'; while (true) {}"
    "</script></body></html>";

// Receives the URLs the program hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed over, in order; tests expect it empty or with one link.
    QList<QUrl> urls;
public slots:
    // Named in setUrlHandler, which calls it by name with the URL.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestMainContainer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void layout();
    void ownNameShowsTheDashboard();
    void flaggedActivityOpensItsPageOnce();
    void userView_data();
    void userView();
    void headerStatusPicture_data();
    void headerStatusPicture();
    void headerKeptWhileAnotherUserIsViewed();
    void activityButton_data();
    void activityButton();
    void dirtyDocuments_data();
    void dirtyDocuments();
    void showWidget_data();
    void showWidget();
    void switchUserView_data();
    void switchUserView();
    void loadWidget();
    void pageAsksForAnotherPage_data();
    void pageAsksForAnotherPage();
    void dashboardButton();
    void statusActions_data();
    void statusActions();
    void statusMenu();
    void advertisement();
    void advertisementThatCannotBeShown_data();
    void advertisementThatCannotBeShown();
    void advertisementReadsNoFile();
    void advertisementScriptsLaunchNothing();

private:
    QList<QJsonObject> pluginCalls(const QString& call) const;
    QStringList setUserCallsSinceInit() const;
    int vcardRequests(const QString& user) const;
    // The contact node whose "section" value is the user; userView treats a null result as not a
    // contact.
    VDataStructurePtr contact(const QString& user) const;
    // Finds an item in the left panel by object name; null when the panel's page has no root
    // object yet.
    QQuickItem* toolbarItem(const char* name) const;
    int storedStatus() const;
    // Whether the plug-in strip lists user pages rather than operation pages.
    bool stripListsUserPages() const;

    // Holds the control file, the plug-in log, the secret file, the local reader page and the QML
    // pages written by pageAsksForAnotherPage.
    QTemporaryDir m_home;
    BeaconListener m_beacons;
    StandinProcess m_standin;
    // Recreated in init and destroyed in cleanup, so each test starts on a new pane showing the
    // dashboard.
    std::unique_ptr<MainContainer> m_pane;
    // Number of setUser log entries when the current test began.
    int m_setUserCallsAtInit = 0;
};

void TestMainContainer::initTestCase()
{
    failOnQmlLoadErrors();
    QVERIFY(m_home.isValid());
    ensureCommonResources();
    registerQmlModules();
    MainClass* hub = MainClass::instance();

    // The recording plug-in with its pages, loaded from the plug-ins folder.
    const QString control = m_home.filePath(QStringLiteral("control"));
    // The control file enables the plug-in's pages feature; the plug-in finds it through the
    // environment variable set next.
    QVERIFY(TestPluginLog::appendControl(control, QJsonObject{{QStringLiteral("enable"),
                                                               QJsonArray{TestPluginLog::Feature::pages()}}}));
    qputenv(TestPluginLog::controlVariable(), QFile::encodeName(control));
    // The plug-in's log file, which pluginCalls reads back.
    qputenv(TestPluginLog::environmentVariable(), QFile::encodeName(m_home.filePath(QStringLiteral("plugin.log"))));
    const QString plugins = PSettings::GetStoragePath(QStringLiteral("/plugins"));
    QVERIFY(QDir().mkpath(plugins));
    // Copied in so loadPlugins finds it on disk; exactly one plug-in object is then expected.
    QVERIFY(QFile::copy(QStringLiteral(TESTPLUGIN_FILE), plugins + QStringLiteral("/libtestplugin.so")));
    hub->pluginManager()->loadPlugins();
    QCOMPARE(hub->pluginManager()->pluginObjects().size(), 1);

    // The window hands each plug-in's pages to the list model; the profile
    // plug-in adds the user search as an operation page.
    CPluginsList* pages = hub->dataModels()->pluginsList();
    for (QObject* object : hub->pluginManager()->pluginObjects()) {
        IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
        pages->addOperationsWidgets(plugin->getOperationFrameName(), plugin->getOperationsWidgets());
        pages->addUserOperationsWidgets(plugin->getOperationFrameName(), plugin->getUserOperationsWidgets());
    }
    // A QML page named FindUsers under the "Profile" frame, pointing at the test plug-in's page.
    VPluginUIPlug search;
    search.name = FindUsers;
    search.title = QStringLiteral("Find users");
    search.isQml = true;
    search.qmlSource = QStringLiteral("qrc:/testplugin/TestPage.qml");
    pages->addOperationsWidgets(QStringLiteral("Profile"), {search});

    // Contact entries carry a status: bob 3, carol 1, the rest 0, which the info-panel rows
    // expect.
    const auto entry = [](const QString& name, int status = 0) {
        return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("status"), status}};
    };
    // vCards differ per user so userView can cover a full card (bob), one without fullName or
    // birthdate (carol), a non-numeric birthdate (erin), a card removed below (frank) and a user
    // who is no contact of alice (dave).
    QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{
             person(QStringLiteral("alice"), {{QStringLiteral("fullName"), QStringLiteral("Alice Lindqvist")}},
                    QJsonArray{entry(QStringLiteral("bob"), 3), entry(QStringLiteral("carol"), 1),
                               entry(QStringLiteral("erin")), entry(QStringLiteral("frank"))}),
             person(QStringLiteral("bob"), {{QStringLiteral("fullName"), QStringLiteral("Bob Okafor")},
                                            {QStringLiteral("gender"), QStringLiteral("1")},
                                            {QStringLiteral("country"), QStringLiteral("NG")},
                                            {QStringLiteral("city"), QStringLiteral("Lagos")},
                                            {QStringLiteral("birthdate"), QStringLiteral("1980")}}),
             person(QStringLiteral("carol"), {{QStringLiteral("city"), QStringLiteral("Lyon")},
                                              {QStringLiteral("country"), QStringLiteral("FR")}}),
             person(QStringLiteral("erin"), {{QStringLiteral("fullName"), QStringLiteral("Erin Walsh")},
                                             {QStringLiteral("birthdate"), QStringLiteral("nineteen")}}),
             person(QStringLiteral("frank"), {{QStringLiteral("fullName"), QStringLiteral("Frank Ude")}}),
             person(QStringLiteral("dave"), {{QStringLiteral("fullName"), QStringLiteral("Dave Moreau")},
                                             {QStringLiteral("gender"), QStringLiteral("2")},
                                             {QStringLiteral("country"), QStringLiteral("FR")},
                                             {QStringLiteral("city"), QStringLiteral("Nantes")},
                                             {QStringLiteral("birthdate"), QStringLiteral("1975")}})}}};
    // The advertisement pages, served by the stand-in, and the reader also as
    // a local file beside the secret it tries to send.
    QVERIFY(m_beacons.server.listen(QHostAddress::LocalHost));
    // Filled with Secret; the reader page tries to read it.
    const QString secretFile = m_home.filePath(QStringLiteral("dovrecan.conf"));
    QFile secret(secretFile);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(Secret.toUtf8());
    secret.close();
    const QString reader = readerPage(secretFile, m_beacons.server.serverPort());
    QFile local(m_home.filePath(QStringLiteral("reader.html")));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(reader.toUtf8());
    local.close();
    const auto page = [](const QString& text) {
        return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("contentType"), QStringLiteral("text/html")}};
    };
    fixture.insert(QStringLiteral("files"),
                   QJsonObject{{QStringLiteral("/ads/reader.html"), page(reader)},
                               {QStringLiteral("/ads/busy.html"), page(QLatin1String(BusyPage))}});

    QString error;
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
    QVERIFY2(HubLogin::logIn(QStringLiteral("alice"), AlicePassword, &error), qPrintable(error));

    // A contact whose vCard is missing from the account.
    const VDataStructurePtr frank = contact(QStringLiteral("frank"));
    // frank stays a contact but loses his vCard node, for the row about a contact without a vCard.
    QVERIFY(frank->DeleteStructure(frank->getSettingStructure(QStringLiteral("vcard"))));

    hub->dataModels()->usersList()->loadContacts();
    // bob, carol, erin and frank; polled because the model fills after loadContacts returns.
    QTRY_COMPARE(hub->dataModels()->usersList()->rowCount(), 4);
}

void TestMainContainer::cleanupTestCase()
{
    // The pane goes first, while the hub is still logged in; shutdown comes last.
    m_pane.reset();
    HubLogin::logOut();
    m_standin.stop();
    MainClass::instance()->shutdown();
}

void TestMainContainer::init()
{
    // Status 1 before each pane, so the header starts on the on-line picture that
    // headerKeptWhileAnotherUserIsViewed checks.
    MainClass::instance()->account()->setSetting(QStringLiteral("settings/common/userStatus"), "1");
    m_pane.reset(new MainContainer);
    m_pane->resize(1073, 654);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    m_pane->loadToolbar();
    m_pane->showDashboard();
    // Taken after loadToolbar and showDashboard, so setUser calls made while setting up the pane
    // are not counted.
    m_setUserCallsAtInit = pluginCalls(QStringLiteral("setUser")).size();
}

void TestMainContainer::cleanup()
{
    m_pane.reset();
    // advertisement installs an http handler; it is removed here even when that test fails.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

QList<QJsonObject> TestMainContainer::pluginCalls(const QString& call) const
{
    return TestPluginLog::calls(m_home.filePath(QStringLiteral("plugin.log")), call);
}

QStringList TestMainContainer::setUserCallsSinceInit() const
{
    QStringList users;
    const QList<QJsonObject> calls = pluginCalls(QStringLiteral("setUser"));
    // Skips entries logged before init: with 5 at init and 7 now, the users of entries 5 and 6 are
    // returned.
    for (int i = m_setUserCallsAtInit; i < calls.size(); ++i)
        users.append(calls.at(i).value(QStringLiteral("user")).toString());
    return users;
}

int TestMainContainer::vcardRequests(const QString& user) const
{
    int count = 0;
    for (const MtkConfig& request : m_standin.control().records(QStringLiteral("requests"))) {
        if (request.gv(QStringLiteral("command")) == QLatin1String("Server::getUserVCard")
            && request.gv(QStringLiteral("username")) == user)
            ++count;
    }
    return count;
}

VDataStructurePtr TestMainContainer::contact(const QString& user) const
{
    return MainClass::instance()->account()->getContacts()->GetStructureByValue(QStringLiteral("section"), user);
}

QQuickItem* TestMainContainer::toolbarItem(const char* name) const
{
    QObject* root = m_pane->toolbarView()->pageRootObject();
    return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
}

bool TestMainContainer::stripListsUserPages() const
{
    CPluginsList* pages = MainClass::instance()->dataModels()->pluginsList();
    // Only warned about: index(0, 0) is then invalid, and its data converts to false.
    if (pages->rowCount() == 0)
        qWarning("the plug-in strip is empty");
    // Decided by the first row alone.
    return pages->index(0, 0).data(CPluginsList::IsUserPluginRole).toBool();
}

int TestMainContainer::storedStatus() const
{
    for (const QJsonValue& user : m_standin.control().show(QStringLiteral("users"))) {
        if (user.toObject().value(QStringLiteral("name")).toString() == QLatin1String("alice"))
            return user.toObject().value(QStringLiteral("status")).toInt(-1);
    }
    return -1;
}

void TestMainContainer::layout()
{
    // Top to bottom: header, advertisement strip (hidden), splitter.
    QFrame* header = m_pane->findChild<QFrame*>(QStringLiteral("frame"));
    QVERIFY(header);
    QCOMPARE(header->height(), 40);
    QVERIFY(!m_pane->advertisementView()->isVisible());
    QCOMPARE(m_pane->advertisementView()->minimumHeight(), 100);
    QCOMPARE(m_pane->advertisementView()->maximumHeight(), 100);
    QCOMPARE(m_pane->splitter()->count(), 2);
    // The toolbar view on the left of the splitter, the view host on the right.
    QCOMPARE(m_pane->splitter()->widget(0), static_cast<QWidget*>(m_pane->toolbarView()));
    QCOMPARE(m_pane->splitter()->widget(1), static_cast<QWidget*>(m_pane->viewHost()));
    QCOMPARE(m_pane->toolbarView()->width(), 250);
    // The splitter starts below the header.
    QVERIFY(m_pane->splitter()->geometry().top() >= header->geometry().bottom());

    // Logged in: the own name and avatar, the left panel with the contacts.
    QCOMPARE(m_pane->findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("alice"));
    const QPixmap avatar = m_pane->findChild<QLabel*>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue);
    // The header avatar at 30 x 30.
    QCOMPARE(avatar.size(), QSize(30, 30));
    QVERIFY(toolbarItem("contactsPage"));
    QPushButton* dashboard = m_pane->findChild<QPushButton*>(QStringLiteral("pushButton"));
    QCOMPARE(dashboard->text(), QStringLiteral("Show Dashboard"));
    QCOMPARE(dashboard->toolTip(), QStringLiteral("Click here to return to your Dashboard"));
    QCOMPARE(m_pane->currentUser(), QStringLiteral("alice"));
    // After init the view host shows the message board.
    QCOMPARE(m_pane->viewHost()->currentView(), QStringLiteral("messageboard"));

    // The ad and the download progress are set only for the screenshot below.
    m_pane->showAd(m_standin.webBase() + QStringLiteral("/ads/big.html"));
    QTRY_COMPARE(m_pane->advertisementView()->title(), QStringLiteral("Advertisement"));
    m_pane->setDownloadProgress(QStringLiteral("bob"), 60);
    saveScreenshot(m_pane.get(), QStringLiteral("central-pane"));
}

void TestMainContainer::ownNameShowsTheDashboard()
{
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    dispatcher->userActivated(QStringLiteral("carol"));
    QCOMPARE(m_pane->currentUser(), QStringLiteral("carol"));

    dispatcher->userActivated(QStringLiteral("alice"));
    QCOMPARE(m_pane->currentUser(), QStringLiteral("alice"));
    QCOMPARE(m_pane->viewHost()->currentView(), QStringLiteral("messageboard"));
    // Two setUser calls: carol, then an empty name when alice's own view returns.
    QCOMPARE(setUserCallsSinceInit(), (QStringList{QStringLiteral("carol"), QString()}));
    // The plug-in strip lists the operation pages again.
    QVERIFY(!stripListsUserPages());
}

void TestMainContainer::flaggedActivityOpensItsPageOnce()
{
    MainClass* hub = MainClass::instance();
    CUsersList* contacts = hub->dataModels()->usersList();
    // bob's activity text from the contact model, or "no row" when bob is not listed.
    const auto activityShown = [contacts] {
        for (int row = 0; row < contacts->rowCount(); ++row) {
            const QModelIndex index = contacts->index(row, 0);
            if (index.data(CUsersList::UserNameRole).toString() == QLatin1String("bob"))
                return index.data(CUsersList::ActivityRole).toString();
        }
        return QStringLiteral("no row");
    };
    const VDataStructurePtr bob = contact(QStringLiteral("bob"));
    bob->setSetting(QStringLiteral("activities/x"), "0");
    // Two activity flags, only foo set, so the model shows activity:/foo.
    bob->setSetting(QStringLiteral("activities/foo"), "1");
    // Tells the model bob changed, so it reads the flags again.
    contacts->contactChanged(QStringLiteral("bob"));
    QTRY_COMPARE(activityShown(), QStringLiteral("activity:/foo"));

    // Activating bob opens the flagged page and clears its flag; x was already 0.
    hub->dispatcher()->userActivated(QStringLiteral("bob"));
    QCOMPARE(m_pane->viewHost()->currentView(), QStringLiteral("foo"));
    QCOMPARE(bob->getSetting(QStringLiteral("activities/foo")), QByteArray("0"));
    QCOMPARE(bob->getSetting(QStringLiteral("activities/x")), QByteArray("0"));
    QTRY_COMPARE(activityShown(), QString());

    // With no flag left the next activation opens chat: a flagged page is opened once.
    hub->dispatcher()->userActivated(QStringLiteral("bob"));
    QCOMPARE(m_pane->viewHost()->currentView(), QStringLiteral("chat"));
}

void TestMainContainer::userView_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("page");
    // The nine values loadUserInfo gets; empty when it is not called.
    QTest::addColumn<QVariantList>("info");
    // How many getUserVCard requests the activation adds.
    QTest::addColumn<int>("vcardRequests");

    // The nine values in order: user, full name, gender, country, city, age, avatar address at
    // 200, status and false.
    const auto info = [](const QString& user, const QString& fullName, const QString& gender, const QString& country,
                         const QString& city, const QString& age, int status) {
        return QVariantList{user, fullName, gender, country, city, age,
                            QStringLiteral("avatar:/") + user + QStringLiteral("/200/"), status, false};
    };
    QTest::newRow("contact born 1980")
        << "bob" << "chat" << info("bob", "Bob Okafor", "1", "NG", "Lagos", yearsSince(1980), 3) << 0;
    // Without a fullName the user name is shown.
    QTest::newRow("contact without full name or birth date")
        << "carol" << "chat" << info("carol", "carol", "", "FR", "Lyon", "", 1) << 0;
    QTest::newRow("birth date that is not a number")
        << "erin" << "chat" << info("erin", "Erin Walsh", "", "", "", yearsSince(0), 0) << 0;
    // frank's vCard node was removed; being a contact, no server request is made and the panel
    // gets nothing.
    QTest::newRow("contact without a vCard") << "frank" << "chat" << QVariantList() << 0;
    // dave is no contact: one vCard request to the server, and the profile page instead of chat.
    QTest::newRow("not a contact: the server's vCard")
        << "dave" << "userprofile" << info("dave", "Dave Moreau", "2", "FR", "Nantes", yearsSince(1975), 0) << 1;
    // An unknown user still opens the profile page and asks the server once, but the panel gets no
    // info.
    QTest::newRow("unknown user") << "nobody" << "userprofile" << QVariantList() << 1;
}

void TestMainContainer::userView()
{
    QFETCH(QString, user);
    QFETCH(QString, page);
    QFETCH(QVariantList, info);
    QFETCH(int, vcardRequests);
    MainClass* hub = MainClass::instance();
    // Kept to show the hub's tree is left alone when no info is loaded.
    const VDataStructurePtr treeBefore = hub->dataStructure();
    const int requestsBefore = this->vcardRequests(user);

    hub->dispatcher()->userActivated(user);

    QCOMPARE(m_pane->viewHost()->currentView(), page);
    QCOMPARE(m_pane->currentUser(), user);
    // Exactly one setUser since init, naming the viewed user.
    QCOMPARE(setUserCallsSinceInit(), QStringList{user});
    QCOMPARE(this->vcardRequests(user) - requestsBefore, vcardRequests);
    // Viewing a user switches the strip to user pages.
    QVERIFY(stripListsUserPages());

    QObject* panel = m_pane->viewHost()->infoPanel()->pageRootObject();
    QVERIFY(panel);
    QCOMPARE(panel->objectName(), QStringLiteral("toolbarUser"));
    if (info.isEmpty()) {
        QCOMPARE(panel->property("calls").toInt(), 0);
        QCOMPARE(hub->dataStructure(), treeBefore);
        return;
    }
    QCOMPARE(panel->property("calls").toInt(), 1);
    QCOMPARE(panel->property("info").toList(), info);

    // Plug-ins reach the viewed user's vCard, named, as the hub's tree.
    const VDataStructurePtr tree = hub->dataStructure();
    QCOMPARE(tree->gv(QStringLiteral("username")), user);
    // A contact's tree is its own vCard node; anyone else gets a card from the server, compared by
    // full name.
    if (const VDataStructurePtr node = contact(user))
        QCOMPARE(tree, node->getSettingStructure(QStringLiteral("vcard")));
    else
        QCOMPARE(tree->gv(QStringLiteral("fullName")), info.at(1).toString());
    saveScreenshot(m_pane.get(), QStringLiteral("central-pane-") + user);
}

void TestMainContainer::headerStatusPicture_data()
{
    // Raw bytes, so a null array means the setting is missing.
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QString>("picture");
    QTest::newRow("off-line") << QByteArray("0") << "offline";
    QTest::newRow("on-line") << QByteArray("1") << "online";
    QTest::newRow("away") << QByteArray("2") << "away";
    // Status 3 shows the on-line picture.
    QTest::newRow("do not disturb") << QByteArray("3") << "online";
    QTest::newRow("missing") << QByteArray() << "offline";
    // QByteArray("away").toInt() is 0, so this falls back to off-line like a missing setting.
    QTest::newRow("not a number") << QByteArray("away") << "offline";
}

void TestMainContainer::headerStatusPicture()
{
    QFETCH(QByteArray, setting);
    QFETCH(QString, picture);
    MainClass::instance()->account()->setSetting(QStringLiteral("settings/common/userStatus"), setting);
    MainClass::instance()->dispatcher()->userStatusChanged(setting.toInt());
    QCOMPARE(iconPicture(m_pane->findChild<QToolButton*>(QStringLiteral("statusButton"))->icon()),
             statusPicture(picture));
}

void TestMainContainer::headerKeptWhileAnotherUserIsViewed()
{
    MainClass* hub = MainClass::instance();
    QToolButton* status = m_pane->findChild<QToolButton*>(QStringLiteral("statusButton"));
    // On-line, as set in init.
    QCOMPARE(iconPicture(status->icon()), statusPicture(QStringLiteral("online")));

    hub->dispatcher()->userActivated(QStringLiteral("bob"));
    hub->account()->setSetting(QStringLiteral("settings/common/userStatus"), "2");
    hub->dispatcher()->userStatusChanged(2);
    // While bob is viewed, neither the status event nor an explicit refresh changes the header.
    m_pane->refreshMainProfile();
    QCOMPARE(iconPicture(status->icon()), statusPicture(QStringLiteral("online")));

    hub->dispatcher()->showDashboard();
    // Back on the dashboard the header catches up with the stored away status.
    QCOMPARE(iconPicture(status->icon()), statusPicture(QStringLiteral("away")));
}

void TestMainContainer::activityButton_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("activities");
    QTest::addColumn<QString>("text");
    // On the message board nothing is counted and the button keeps its text.
    QTest::newRow("on the dashboard") << "messageboard" << 3 << "Show Dashboard";
    // Singular for one, plural for more.
    QTest::newRow("one elsewhere") << "chat" << 1 << "1 new activity";
    QTest::newRow("three elsewhere") << "chat" << 3 << "3 new activities";
}

void TestMainContainer::activityButton()
{
    QFETCH(QString, page);
    QFETCH(int, activities);
    QFETCH(QString, text);
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    QPushButton* button = m_pane->findChild<QPushButton*>(QStringLiteral("pushButton"));
    // The normal style sheet, to tell the highlighted one from it.
    const QString normalStyle = button->styleSheet();
    m_pane->viewHost()->showWidget(page);

    for (int i = 0; i < activities; ++i)
        dispatcher->setActivityButtonText();
    QCOMPARE(button->text(), text);
    // Activities are counted only away from the message board.
    const bool counted = page != QLatin1String("messageboard");
    QCOMPARE(m_pane->activityCount(), counted ? activities : 0);
    // A counted activity gives the button a white background.
    QCOMPARE(button->styleSheet().contains(QLatin1String("background: rgb(255, 255, 255)")), counted);
    QCOMPARE(button->styleSheet() == normalStyle, !counted);

    // Clearing resets count, text and style.
    dispatcher->clearActivityButtonText();
    QCOMPARE(m_pane->activityCount(), 0);
    QCOMPARE(button->text(), QStringLiteral("Show Dashboard"));
    QCOMPARE(button->styleSheet(), normalStyle);
}

void TestMainContainer::dirtyDocuments_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

void TestMainContainer::dirtyDocuments()
{
    QFETCH(int, count);
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    QSignalSpy notifications(dispatcher, &VSignalsDispatcher::signalDisplayActivityNotification);
    QQuickItem* tools = toolbarItem("toolsButton");
    QVERIFY(tools);
    // -1 marks the property as untouched, since 0 is a valid count.
    tools->setProperty("notifyNumber", -1);

    dispatcher->setTotalDirtyDocumentsCount(count);
    // One notification with an empty text for a positive count, none for zero.
    QCOMPARE(notifications.count(), count > 0 ? 1 : 0);
    if (count > 0)
        QCOMPARE(notifications.at(0).at(0).toString(), QString());
    // Handed to the left panel later, from the event loop.
    QCOMPARE(tools->property("notifyNumber").toInt(), -1);
    QTRY_COMPARE(tools->property("notifyNumber").toInt(), count);

    // Before its left panel is loaded a pane has nobody to tell.
    MainContainer unloaded;
    QVERIFY(!unloaded.toolbarView()->pageRootObject());
    // Only that the call returns is tested; nothing is told.
    unloaded.slotSetTotalDirtyDocumentsCount(count);
}

void TestMainContainer::showWidget_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("pluginsReset");
    // Only the plug-in's page resets the plug-ins with an empty setUser; the search and an unknown
    // name keep bob's user pages.
    QTest::newRow("plug-in page") << QString::fromLatin1(TestPluginLog::QmlPage) << true;
    QTest::newRow("user search") << FindUsers << false;
    // An unknown name is still reported as the current view.
    QTest::newRow("unknown page") << "nosuchpage" << false;
}

void TestMainContainer::showWidget()
{
    QFETCH(QString, page);
    QFETCH(bool, pluginsReset);
    MainClass* hub = MainClass::instance();
    hub->dispatcher()->userActivated(QStringLiteral("bob"));
    const QStringList afterUserView = setUserCallsSinceInit();

    hub->dispatcher()->showWidget(page);
    QCOMPARE(m_pane->viewHost()->currentView(), page);
    QCOMPARE(m_pane->currentUser(), QStringLiteral("bob"));
    // bob from userActivated, plus one empty name when the plug-ins are reset.
    QCOMPARE(setUserCallsSinceInit(), afterUserView + (pluginsReset ? QStringList{QString()} : QStringList()));
    // Operation pages after the reset; bob's user pages otherwise.
    QCOMPARE(stripListsUserPages(), !pluginsReset);
}

void TestMainContainer::switchUserView_data()
{
    QTest::addColumn<bool>("ownView");
    QTest::addColumn<QString>("expectedUser");
    // true keeps bob current and sends an empty setUser; false makes dave current and sends dave.
    QTest::newRow("own view") << true << "bob";
    QTest::newRow("another user's view") << false << "dave";
}

void TestMainContainer::switchUserView()
{
    QFETCH(bool, ownView);
    QFETCH(QString, expectedUser);
    MainClass* hub = MainClass::instance();
    hub->dispatcher()->userActivated(QStringLiteral("bob"));

    const QString page = QString::fromLatin1(TestPluginLog::UserQmlPage);
    hub->dispatcher()->switchUserView(page, Arguments{{QStringLiteral("user"), QStringLiteral("dave")}}, ownView);
    QCOMPARE(m_pane->viewHost()->currentView(), page);
    QCOMPARE(m_pane->currentUser(), expectedUser);
    QCOMPARE(setUserCallsSinceInit(), (QStringList{QStringLiteral("bob"), ownView ? QString() : QStringLiteral("dave")}));
    // Either way the page comes from the test plug-in's user page.
    QCOMPARE(m_pane->viewHost()->pageView()->source(), QUrl(QStringLiteral("qrc:/testplugin/TestUserPage.qml")));
}

void TestMainContainer::loadWidget()
{
    const QUrl page(QStringLiteral("qrc:/testplugin/TestPage.qml"));
    const QUrl panel(QStringLiteral("qrc:/testplugin/TestInfoPanel.qml"));
    // Loads a page and an info panel straight from their QML addresses, without the list model.
    MainClass::instance()->dispatcher()->loadWidget(page.toString(), panel.toString());
    QCOMPARE(m_pane->viewHost()->pageView()->source(), page);
    QCOMPARE(m_pane->viewHost()->pageView()->pageRootObject()->objectName(), QStringLiteral("testqmlpage"));
    QCOMPARE(m_pane->viewHost()->infoPanel()->pageRootObject()->objectName(), QStringLiteral("testinfopanel"));
    // The hub hands plug-ins the same root object the page view shows.
    QCOMPARE(MainClass::instance()->getPageRootObject(), m_pane->viewHost()->pageView()->pageRootObject());
}

void TestMainContainer::pageAsksForAnotherPage_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("asking");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("root");
    // The pages the plug-ins heard of, from the asking on.
    QTest::addColumn<QStringList>("switches");

    const QString userPage = QString::fromLatin1(TestPluginLog::UserQmlPage);
    // QML the generated page runs; two calls joined by "; " ask for two pages in a row.
    const QByteArray bob = "usersOperations.setUser(\"bob\")";
    const QByteArray search = "usersOperations.addUser()";
    // "handler" asks from a signal handler of a shown page, "info panel" from the same page loaded
    // as info panel, "made" from Component.onCompleted while the page is being built.
    QTest::newRow("handler asks for a user") << "handler" << bob << userPage << "bob" << "testuserqmlpage"
                                             << QStringList{userPage};
    QTest::newRow("handler asks for two, the last one shows")
        << "handler" << search + "; " + bob << userPage << "bob" << "testuserqmlpage"
        << QStringList{FindUsers, userPage};
    QTest::newRow("info panel's handler asks for a user") << "info panel" << bob << userPage << "bob"
                                                          << "testuserqmlpage" << QStringList{userPage};
    QTest::newRow("new page asks for a user") << "made" << bob << userPage << "bob" << "testuserqmlpage"
                                              << QStringList{QStringLiteral("asking"), userPage};
    // The search is no user page, so alice stays the current user.
    QTest::newRow("new page asks for the search") << "made" << search << FindUsers << "alice" << "testqmlpage"
                                                  << QStringList{QStringLiteral("asking"), FindUsers};
    // While the page is being made only the last request is carried out and reported.
    QTest::newRow("new page asks for two, only the last one is made")
        << "made" << search + "; " + bob << userPage << "bob" << "testuserqmlpage"
        << QStringList{QStringLiteral("asking"), userPage};
}

// A page that asks for another from one of its handlers, or while it is
// being made, is replaced once it is safe: no crash, and the page shown is
// the one asked for last.
void TestMainContainer::pageAsksForAnotherPage()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, asking);
    QFETCH(QString, view);
    QFETCH(QString, user);
    QFETCH(QString, root);
    QFETCH(QStringList, switches);
    MainClass* hub = MainClass::instance();
    // A flag on the user page, so viewing bob opens it; cleared at the end.
    contact(QStringLiteral("bob"))->setSetting(QStringLiteral("activities/") + TestPluginLog::UserQmlPage, "1");

    const bool made = where == QLatin1String("made");
    // A page of its own per row: the engine keeps what it compiled by address.
    static int rows = 0;
    // e.g. the third row writes asking3.qml, and its expected switches name asking3.
    const QString name = QStringLiteral("asking%1").arg(++rows);
    switches.replaceInStrings(QStringLiteral("asking"), name);
    QFile file(m_home.filePath(name + QStringLiteral(".qml")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The root is named "asking" whatever the file is called, and declares the ask signal that the
    // handler rows emit.
    file.write("import QtQuick 2.0\nRectangle { objectName: \"asking\"; signal ask()\n");
    // The request runs on completion or when ask is emitted.
    file.write(made ? "Component.onCompleted: { " : "onAsk: { ");
    file.write(asking + " } }\n");
    file.close();
    VPluginUIPlug record;
    record.name = name;
    record.isQml = true;
    record.qmlSource = QUrl::fromLocalFile(file.fileName()).toString();
    // Registered as an operation page under "Tests", so showWidget finds it by name.
    hub->dataModels()->pluginsList()->addOperationsWidgets(QStringLiteral("Tests"), {record});

    // Broadcasts before this point are ignored below.
    const int broadcastsBefore = pluginCalls(QStringLiteral("signalReceived")).size();
    QPointer<QObject> asker;
    if (where == QLatin1String("info panel")) {
        m_pane->viewHost()->setInfoPanel(QUrl(record.qmlSource));
        asker = m_pane->viewHost()->infoPanel()->pageRootObject();
    } else {
        hub->dispatcher()->showWidget(record.name);
        // A page that asks while being made may already be replaced, so it is not kept.
        asker = made ? nullptr : m_pane->viewHost()->pageView()->pageRootObject();
    }
    if (!made) {
        QVERIFY(asker);
        QCOMPARE(asker->objectName(), QStringLiteral("asking"));
        // Emits ask in this thread, so the page's onAsk handler runs before the call returns.
        QVERIFY(QMetaObject::invokeMethod(asker, "ask"));
        // Out of the view at once, though its handler may still have run on.
        QVERIFY(asker);
        // Still alive, but no longer in the item tree.
        QVERIFY(!qobject_cast<QQuickItem*>(asker)->parentItem());
    }

    QCOMPARE(m_pane->viewHost()->currentView(), view);
    QCOMPARE(m_pane->currentUser(), user);
    QObject* shown = m_pane->viewHost()->pageView()->pageRootObject();
    QVERIFY(shown);
    QCOMPARE(shown->objectName(), root);
    // The view's root object and its page root agree.
    QCOMPARE(static_cast<QObject*>(m_pane->viewHost()->pageView()->rootObject()), shown);
    QCOMPARE(hub->getPageRootObject(), shown);
    // For bob, the info panel shows bob's info.
    if (user == QLatin1String("bob")) {
        QObject* info = m_pane->viewHost()->infoPanel()->pageRootObject();
        QCOMPARE(info->objectName(), QStringLiteral("toolbarUser"));
        QCOMPARE(info->property("info").toList().value(0).toString(), user);
    }
    QStringList changing;
    QStringList changed;
    const QList<QJsonObject> broadcasts = pluginCalls(QStringLiteral("signalReceived"));
    // Collects the widgetname of each mainViewChanging and mainViewChanged broadcast since the
    // asking began.
    for (int i = broadcastsBefore; i < broadcasts.size(); ++i) {
        const QString event = broadcasts.at(i).value(QStringLiteral("event")).toString();
        const QString name =
            broadcasts.at(i).value(QStringLiteral("parameters")).toObject().value(QStringLiteral("widgetname")).toString();
        if (event == QLatin1String("mainViewChanging"))
            changing.append(name);
        else if (event == QLatin1String("mainViewChanged"))
            changed.append(name);
    }
    if (where == QLatin1String("handler")) {
        // The asking page's own switch came before the asking.
        changing.removeFirst();
        changed.removeFirst();
    }
    // Each switch told before and after, one after the other.
    QCOMPARE(changing, switches);
    QCOMPARE(changed, switches);
    // The asking page left the view at once and goes once the event loop runs.
    QTRY_VERIFY(asker.isNull());
    // Cleared so the flag does not reach later tests.
    contact(QStringLiteral("bob"))->setSetting(QStringLiteral("activities/") + TestPluginLog::UserQmlPage, "0");
}

void TestMainContainer::dashboardButton()
{
    MainClass* hub = MainClass::instance();
    hub->dispatcher()->userActivated(QStringLiteral("bob"));
    // One activity counted while bob is viewed, so the click has a count to clear.
    hub->dispatcher()->setActivityButtonText();
    const int broadcastsBefore = pluginCalls(QStringLiteral("signalReceived")).size();

    // pushButton is the "Show Dashboard" button.
    QTest::mouseClick(m_pane->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(m_pane->currentUser(), QStringLiteral("alice"));
    QCOMPARE(m_pane->viewHost()->currentView(), QStringLiteral("messageboard"));
    QCOMPARE(m_pane->activityCount(), 0);
    QStringList events;
    const QList<QJsonObject> broadcasts = pluginCalls(QStringLiteral("signalReceived"));
    for (int i = broadcastsBefore; i < broadcasts.size(); ++i)
        events.append(broadcasts.at(i).value(QStringLiteral("event")).toString());
    // The first broadcast after the click is showEntireStreamsList, with no parameters.
    QCOMPARE(events.value(0), QStringLiteral("showEntireStreamsList"));
    QCOMPARE(broadcasts.at(broadcastsBefore).value(QStringLiteral("parameters")).toObject(), QJsonObject());
}

void TestMainContainer::statusActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("picture");
    QTest::newRow("away") << "actionAway" << 2 << "away";
    QTest::newRow("off-line") << "actionOffline" << 0 << "offline";
    QTest::newRow("on-line") << "actionOnline" << 1 << "online";
}

void TestMainContainer::statusActions()
{
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, picture);
    // Triggers the action directly, without opening the menu.
    m_pane->findChild<QAction*>(action)->trigger();
    QTRY_COMPARE(storedStatus(), status);
    // The local setting holds the number as text, e.g. "2".
    QCOMPARE(MainClass::instance()->account()->getSetting(QStringLiteral("settings/common/userStatus")),
             QByteArray::number(status));
    // The dispatcher's status event brought the header along.
    QCOMPARE(iconPicture(m_pane->findChild<QToolButton*>(QStringLiteral("statusButton"))->icon()),
             statusPicture(picture));
}

void TestMainContainer::statusMenu()
{
    QStringList shown;
    QPoint where;
    // Runs once the event loop turns, with the popup open; it records the menu's actions and
    // position, then closes it. With no popup active it records nothing.
    QTimer::singleShot(0, this, [&] {
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            shown.append(action->objectName());
        where = menu->pos();
        menu->close();
    });
    QToolButton* button = m_pane->findChild<QToolButton*>(QStringLiteral("statusButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(shown, (QStringList{QStringLiteral("actionOnline"), QStringLiteral("actionAway"),
                                 QStringLiteral("actionOffline")}));
    // The menu opens 20 pixels right of the button's top-left corner.
    QCOMPARE(where, button->mapToGlobal(QPoint(20, 0)));
}

void TestMainContainer::advertisement()
{
    // Catches http links handed to the desktop; cleanup removes the handler.
    UrlCatcher opened;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    QWebView* ad = m_pane->advertisementView();
    const QString address = m_standin.webBase() + QStringLiteral("/ads/big.html");

    // The update worker calls from a pool thread.
    QtConcurrent::run([this, address] { m_pane->showAd(address); }).waitForFinished();
    // The strip appears later, from the event loop.
    QTRY_VERIFY(ad->isVisible());
    QTRY_COMPARE(ad->title(), QStringLiteral("Advertisement"));
    QCOMPARE(ad->height(), 100);
    QCOMPARE(ad->page()->mainFrame()->scrollBarPolicy(Qt::Vertical), Qt::ScrollBarAlwaysOff);

    // A click on a link goes to the desktop, not into the strip.
    const QWebElement link = ad->page()->mainFrame()->findFirstElement(QStringLiteral("a"));
    QVERIFY(!link.isNull());
    // Clicks the link's centre in the view's coordinates.
    QTest::mouseClick(ad, Qt::LeftButton, Qt::NoModifier, link.geometry().center());
    QTRY_COMPARE(opened.urls.size(), 1);
    QCOMPARE(opened.urls.at(0), QUrl(m_standin.webBase() + QStringLiteral("/pages/help/help.aspx")));
    // Still the ad: the click did not navigate the strip.
    QCOMPARE(ad->title(), QStringLiteral("Advertisement"));

    QtConcurrent::run([this] { m_pane->hideAd(); }).waitForFinished();
    QTRY_VERIFY(!ad->isVisible());
}

void TestMainContainer::advertisementThatCannotBeShown_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("webMode");
    QTest::addColumn<bool>("loads");
    // An empty address starts no load.
    QTest::newRow("empty") << QString() << QString() << false;
    // Nothing listens on that port, so the load starts and fails.
    QTest::newRow("nobody listening") << "http://127.0.0.1:1/ads/big.html" << QString() << true;
    QTest::newRow("not found") << "{web}/ads/big.html" << "404" << true;
    QTest::newRow("server error") << "{web}/ads/big.html" << "error" << true;
    // Local files, program resources and other schemes are refused before any load starts.
    QTest::newRow("local file") << "{home}/reader.html" << QString() << false;
    QTest::newRow("program resource") << "qrc:/ccqml/Resources/MainToolbar.qml" << QString() << false;
    QTest::newRow("other scheme") << "dovrecan-test:ad" << QString() << false;
}

void TestMainContainer::advertisementThatCannotBeShown()
{
    QFETCH(QString, address);
    QFETCH(QString, webMode);
    QFETCH(bool, loads);
    address.replace(QStringLiteral("{web}"), m_standin.webBase());
    address.replace(QStringLiteral("{home}"), QUrl::fromLocalFile(m_home.path()).toString());
    if (!webMode.isEmpty())
        m_standin.control().setWebMode(QStringLiteral("/ads/big.html"), webMode);
    QWebView* ad = m_pane->advertisementView();
    QSignalSpy started(ad, &QWebView::loadStarted);
    QSignalSpy finished(ad, &QWebView::loadFinished);
    // Called directly on the GUI thread, unlike showAd in advertisement.
    m_pane->slotshowAd(address);
    // Pages that start loading must finish; the others must not start; either way the strip ends
    // hidden.
    if (loads)
        QTRY_COMPARE(finished.count(), 1);
    else
        QCOMPARE(started.count(), 0);
    QTRY_VERIFY(!ad->isVisible());
}

// The strip's page gets nothing of the machine's files, whether it comes
// from a file or from the web, and so has nothing to send.
void TestMainContainer::advertisementReadsNoFile()
{
    QWebView* ad = m_pane->advertisementView();
    QSignalSpy started(ad, &QWebView::loadStarted);
    // The reader as a local file is refused before loading.
    m_pane->slotshowAd(QUrl::fromLocalFile(m_home.filePath(QStringLiteral("reader.html"))).toString());
    QCOMPARE(started.count(), 0);
    QVERIFY(!ad->isVisible());

    // The same page from the web: its script does not run, and the picture
    // after it arrives last.
    m_beacons.received.clear();
    QSignalSpy finished(ad, &QWebView::loadFinished);
    m_pane->slotshowAd(m_standin.webBase() + QStringLiteral("/ads/reader.html"));
    // The marker image shows the page got past its script.
    QTRY_VERIFY(m_beacons.received.contains("GET /marker"));
    QTRY_COMPARE(finished.count(), 1);
    // On failure, what the listener received is printed.
    QVERIFY2(!m_beacons.received.contains(Secret.toUtf8()), m_beacons.received.constData());
    QVERIFY2(!m_beacons.received.contains("/image") && !m_beacons.received.contains("/xhr"),
             m_beacons.received.constData());
    // Only the web load started.
    QCOMPARE(started.count(), 1);
}

// Without a click of the user the page reaches no program, window or dialog,
// and a script that would never end leaves the window going.
void TestMainContainer::advertisementScriptsLaunchNothing()
{
    UrlCatcher opened;
    // Handlers for every scheme the busy page tries, so any launch is caught.
    for (const char* scheme : {"http", "https", "dovrecan-test"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &opened, "open");
    int dialogs = 0;
    QTimer closer;
    // Every 20 ms, closes and counts any modal dialog, so an alert, confirm or prompt cannot block
    // the test.
    connect(&closer, &QTimer::timeout, this, [&dialogs] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogs;
            modal->close();
        }
    });
    closer.start(20);
    // Windows existing now; a new visible one afterwards would be a popup.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();

    QWebView* ad = m_pane->advertisementView();
    QSignalSpy finished(ad, &QWebView::loadFinished);
    m_pane->slotshowAd(m_standin.webBase() + QStringLiteral("/ads/busy.html"));
    QTRY_COMPARE(finished.count(), 1);
    // Still "Busy": the script's later title change did not take effect.
    QCOMPARE(ad->title(), QStringLiteral("Busy"));
    // The user's own click on a link of another scheme is not handed on either.
    const QWebElement custom = ad->page()->mainFrame()->findFirstElement(QStringLiteral("#custom"));
    QVERIFY(!custom.isNull());
    QTest::mouseClick(ad, Qt::LeftButton, Qt::NoModifier, custom.geometry().center());
    bool ticked = false;
    // The timer firing shows the event loop still runs after the endless script.
    QTimer::singleShot(0, this, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(ad->isVisible());
    // The pane can still be painted at its full size.
    const QImage painted = m_pane->grab().toImage();
    QCOMPARE(painted.size(), m_pane->size());
    saveScreenshot(m_pane.get(), QStringLiteral("advertisement-busy"));

    QCOMPARE(opened.urls, QList<QUrl>());
    QCOMPARE(dialogs, 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(windowsBefore.contains(window) || !window->isVisible(), qPrintable(window->objectName()));
    // http is removed by cleanup; the other two here.
    for (const char* scheme : {"https", "dovrecan-test"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestMainContainer, QApplication)
#include "tst_maincontainer.moc"

#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "commonresources.h"
#include "databaseoperations.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "modeltestsupport.h"
#include "notifywindow.h"
#include "picturebytes.h"
#include "profilefixture.h"
#include "qmlmodules.h"
#include "testmessages.h"
#include "uicontacts.h"
#include "uidashboard.h"
#include "uiuserprofileview.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QQmlComponent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

using namespace ClientPages;

namespace {

// A web server on loopback that answers every request with a small picture
// and keeps the paths asked for, in the order they came.
class PictureListener : public QObject
{
    Q_OBJECT

public:
    // Renders the 8×8 picture into PNG bytes once, before accepting anything. The slot is
    // connected before listening, so no early connection is missed. With no port given, the server
    // binds any free loopback port, and the result is true only when it is bound.
    bool listen()
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        m_picture = pictureBytes(picture, "PNG");
        connect(&m_server, &QTcpServer::newConnection, this, &PictureListener::answer);
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path);
    }
    // The request targets in the order they arrived, each with its leading slash. Every test row
    // clears this list before it shows anything.
    QStringList paths;

private:
    // Drains every pending connection, since one newConnection signal can stand for several.
    void answer()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The socket is the context object, so the lambda is dropped along with it. The lambda
            // waits until a whole line has arrived. section(' ', 1, 1) takes the second
            // space-separated field, so "GET /control HTTP/1.1" gives "/control".
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine())
                    return;
                paths << QString::fromLatin1(socket->readLine()).section(QLatin1Char(' '), 1, 1);
                // Content-Length and Connection: close tell the client where the body ends. The
                // socket is then closed.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(m_picture.size()) + "\r\n\r\n" + m_picture);
                socket->disconnectFromHost();
            });
            // Frees each socket once its peer or this side has disconnected, so answered
            // connections do not pile up for the rest of the run.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
    QByteArray m_picture;
};

const char FollowersPage[] = "qrc:/pelidor/findusers/Resources/YourFollowers.qml";

// The large picture a widget's text names: no label showing the text as
// typed is this tall.
constexpr int PictureSide = 600;

} // namespace

// Names and texts of other users, the service and plug-ins on every page and
// widget that shows them, each a picture tag pointing at a listener of the
// test: shown as typed, and nothing is fetched. A page's texts have had their
// chance to ask once a picture the test adds afterwards has been fetched.
class TestUntrustedText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesShowTheTextAsTyped_data();
    void pagesShowTheTextAsTyped();
    void widgetsShowTheTextAsTyped_data();
    void widgetsShowTheTextAsTyped();

private:
    // The text a user sends: a picture tag whose address names the place.
    QString hostile(const QString& place) const
    {
        return QStringLiteral("<img src=\"%1\">").arg(m_listener.address(place));
    }
    // For widgets, whose rich text reads local files: a large picture too.
    QString hostileForWidgets(const QString& place) const
    {
        // Adds a second tag that names big.png. A QLabel rendering this as rich text would read
        // the local file and ask for at least PictureSide pixels of height. That shows rich
        // rendering without any network traffic.
        return hostile(place) + QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(m_bigPicture).toString());
    }

    // Started in initTestCase with the users fixture and stopped last in cleanupTestCase.
    StandinProcess m_standin;
    PictureListener m_listener;
    IVPlugin* m_plugin = nullptr;
    // Opened after login and closed before the hub shuts down. The contact requests read by the
    // "contact requests" page row live here.
    std::unique_ptr<TemporaryDatabase> m_database;
    // Holds big.png for the whole run, since widget texts name it by path.
    QTemporaryDir m_dir;
    QString m_bigPicture;
};

void TestUntrustedText::initTestCase()
{
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
    // Must come before the first hostile() call below, because the addresses embed the port the
    // listener got.
    QVERIFY(m_listener.listen());
    QVERIFY(m_dir.isValid());
    m_bigPicture = m_dir.filePath(QStringLiteral("big.png"));
    // 600×600 in blue, saved as PNG because of the file extension.
    QImage big(PictureSide, PictureSide, QImage::Format_RGB32);
    big.fill(Qt::blue);
    QVERIFY(big.save(m_bigPicture));

    // A user whom a search finds, with a name and city of the user's choosing.
    QJsonObject finder = StandinProcess::user(QStringLiteral("finder"), QStringLiteral("secret"));
    // The search row "find users" shows these two fields for this user.
    finder.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), hostile(QStringLiteral("found-name"))},
                                                      {QStringLiteral("city"), hostile(QStringLiteral("found-city"))}});
    // And one who follows me under a name of the user's choosing.
    const QJsonObject follower = ProfileFixture::follower(hostile(QStringLiteral("follower")), QStringLiteral("Follower"),
                                                          QStringLiteral("Oslo"), QStringLiteral("NO"));
    // Three users: the account logged in as, the one a search finds, and the follower.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{StandinProcess::user(QStringLiteral("me"), QStringLiteral("secret")), finder, follower}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();
    // The plug-in is loaded into the hub before logging in, and initPlugin runs only after login
    // succeeds.
    m_plugin = ProfileFixture::loadIntoHub();
    QVERIFY(m_plugin);
    QVERIFY2(HubLogin::logIn(QStringLiteral("me"), QStringLiteral("secret"), &error), qPrintable(error));
    m_plugin->initPlugin();
    m_database.reset(new TemporaryDatabase);
    QVERIFY(m_database->isOpen());

    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> account = hub->account();
    // The widget variants go into the own card, which the "dashboard" and "contacts pane" rows
    // read.
    account->getVCard()->sv(QStringLiteral("fullName"), hostileForWidgets(QStringLiteral("own-name")));
    account->getVCard()->sv(QStringLiteral("city"), hostileForWidgets(QStringLiteral("own-city")));
    const VDataStructurePtr contacts = account->getContacts();
    // "eve" has a plain fullName for Contacts.qml ("contact-name") and card fields in the widget
    // variant for the profile view row.
    contacts->setSetting(QStringLiteral("eve/username"), "eve");
    contacts->setSetting(QStringLiteral("eve/fullName"), hostile(QStringLiteral("contact-name")).toUtf8());
    contacts->setSetting(QStringLiteral("eve/vcard/fullName"),
                         hostileForWidgets(QStringLiteral("contact-card-name")).toUtf8());
    contacts->setSetting(QStringLiteral("eve/vcard/city"), hostileForWidgets(QStringLiteral("contact-city")).toUtf8());
    // Reloads the contact list so its model has a row for eve before any page is loaded.
    hub->dataModels()->usersList()->slotLoadContacts();

    // Rows the server's lists, a stored request and the account's groups give.
    hub->dataModels()->followers()->load(QStringLiteral("me"));
    // The requester's name is also the hostile tag. Together with the message below, it feeds the
    // "contact requests" row once userRequests() loads.
    QVERIFY(DatabaseOperations().insertContactRequest(hostile(QStringLiteral("requester")), 0));
    QVERIFY(DatabaseOperations().addRequestMessage(hostile(QStringLiteral("requester")),
                                                   hostile(QStringLiteral("request-message")), 0));
    hub->dataModels()->userRequests()->load();
    // The group and its member supply the "group list", "group members" and "group details" rows.
    QVERIFY(account->createGroup(hostile(QStringLiteral("group"))));
    QVERIFY(account->addUserToGroup(hostile(QStringLiteral("member")), hostile(QStringLiteral("group"))));
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    // Adds a plain "Work" group, then selects the hostile one, so the members page lists the
    // hostile member.
    QVERIFY(QMetaObject::invokeMethod(objects.value(QStringLiteral("groupOperations")), "addGroup",
                                      Q_ARG(QString, QStringLiteral("Work"))));
    QVERIFY(QMetaObject::invokeMethod(objects.value(QStringLiteral("groupOperations")), "selectGroup",
                                      Q_ARG(QString, hostile(QStringLiteral("group")))));
    // Runs the search whose result row carries "found-name" and "found-city".
    QVERIFY(QMetaObject::invokeMethod(objects.value(QStringLiteral("findUsersModel")), "findContacts",
                                      Q_ARG(QString, QStringLiteral("finder"))));

    // A plug-in's page whose title is of the plug-in's choosing.
    VPluginUIPlug record;
    // A QML plug-in page whose title is hostile and which is shown in the plug-ins list. Once
    // added and loaded, it is the row behind "plugin-title" on Plugins.qml.
    record.name = QStringLiteral("titled");
    record.title = hostile(QStringLiteral("plugin-title"));
    record.icon = QImage(16, 16, QImage::Format_ARGB32);
    record.icon.fill(Qt::darkCyan);
    record.isQml = true;
    record.plugin = m_plugin;
    record.showInPluginsList = true;
    hub->dataModels()->pluginsList()->addOperationsWidgets(QString(), {record});
    hub->dataModels()->pluginsList()->loadOperationsWidgets();
}

void TestUntrustedText::cleanupTestCase()
{
    HubLogin::logOut();
    m_database.reset();
    MainClass::instance()->shutdown();
    m_standin.stop();
}

// Each row gives a page URL, properties set on its root object, and the places whose hostile text
// must appear.
void TestUntrustedText::pagesShowTheTextAsTyped_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QStringList>("places");

    const QString client = QStringLiteral("qrc:/ccqml/Resources/");
    const QString findUsers = QStringLiteral("qrc:/pelidor/findusers/Resources/");
    const QString groups = QStringLiteral("qrc:/pelidor/group/Resources/");
    // Pages that take their user from root properties rather than a model get these two texts.
    // username and birthdate reuse them, so only card-name and card-city are looked for.
    const QString name = hostile(QStringLiteral("card-name"));
    const QString city = hostile(QStringLiteral("card-city"));
    QTest::newRow("contacts") << client + "Contacts.qml" << QVariantMap() << QStringList{"contact-name"};
    QTest::newRow("user information")
        << client + "UserInformation.qml"
        << QVariantMap{{"fullName", name}, {"username", name}, {"city", city}, {"birthdate", city}}
        << QStringList{"card-name", "card-city"};
    QTest::newRow("user snapshot") << client + "UserSnapshot.qml" << QVariantMap{{"fullName", name}, {"city", city}}
                                   << QStringList{"card-name", "card-city"};
    QTest::newRow("followers") << client + "Friends.qml" << QVariantMap() << QStringList{"follower"};
    QTest::newRow("contact requests") << client + "ContactRequestAccept.qml" << QVariantMap()
                                      << QStringList{"requester", "request-message"};
    QTest::newRow("plug-in strip") << client + "Plugins.qml" << QVariantMap() << QStringList{"plugin-title"};
    QTest::newRow("find users") << findUsers + "FindUsers.qml" << QVariantMap()
                                << QStringList{"found-name", "found-city"};
    QTest::newRow("your followers") << QString(FollowersPage) << QVariantMap() << QStringList{"follower"};
    QTest::newRow("public profile") << findUsers + "PublicProfile.qml" << QVariantMap{{"fullName", name}}
                                    << QStringList{"card-name"};
    // Only the entries at the second and fourth positions are hostile; the "x" entries are filler.
    QTest::newRow("public clubs") << findUsers + "PublicClubs.qml"
                                  << QVariantMap{{"info", QVariantList{"x", name, "x", city}}}
                                  << QStringList{"card-name", "card-city"};
    QTest::newRow("group list") << groups + "GroupList.qml" << QVariantMap() << QStringList{"group"};
    QTest::newRow("group members") << groups + "UsersList.qml" << QVariantMap() << QStringList{"member"};
    QTest::newRow("group details") << groups + "GroupDetails.qml"
                                   << QVariantMap{{"group", hostile(QStringLiteral("group"))}} << QStringList{"group"};
}

void TestUntrustedText::pagesShowTheTextAsTyped()
{
    QFETCH(QString, page);
    QFETCH(QVariantMap, properties);
    QFETCH(QStringList, places);

    // Earlier rows' requests must not count against this page.
    m_listener.paths.clear();
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.resize(640, 480);
    view.loadSource(QUrl(page));
    QQuickItem* root = view.rootObject();
    QVERIFY(root);
    // setProperty returns false when the root declares no such property. A row naming the wrong
    // property therefore fails here instead of passing unchecked.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        QVERIFY(root->setProperty(it.key().toLatin1().constData(), it.value()));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Renders a frame, so every text item has been laid out and any picture it names would already
    // have been requested.
    view.grabFramebuffer();

    // Every text item showing one of the texts shows it whole, as plain text.
    QStringList shown;
    // Only QQuickText items whose text holds "<img" are checked. Each must have textFormat
    // PlainText, and its text is kept for the check below.
    const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
        const QString text = item->property("text").toString();
        if (item->inherits("QQuickText") && text.contains(QLatin1String("<img"))) {
            QCOMPARE(item->property("textFormat").toInt(), int(Qt::PlainText));
            shown << text;
        }
        for (QQuickItem* child : item->childItems())
            look(child);
    };
    look(root);
    // The match must be exact, not a substring. A text item showing "Name: <img ...>" or an
    // escaped form would not count as showing the place.
    for (const QString& place : places)
        QVERIFY2(shown.contains(hostile(place)), qPrintable(place + QStringLiteral(" is not shown")));

    // The control Image is built in the view's own engine and context, so it loads through the
    // same path the page's texts would.
    QQmlComponent control(view.engine());
    control.setData("import QtQuick 2.15\nImage { source: \"" + m_listener.address("control").toUtf8() + "\" }",
                    QUrl());
    // Owned here rather than by its parent item. It is declared after the view, so it is destroyed
    // before the view.
    std::unique_ptr<QObject> picture(control.create(view.rootContext()));
    QVERIFY(picture);
    qobject_cast<QQuickItem*>(picture.get())->setParentItem(root);
    // Waits, using QTRY's default timeout, until the control fetch has reached the listener.
    QTRY_VERIFY(m_listener.paths.contains(QStringLiteral("/control")));
    const QImage frame = view.grabFramebuffer();
    QCoreApplication::processEvents();
    // After one more frame and pass of events, "/control" must be the only path. Any page text
    // that fetched its picture would add its own place to the list.
    QCOMPARE(m_listener.paths, QStringList{QStringLiteral("/control")});
    // The frame is kept under a name built from the row tag, such as "untrusted-contacts".
    QVERIFY(keepScreenshot(frame, QStringLiteral("untrusted-") + QString::fromLatin1(QTest::currentDataTag())));
}

// Each row names the widget to build and the places that must appear in its labels.
void TestUntrustedText::widgetsShowTheTextAsTyped_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QStringList>("places");

    QTest::newRow("notification") << "notification" << QStringList{"notification"};
    QTest::newRow("contact profile view") << "profile view" << QStringList{"contact-card-name", "contact-city"};
    QTest::newRow("dashboard") << "dashboard" << QStringList{"own-name", "own-city"};
    QTest::newRow("contacts pane") << "contacts pane" << QStringList{"own-name"};
    QTest::newRow("new-user question") << "new-user question" << QStringList{"requesting-user"};
}

void TestUntrustedText::widgetsShowTheTextAsTyped()
{
    QFETCH(QString, widget);
    QFETCH(QStringList, places);

    // Each label showing such a text, with the height it asks for.
    QList<QPair<QString, int>> labels;
    // Collects each label whose text holds "<img", with the text and the height its size hint asks
    // for. A label showing the big picture as an image would ask for at least PictureSide.
    const auto look = [&labels](QWidget* from) {
        for (QLabel* label : from->findChildren<QLabel*>()) {
            if (label->text().contains(QLatin1String("<img")))
                labels.append({label->text(), label->sizeHint().height()});
        }
    };
    // Earlier rows' requests must not count against this widget.
    m_listener.paths.clear();
    std::unique_ptr<QWidget> shown;
    // The first four rows build a widget, fill it from the account or a given text, and let it be
    // shown and looked at below.
    if (widget == QLatin1String("notification")) {
        auto* window = new NotifyWindow;
        window->setText(hostileForWidgets(QStringLiteral("notification")));
        shown.reset(window);
    } else if (widget == QLatin1String("profile view")) {
        auto* view = new uiUserProfileView;
        view->showUser(QStringLiteral("eve"));
        shown.reset(view);
    } else if (widget == QLatin1String("dashboard")) {
        auto* dashboard = new uiDashBoard;
        dashboard->loadProfile();
        shown.reset(dashboard);
    } else if (widget == QLatin1String("contacts pane")) {
        auto* pane = new uiContacts;
        pane->slotUpdatePersonalData();
        shown.reset(pane);
    } else {
        // The pane's own question box, looked at while it waits for an answer.
        uiContacts pane;
        QTimer::singleShot(0, [&look] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            box->grab();
            look(box);
            box->close();
        });
        pane.slotAcceptNewUser(hostileForWidgets(QStringLiteral("requesting-user")));
    }
    // Left empty in the question-box row, where the box was already looked at. Grabbing renders
    // the widget so labels have laid out before their size hints are read.
    if (shown) {
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        shown->grab();
        look(shown.get());
    }

    // As typed: lines of text, without the large picture the text names.
    for (const auto& label : qAsConst(labels))
        QVERIFY2(label.second < PictureSide, qPrintable(QString::number(label.second) + QLatin1Char(' ') + label.first));
    // Unlike pages, containment is enough here, so a label may add its own words around the text.
    // Each place must still appear in some label with both of its tags intact.
    for (const QString& place : places) {
        const bool found = std::any_of(labels.cbegin(), labels.cend(), [&](const QPair<QString, int>& label) {
            return label.first.contains(hostileForWidgets(place));
        });
        QVERIFY2(found, qPrintable(place + QStringLiteral(" is not shown")));
    }
    // Lets any request a label could have started reach the listener. The list must then be empty.
    QCoreApplication::processEvents();
    QCOMPARE(m_listener.paths, QStringList());
}

DOVRECAN_ISOLATED_TEST_MAIN(TestUntrustedText, QApplication)

#include "tst_untrustedtext.moc"

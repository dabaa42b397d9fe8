/*
 * Loads Contacts.qml into a CDeclarativeView with a CUsersList of sixty contacts as
 * "contactsModel", and checks that a scrolled list stays put while contacts change but returns to
 * the top on a new search. init builds the world, model, picture provider and view in that order,
 * each one using the one before; cleanup destroys them in reverse, so the view goes before the
 * model and account it reads. Each test first scrolls to row 30 with scrollDown.
 */
#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "commonresources.h"
#include "cqmlresourcesprovider.h"
#include "cuserslist.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"
#include "qmlmodules.h"
#include "testmessages.h"

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QtTest>

#include <memory>

// The contact list in the program's contacts page: a scrolled list must stay
// where the user left it while contacts change status.
class TestContactListView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusChangesKeepTheScrollPosition_data();
    void statusChangesKeepTheScrollPosition();
    void aNewSearchStartsAtTheTop();

private:
    // Looked up by objectName on every call, so it always reads the currently loaded page.
    QQuickItem* list() const { return ClientPages::findItem(m_view->rootObject(), QStringLiteral("contactList")); }
    qreal contentY() const { return list()->property("contentY").toReal(); }
    void scrollDown();

    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CUsersList> m_model;
    // The rows' avatars come from the world's account.
    std::unique_ptr<CQmlResourcesProvider> m_pictures;
    std::unique_ptr<CDeclarativeView> m_view;
};

void TestContactListView::initTestCase()
{
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
}

void TestContactListView::init()
{
    m_world.reset(new TestWorld);
    // Names are zero-padded to two digits, e.g. 5 gives "user05" and "User 05", giving user00 to
    // user59.
    for (int i = 0; i < 60; ++i)
        addContact(m_world->account, QStringLiteral("user%1").arg(i, 2, 10, QLatin1Char('0')),
                   QStringLiteral("User %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("1"));
    m_model.reset(new CUsersList(m_world->environment()));
    watch(m_model.get());
    m_model->slotLoadContacts();

    CQmlResourcesProvider::Environment pictures;
    // The provider reads the account through the world each time.
    pictures.account = [world = m_world.get()] { return world->account; };
    m_pictures.reset(new CQmlResourcesProvider(pictures));
    CViewEnvironment environment;
    environment.resources = m_pictures.get();
    m_view.reset(new CDeclarativeView(environment));
    // The root follows the view's 250 by 300 size, so sixty rows overflow it and the list can
    // scroll.
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->rootContext()->setContextProperty(QStringLiteral("contactsModel"), m_model.get());
    m_view->resize(250, 300);
    m_view->show();
    // Exposed before the page loads, so the list lays out at its real size.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->loadSource(QUrl(QStringLiteral("qrc:/ccqml/Resources/Contacts.qml")));
    QVERIFY(m_view->rootObject());
    QVERIFY(list());
}

void TestContactListView::cleanup()
{
    // Reverse order of init: the view is gone before the model and account it uses.
    m_view.reset();
    m_pictures.reset();
    m_model.reset();
    m_world.reset();
}

void TestContactListView::scrollDown()
{
    // ListView.Beginning
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 30), Q_ARG(int, 1));
    // The move may land a pass later, so wait until the list has scrolled well down.
    QTRY_VERIFY(contentY() > 1000);
}

void TestContactListView::statusChangesKeepTheScrollPosition_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("activity");

    // After scrolling, user02 is above the visible rows and user31 is among them.
    QTest::newRow("a contact out of sight goes away") << "user02" << "2" << false;
    QTest::newRow("a contact in sight goes off-line") << "user31" << "0" << false;
    QTest::newRow("a contact gets an activity") << "user50" << "1" << true;
}

void TestContactListView::statusChangesKeepTheScrollPosition()
{
    QFETCH(QString, user);
    QFETCH(QString, status);
    QFETCH(bool, activity);

    scrollDown();
    const qreal before = contentY();
    // The status is stored under "<user>/status" in the account's contacts settings.
    m_world->account->getContacts()->setSetting(user + QStringLiteral("/status"), status.toUtf8());
    if (activity)
        setActivity(m_world->account, user, QStringLiteral("call"), true);
    // The model is told of the change; user40, a name already loaded, is also added, and neither
    // may move the view.
    m_model->slotContactChanged(user);
    m_model->addUser(QStringLiteral("user40"));
    // Queued model signals are delivered and the layout forced, so contentY is final before the
    // comparison.
    QCoreApplication::processEvents();
    QMetaObject::invokeMethod(list(), "forceLayout");
    QCOMPARE(contentY(), before);
}

// A rebuild (a new search text) shows the list from its top, which is the
// view's answer to a reset; a single contact's change must not look like one.
void TestContactListView::aNewSearchStartsAtTheTop()
{
    scrollDown();
    m_model->filterUsers(QStringLiteral("user"));
    // The reset may reach the view later, hence QTRY.
    QTRY_COMPARE(contentY(), 0.0);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestContactListView, QApplication)

#include "tst_contactlistview.moc"

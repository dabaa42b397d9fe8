/*
 * Tests CDeclarativeView against the shared MainClass instance. initTestCase runs once and sets
 * the account and registers m_plugin. Each test then builds its own view from viewEnvironment().
 * page() writes QML files into one temporary folder, and the tests load them with loadSource and
 * check pageRootObject() and rootObject(). Every test relies on initTestCase having run first,
 * because the plugin and the account it sets up are shared by all views.
 */
#include "cdeclarativeview.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "nullplugin.h"
#include "testmessages.h"
#include "viewtestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A plug-in that names two QML objects and counts how often it was asked.
class ExtensionsPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    // Bumps asked on every call so tests can count how often a view queries the plugin. The
    // returned pointers point at this object's own members, so they stay valid as long as the
    // plugin lives.
    QMap<QString, QObject*> getQmlExtensions() override
    {
        ++asked;
        return {{QStringLiteral("zetaObject"), &zeta}, {QStringLiteral("alphaObject"), &alpha}};
    }
    // The plugin is shared by every test, so tests compare against a snapshot of this counter
    // rather than against zero.
    int asked = 0;
    QObject zeta;
    QObject alpha;
};

// Lets a page ask its own view for other pages, as the view host does for
// usersOperations.
class PageAsker : public QObject
{
    Q_OBJECT

public:
    // Keeps a raw pointer and does not own the view; the tests declare the asker after the view so
    // it is destroyed first.
    explicit PageAsker(CDeclarativeView* view)
        : m_view(view)
    {
    }
    // Calls loadSource directly, so a QML handler that calls this replaces the page synchronously
    // while that handler is still running.
    Q_INVOKABLE void load(const QUrl& url) { m_view->loadSource(url); }
    // Appends in call order, so the whole list shows which pages completed and in what sequence.
    Q_INVOKABLE void made(const QString& name) { madePages.append(name); }
    QStringList madePages;

private:
    CDeclarativeView* m_view;
};

} // namespace

// The view every page runs in: what it publishes, how it loads and replaces
// a page, and that its pictures come through the program's schemes.
class TestCDeclarativeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void publishesTheModelsAndUsersOperations();
    void avatarImageRendersOffscreen();
    void secondLoadReplacesTheRoot();
    void pageThatFailsLeavesTheViewEmpty();
    void pageAskingFromItsHandler();
    void pagesAskedForWhileOneIsMade();
    void extensionObjectsPublishedAtTheFirstLoad();

private:
    // Returns an empty QUrl if the file cannot be opened or the write is short, so a bad write
    // shows up as a failed load. The QFile closes when the function returns, so the text is on
    // disk before anything loads it.
    QUrl page(const QString& name, const QByteArray& qml);

    // One folder for the whole run; writing a page under an existing name overwrites that file.
    QTemporaryDir m_pages;
    // A member of the test object, so the extension objects it hands out outlive every view built
    // in the tests.
    ExtensionsPlugin m_plugin;
};

void TestCDeclarativeView::initTestCase()
{
    // Set before any view exists; the one intended failure below is wrapped in
    // ExpectedQmlLoadFailure.
    failOnQmlLoadErrors();
    QVERIFY(m_pages.isValid());
    // The "me" username that publishesTheModelsAndUsersOperations expects comes through this
    // account.
    MainClass::instance()->setAccount(picturesAccount());
    QVERIFY(MainClass::instance()->pluginManager()->addPlugin(&m_plugin));
}

QUrl TestCDeclarativeView::page(const QString& name, const QByteArray& qml)
{
    QFile file(m_pages.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(qml) != qml.size())
        return QUrl();
    return QUrl::fromLocalFile(file.fileName());
}

void TestCDeclarativeView::publishesTheModelsAndUsersOperations()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    // The names are only checked after this call; each must resolve to a non-null QObject, and
    // QVERIFY2 reports the missing name.
    view.setContextProperties();
    for (const char* name : {"contactsModel", "friendsModel", "pluginsModel", "contactReqestsModel",
                             "contactReqestsDetailsModel", "peopleYouFollowModel", "mainPluginsModel",
                             "usersOperations"})
        QVERIFY2(view.rootContext()->contextProperty(QLatin1String(name)).value<QObject*>(), name);

    // Binding to usersOperations.getUsername() proves the published object is reachable from QML
    // and not merely set on the context.
    view.loadSource(page(QStringLiteral("name.qml"), "import QtQuick 2.0\n"
                                                      "Item { property string who: usersOperations.getUsername() }\n"));
    QVERIFY(view.pageRootObject());
    QCOMPARE(view.pageRootObject()->property("who").toString(), QStringLiteral("me"));
}

void TestCDeclarativeView::avatarImageRendersOffscreen()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    // Matching the view to the 60×60 Rectangle makes grabbed pixel coordinates equal item
    // coordinates.
    view.resize(60, 60);
    view.loadSource(page(QStringLiteral("avatar.qml"),
                         "import QtQuick 2.0\n"
                         "Rectangle { width: 60; height: 60; color: \"white\"\n"
                         "    Image { objectName: \"avatar\"; x: 10; y: 10; source: \"avatar:/alice/40/s\" } }\n"));
    // The view has to be shown so a frame is rendered for grabFramebuffer.
    view.show();
    QQuickItem* image = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("avatar"));
    QVERIFY(image);
    // Polled because the picture arrives through the avatar: scheme and may not be ready when
    // show() returns; the Image sets no width or height, so the 40×40 checked next is its own
    // size.
    QTRY_COMPARE(image->property("status").toInt(), 1); // Image.Ready
    QCOMPARE(image->width(), 40.0);
    QCOMPARE(image->height(), 40.0);

    // The shot is saved only when the variable names a folder that exists or can be created; a
    // failed save is ignored.
    const QImage shot = view.grabFramebuffer();
    const QString folder = qEnvironmentVariable("DOVRECAN_TEST_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        shot.save(folder + QStringLiteral("/view-avatar.png"));
    // alice's avatar cropped: red left of its middle, blue right of it.
    QCOMPARE(shot.pixel(15, 30), qRgb(255, 0, 0));
    // The image spans x 10 to 50, so its middle is x 30; x 15 falls left of it and x 40 right of
    // it.
    QCOMPARE(shot.pixel(40, 30), qRgb(0, 0, 255));
    // The point (5,5) lies above and left of the image at (10,10), so the white Rectangle shows
    // there.
    QCOMPARE(shot.pixel(5, 5), qRgb(255, 255, 255));
}

void TestCDeclarativeView::secondLoadReplacesTheRoot()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.loadSource(page(QStringLiteral("first.qml"), "import QtQuick 2.0\nItem { objectName: \"first\" }\n"));
    // A QPointer turns null when the old page is deleted, so its later deletion can be observed
    // without a dangling pointer.
    QPointer<QQuickItem> first = qobject_cast<QQuickItem*>(view.pageRootObject());
    QVERIFY(first);
    // The item the view puts pages into; it is kept to check that only the new page remains under
    // it.
    QQuickItem* const content = first->parentItem();
    QVERIFY(content);
    view.loadSource(page(QStringLiteral("second.qml"), "import QtQuick 2.0\nItem { objectName: \"second\" }\n"));
    // Out of the view at once; deleted once the event loop runs.
    QVERIFY(first);
    QVERIFY(!first->parentItem());
    QVERIFY(!first->isVisible());
    // Exactly one child means the old page was detached, not merely hidden beside the new one.
    QCOMPARE(content->childItems().size(), 1);
    QCOMPARE(view.rootObject()->objectName(), QStringLiteral("second"));
    QCOMPARE(view.pageRootObject(), view.rootObject());
    // QTRY_VERIFY spins the event loop until the deferred deletion of the old page has run.
    QTRY_VERIFY(!first);
}

void TestCDeclarativeView::pageThatFailsLeavesTheViewEmpty()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.loadSource(page(QStringLiteral("good.qml"), "import QtQuick 2.0\nItem {}\n"));
    QVERIFY(view.pageRootObject());
    {
        // The expectation is scoped to this block, so only this load's error is tolerated.
        ExpectedQmlLoadFailure missing;
        // This file is never written, so the load fails.
        view.loadSource(QUrl::fromLocalFile(m_pages.filePath(QStringLiteral("missing.qml"))));
    }
    QVERIFY(!view.pageRootObject());
    // The page root is cleared at once, but the view's root object is only gone after the event
    // loop runs, hence the polling.
    QTRY_VERIFY(!view.rootObject());
}

// A handler of the page asks for the next one: the page it runs in outlives
// the handler, out of the view, and goes afterwards.
void TestCDeclarativeView::pageAskingFromItsHandler()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    // No setContextProperties here; the page sees only asker and nextPage.
    PageAsker asker(&view);
    view.rootContext()->setContextProperty(QStringLiteral("asker"), &asker);
    const QUrl next = page(QStringLiteral("next.qml"), "import QtQuick 2.0\nItem { objectName: \"next\" }\n");
    view.rootContext()->setContextProperty(QStringLiteral("nextPage"), next);
    view.loadSource(page(QStringLiteral("handler.qml"),
                         "import QtQuick 2.0\n"
                         "Item { property string after: \"\"; signal go()\n"
                         "  onGo: { asker.load(nextPage); after = \"ran on\" } }\n"));
    QPointer<QObject> first = view.pageRootObject();
    // A direct call on this thread: go's handler calls asker.load, and then sets after on the old
    // page once the new page is already in place.
    QVERIFY(QMetaObject::invokeMethod(first, "go"));
    QVERIFY(first);
    QCOMPARE(first->property("after").toString(), QStringLiteral("ran on"));
    QCOMPARE(view.pageRootObject()->objectName(), QStringLiteral("next"));
    // The page whose handler asked is deleted only afterwards, from the event loop.
    QTRY_VERIFY(!first);
}

// Pages asked for while one is made (from its Component.onCompleted) follow
// it once it is made; only the last one asked for is made.
void TestCDeclarativeView::pagesAskedForWhileOneIsMade()
{
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    PageAsker asker(&view);
    view.rootContext()->setContextProperty(QStringLiteral("asker"), &asker);
    const QUrl skipped = page(QStringLiteral("skipped.qml"), "import QtQuick 2.0\nItem { objectName: \"skipped\"\n"
                                                             "  Component.onCompleted: asker.made(objectName) }\n");
    const QUrl last = page(QStringLiteral("last.qml"), "import QtQuick 2.0\nItem { objectName: \"last\"\n"
                                                       "  Component.onCompleted: asker.made(objectName) }\n");
    view.rootContext()->setContextProperty(QStringLiteral("skippedPage"), skipped);
    view.rootContext()->setContextProperty(QStringLiteral("lastPage"), last);
    const QUrl first = page(QStringLiteral("asking.qml"),
                            "import QtQuick 2.0\n"
                            "Item { objectName: \"asking\"\n"
                            "  Component.onCompleted: { asker.made(objectName); asker.load(skippedPage);\n"
                            "    asker.load(lastPage) } }\n");
    // The load re-enters twice from asking's Component.onCompleted, first for skipped and then for
    // last.
    view.loadSource(first);
    QVERIFY(view.pageRootObject());
    QCOMPARE(view.pageRootObject()->objectName(), QStringLiteral("last"));
    QCOMPARE(view.rootObject()->objectName(), QStringLiteral("last"));
    QCOMPARE(view.source(), last);
    // "skipped" never appears, so its component never completed; asking itself did complete before
    // being replaced.
    QCOMPARE(asker.madePages, (QStringList{QStringLiteral("asking"), QStringLiteral("last")}));
}

void TestCDeclarativeView::extensionObjectsPublishedAtTheFirstLoad()
{
    const QUrl uses = page(QStringLiteral("uses.qml"), "import QtQuick 2.0\n"
                                                       "Item { property bool both: alphaObject !== null && zetaObject !== null }\n");
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    // Snapshot, because other tests' views have queried the same plugin already.
    const int before = m_plugin.asked;
    // setContextProperties alone does not publish the extension objects; they appear only at the
    // first load.
    QVERIFY(!view.rootContext()->contextProperty(QStringLiteral("alphaObject")).isValid());
    view.loadSource(uses);
    // Exactly one query at the first load, and the published pointers are the plugin's own
    // members.
    QCOMPARE(m_plugin.asked, before + 1);
    QCOMPARE(view.rootContext()->contextProperty(QStringLiteral("alphaObject")).value<QObject*>(), &m_plugin.alpha);
    QCOMPARE(view.rootContext()->contextProperty(QStringLiteral("zetaObject")).value<QObject*>(), &m_plugin.zeta);
    QVERIFY(view.pageRootObject()->property("both").toBool());

    view.loadSource(uses);
    // A second load on the same view does not query the plugin again, yet the objects stay
    // reachable from QML.
    QCOMPARE(m_plugin.asked, before + 1);
    QVERIFY(view.pageRootObject()->property("both").toBool());

    // Each view publishes them once for itself.
    CDeclarativeView other(MainClass::instance()->viewEnvironment());
    // This view never calls setContextProperties but still queries the plugin at its own first
    // load.
    other.loadSource(uses);
    QCOMPARE(m_plugin.asked, before + 2);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCDeclarativeView, QApplication)
#include "tst_cdeclarativeview.moc"

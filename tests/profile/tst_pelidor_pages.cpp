#include "cdeclarativeview.h"
#include "clientpagesupport.h"
#include "profilefixture.h"
#include "commonresources.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "profilehost.h"
#include "qmlmodules.h"
#include "standincontrol.h"
#include "testmessages.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>

using namespace ClientPages;
using namespace ProfileFixture;

// Every QML file of the plug-in in the program's own view, with the hub's
// models, "usersOperations" and the plug-in's objects published, as the view
// host shows them.
class TestPelidorPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewsPublishThePluginsObjects();
    void pagesLoadWithoutWarnings_data();
    void pagesLoadWithoutWarnings();
    void followersPageListsTheFollowers();

private:
    StandinProcess m_standin;
    IVPlugin* m_plugin = nullptr;
};

void TestPelidorPages::initTestCase()
{
    failOnQmlLoadErrors();
    ensureCommonResources();
    registerQmlModules();
    QString error;
    QVERIFY2(startWithFollowers(m_standin, &error), qPrintable(error));

    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    // Each contact is stored under "<name>/username", e.g. "bob/username" holding "bob".
    for (const char* contact : {"bob", "carol"})
        account->getContacts()->setSetting(QLatin1String(contact) + QStringLiteral("/username"), contact);
    account->createGroup(QStringLiteral("Friends"));
    account->addUserToGroup(QStringLiteral("bob"), QStringLiteral("Friends"));
    account->addUserToGroup(QStringLiteral("carol"), QStringLiteral("Friends"));
    // Work stays empty, so the group pages see both a filled and an empty group.
    account->createGroup(QStringLiteral("Work"));
    MainClass* hub = MainClass::instance();
    hub->setAccount(account);

    m_plugin = loadIntoHub();
    QVERIFY(m_plugin);
    // initPlugin runs before getQmlExtensions is read below.
    m_plugin->initPlugin();

    // Rows for the lists to show.
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    // Methods are called by name, so these objects need only expose them as invokable.
    QMetaObject::invokeMethod(objects.value(QStringLiteral("findUsersModel")), "findContacts",
                              Q_ARG(QString, QStringLiteral("ab")));
    QMetaObject::invokeMethod(objects.value(QStringLiteral("groupOperations")), "selectGroup",
                              Q_ARG(QString, QStringLiteral("Friends")));
    hub->dataModels()->followers()->load(QStringLiteral("me"));
    // The count of three is what followersPageListsTheFollowers later expects the page to show.
    QCOMPARE(hub->dataModels()->followers()->rowCount(), 3);
}

void TestPelidorPages::cleanupTestCase()
{
    m_standin.stop();
}

void TestPelidorPages::viewsPublishThePluginsObjects()
{
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    // Two rounds build two views in turn, so the objects must be published again for each new
    // view, not only for the first.
    for (int round = 0; round < 2; ++round) {
        CDeclarativeView view(MainClass::instance()->viewEnvironment());
        view.setContextProperties();
        view.loadSource(QUrl(QStringLiteral("qrc:/pelidor/findusers/Resources/toolbarFindUsers.qml")));
        // Compares the published pointer itself, so a different object of the same kind would not
        // pass.
        for (auto it = objects.begin(); it != objects.end(); ++it)
            QCOMPARE(view.rootContext()->contextProperty(it.key()).value<QObject*>(), it.value());
    }
}

void TestPelidorPages::pagesLoadWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    for (const QString& tree : {QStringLiteral("findusers"), QStringLiteral("group")}) {
        // The iterator is not recursive, so only files directly in each Resources folder are
        // listed.
        QDirIterator it(QStringLiteral(":/pelidor/%1/Resources").arg(tree));
        QStringList pages;
        while (it.hasNext()) {
            it.next();
            if (it.fileName().endsWith(QLatin1String(".qml")))
                pages << it.fileName();
        }
        // Sorting gives a stable row order; a row's tag is e.g. "findusers/toolbarFindUsers.qml"
        // and its page "qrc:/pelidor/findusers/Resources/toolbarFindUsers.qml".
        pages.sort();
        for (const QString& page : qAsConst(pages))
            QTest::newRow(qPrintable(tree + QLatin1Char('/') + page))
                << QStringLiteral("qrc:/pelidor/%1/Resources/%2").arg(tree, page);
    }
}

void TestPelidorPages::pagesLoadWithoutWarnings()
{
    QFETCH(QString, page);

    WarningCatcher warnings;
    {
        // The view lives in this block so it is destroyed before the warnings are read, and
        // anything said while tearing down counts too.
        CDeclarativeView view(MainClass::instance()->viewEnvironment());
        view.setContextProperties();
        view.setResizeMode(QQuickWidget::SizeRootObjectToView);
        view.resize(640, 480);
        view.loadSource(QUrl(page));
        // A null root object means the page failed to load.
        QVERIFY(view.pageRootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(picturesSettled(view.rootObject()));
        // For the tag "findusers/toolbarFindUsers.qml", the slash becomes a dash and chopped(4)
        // drops ".qml", giving the screenshot name "pelidor-findusers-toolbarFindUsers".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char('/'), QLatin1Char('-'));
        QVERIFY(keepScreenshot(view.grabFramebuffer(), QStringLiteral("pelidor-") + tag.chopped(4)));
    }
    const QStringList said = pageWarnings(warnings);
    // The failure message lists each warning on its own line.
    QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
}

// Shown before any follower was removed, the page still lists them all.
void TestPelidorPages::followersPageListsTheFollowers()
{
    // The model is cleared before the view exists; the page is still expected to reach three rows.
    MainClass::instance()->dataModels()->followers()->clear();
    CDeclarativeView view(MainClass::instance()->viewEnvironment());
    view.setContextProperties();
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.resize(640, 480);
    view.loadSource(QUrl(QStringLiteral("qrc:/pelidor/findusers/Resources/YourFollowers.qml")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QQuickItem* list = findItem(view.rootObject(), QStringLiteral("followers"));
    QVERIFY(list);
    // QTRY_COMPARE polls, since the list's count can change after the page is shown.
    QTRY_COMPARE(list->property("count").toInt(), 3);
    QVERIFY(findItem(view.rootObject(), QStringLiteral("follower_crab")));
    QTRY_VERIFY(picturesSettled(view.rootObject()));
    QVERIFY(keepScreenshot(view.grabFramebuffer(), QStringLiteral("pelidor-followers-with-rows")));
}

// QApplication rather than QCoreApplication, since the view is a widget.
DOVRECAN_ISOLATED_TEST_MAIN(TestPelidorPages, QApplication)

#include "tst_pelidor_pages.moc"

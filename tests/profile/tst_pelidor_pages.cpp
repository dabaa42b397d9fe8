#include "cdeclarativeview.h"
#include "commonresources.h"
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "profilehost.h"
#include "qmlmodules.h"
#include "standincontrol.h"

#include <QApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QQmlContext>
#include <QQuickItem>

namespace {

QStringList messages;

void noteMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform says this of every window it shows.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("propagateSizeHints")))
        messages << message;
}

QJsonObject user(const QString& name, const QString& fullName, const QString& city, const QString& country)
{
    QJsonObject entry = StandinProcess::user(name, QStringLiteral("secret"));
    entry.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), fullName},
                                                      {QStringLiteral("city"), city},
                                                      {QStringLiteral("country"), country},
                                                      {QStringLiteral("birthdate"), QStringLiteral("1990")}});
    entry.insert(QStringLiteral("follows"),
                 QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("me")},
                                        {QStringLiteral("date"), QStringLiteral("2012-03-04T05:06:07Z")}}});
    return entry;
}

// Images still on their way; warnings about them come when they arrive.
bool imagesSettled(QQuickItem* item)
{
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == 2)
        return false;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (!imagesSettled(child))
            return false;
    }
    return true;
}

} // namespace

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

private:
    StandinProcess m_standin;
    IVPlugin* m_plugin = nullptr;
};

void TestPelidorPages::initTestCase()
{
    ensureCommonResources();
    registerQmlModules();
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{StandinProcess::user(QStringLiteral("me"), QStringLiteral("secret")),
                    user(QStringLiteral("Abel"), QStringLiteral("Abel Smith"), QStringLiteral("Paris"), "FR"),
                    user(QStringLiteral("abby"), QStringLiteral("Abby Jones"), QStringLiteral("Oslo"), "NO"),
                    user(QStringLiteral("crab"), QStringLiteral("Crab Cake"), QStringLiteral("Lyon"), "FR")}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();

    QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
    account->setUserName(QStringLiteral("me"));
    for (const char* contact : {"bob", "carol"})
        account->getContacts()->setSetting(QLatin1String(contact) + QStringLiteral("/username"), contact);
    account->createGroup(QStringLiteral("Friends"));
    account->addUserToGroup(QStringLiteral("bob"), QStringLiteral("Friends"));
    account->addUserToGroup(QStringLiteral("carol"), QStringLiteral("Friends"));
    account->createGroup(QStringLiteral("Work"));
    MainClass* hub = MainClass::instance();
    hub->setAccount(account);

    QVERIFY(ProfilePlugin::install());
    hub->pluginManager()->loadPlugins();
    QCOMPARE(hub->pluginManager()->pluginObjects().size(), 1);
    m_plugin = qobject_cast<IVPlugin*>(hub->pluginManager()->pluginObjects().first());
    QVERIFY(m_plugin);
    m_plugin->initPlugin();

    // Rows for the lists to show.
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    QMetaObject::invokeMethod(objects.value(QStringLiteral("findUsersModel")), "findContacts",
                              Q_ARG(QString, QStringLiteral("ab")));
    QMetaObject::invokeMethod(objects.value(QStringLiteral("groupOperations")), "selectGroup",
                              Q_ARG(QString, QStringLiteral("Friends")));
    hub->dataModels()->followers()->load(QStringLiteral("me"));
    QCOMPARE(hub->dataModels()->followers()->rowCount(), 3);
}

void TestPelidorPages::cleanupTestCase()
{
    m_standin.stop();
}

void TestPelidorPages::viewsPublishThePluginsObjects()
{
    const QMap<QString, QObject*> objects = m_plugin->getQmlExtensions();
    for (int round = 0; round < 2; ++round) {
        CDeclarativeView view;
        view.setContextProperties();
        view.loadSource(QUrl(QStringLiteral("qrc:/pelidor/findusers/Resources/toolbarFindUsers.qml")));
        for (auto it = objects.begin(); it != objects.end(); ++it)
            QCOMPARE(view.rootContext()->contextProperty(it.key()).value<QObject*>(), it.value());
    }
}

void TestPelidorPages::pagesLoadWithoutWarnings_data()
{
    QTest::addColumn<QString>("page");
    for (const QString& tree : {QStringLiteral("findusers"), QStringLiteral("group")}) {
        QDirIterator it(QStringLiteral(":/pelidor/%1/Resources").arg(tree));
        QStringList pages;
        while (it.hasNext()) {
            it.next();
            if (it.fileName().endsWith(QLatin1String(".qml")))
                pages << it.fileName();
        }
        pages.sort();
        for (const QString& page : qAsConst(pages))
            QTest::newRow(qPrintable(tree + QLatin1Char('/') + page))
                << QStringLiteral("qrc:/pelidor/%1/Resources/%2").arg(tree, page);
    }
}

void TestPelidorPages::pagesLoadWithoutWarnings()
{
    QFETCH(QString, page);

    messages.clear();
    qInstallMessageHandler(noteMessage);
    {
        CDeclarativeView view;
        view.setContextProperties();
        view.setResizeMode(QQuickWidget::SizeRootObjectToView);
        view.resize(640, 480);
        view.loadSource(QUrl(page));
        QVERIFY(view.pageRootObject());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(imagesSettled(view.rootObject()));

        const QString folder = qEnvironmentVariable("DOVRECAN_TEST_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            view.grabFramebuffer().save(folder + QStringLiteral("/pelidor-")
                                        + QString(QTest::currentDataTag()).replace(QLatin1Char('/'), QLatin1Char('-'))
                                              .replace(QStringLiteral(".qml"), QStringLiteral(".png")));
    }
    qInstallMessageHandler(nullptr);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestPelidorPages, QApplication)

#include "tst_pelidor_pages.moc"

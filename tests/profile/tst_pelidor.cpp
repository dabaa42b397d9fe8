/*
 * Checks the pelidor plug-in as VPluginManager loads it from the plug-ins folder: how the manager
 * records it, its plugin metadata and interface casts, what each IVPlugin method answers, its two
 * page records, the QML extension objects it publishes and the resources they point to.
 * initTestCase installs and loads it once and keeps its QObject and interface pointers, which
 * every later slot shares, so effects such as the group added to m_host's account carry forward.
 * instanceIsMadeAgainAfterDeletion replaces both pointers, and answersAfterTheExitCleanUp runs a
 * separate helper process.
 */
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "profilehost.h"
#include "vpluginmanager.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDirIterator>
#include <QJsonObject>
#include <QLibrary>
#include <QMetaMethod>
#include <QPointer>
#include <QProcess>
#include <QStandardItemModel>

#include <functional>
#include <memory>

using PluginCall = std::function<QVariant(IVPlugin*)>;
// The registration lets a QTest data column hold the callable.
Q_DECLARE_METATYPE(PluginCall)

// The profile plug-in loaded from disk by the program's plug-in manager, and
// what it answers the host.
class TestPelidor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadedByThePluginManager();
    void metadataNamesTheInterface();
    void interfaceCast();
    void answers_data();
    void answers();
    void pageRecords();
    void qmlExtensions();
    void resourceTree();
    void instanceIsMadeAgainAfterDeletion();
    void answersAfterTheExitCleanUp();

private:
    // This is the same path ProfilePlugin::install copies the built library to.
    QString libraryPath() const { return ProfilePlugin::pluginsFolder() + QStringLiteral("/libpelidor.so"); }

    ProfileHost m_host;
    VPluginManager m_manager;
    QObject* m_object = nullptr;
    IVPlugin* m_plugin = nullptr;
};

void TestPelidor::initTestCase()
{
    QVERIFY(ProfilePlugin::install());
    m_manager.setHost(&m_host);
    m_manager.loadPlugins();
    const QList<QObject*> objects = m_manager.pluginObjects();
    // Exactly one object is expected, so the folder must hold only this plug-in.
    QCOMPARE(objects.size(), 1);
    m_object = objects.first();
    m_plugin = qobject_cast<IVPlugin*>(m_object);
    QVERIFY(m_plugin);
}

void TestPelidor::loadedByThePluginManager()
{
    const QList<LoadedPlugin> plugins = m_manager.plugins();
    QCOMPARE(plugins.size(), 1);
    QCOMPARE(plugins.first().name, QStringLiteral("pelidor"));
    QCOMPARE(plugins.first().path, libraryPath());
    QVERIFY(plugins.first().icon.isNull());
    QVERIFY(m_manager.isPluginLoaded(QStringLiteral("pelidor")));
    // The capitalised name must still find the lower-case file.
    QCOMPARE(m_manager.findPluginFile(QStringLiteral("Pelidor")), libraryPath());
    // The manager gives the object no parent, so nothing deletes it along with a parent;
    // instanceIsMadeAgainAfterDeletion deletes it by hand.
    QVERIFY(!m_object->parent());
}

void TestPelidor::metadataNamesTheInterface()
{
    // A fresh loader reads the metadata from the file without asking for an instance.
    const QJsonObject metaData = QPluginLoader(libraryPath()).metaData();
    QCOMPARE(metaData.value(QStringLiteral("IID")).toString(), QStringLiteral("com.ombrix.Ombrix.IVPlugin/1.0"));
    QCOMPARE(metaData.value(QStringLiteral("className")).toString(), QStringLiteral("pelidor"));
    const QJsonObject own = metaData.value(QStringLiteral("MetaData")).toObject();
    QCOMPARE(own.value(QStringLiteral("name")).toString(), QStringLiteral("pelidor"));
    QCOMPARE(own.value(QStringLiteral("version")).toInt(), 1000);
}

void TestPelidor::interfaceCast()
{
    // The interface is a second base, so its address differs from the QObject's. qt_metacast must
    // give that adjusted address for the interface name and its IID, the object's own address for
    // its class and QObject, and null for a null name or another IID version.
    void* interface = static_cast<IVPlugin*>(m_plugin);
    QVERIFY(interface != static_cast<void*>(m_object));
    QCOMPARE(m_object->qt_metacast("IVPlugin"), interface);
    QCOMPARE(m_object->qt_metacast("com.ombrix.Ombrix.IVPlugin/1.0"), interface);
    QCOMPARE(m_object->qt_metacast("pelidor"), static_cast<void*>(m_object));
    QCOMPARE(m_object->qt_metacast("QObject"), static_cast<void*>(m_object));
    QCOMPARE(m_object->qt_metacast(nullptr), nullptr);
    QCOMPARE(m_object->qt_metacast("com.ombrix.Ombrix.IVPlugin/2.0"), nullptr);

    // Nothing of its own in the meta-object but the class name.
    const QMetaObject* meta = m_object->metaObject();
    QCOMPARE(meta->className(), "pelidor");
    // Counts equal to QObject's mean the class adds no signals, slots or properties.
    QCOMPARE(meta->methodCount(), QObject::staticMetaObject.methodCount());
    QCOMPARE(meta->propertyCount(), QObject::staticMetaObject.propertyCount());
}

void TestPelidor::answers_data()
{
    QTest::addColumn<PluginCall>("call");
    QTest::addColumn<QVariant>("expected");

    auto row = [](const char* name, PluginCall call, const QVariant& expected) {
        QTest::newRow(name) << call << expected;
    };
    // Calls that return nothing, or that are only checked for being empty or null, produce true
    // and are compared with this.
    const QVariant none(true);
    row("getPluginIcon", [](IVPlugin* p) { return p->getPluginIcon().isNull(); }, none);
    row("getPluginName", [](IVPlugin* p) { return p->getPluginName(); }, QStringLiteral("pelidor"));
    row("getPluginDisplayName", [](IVPlugin* p) { return p->getPluginDisplayName(); }, QStringLiteral("Profile"));
    row("initSettingsWidget", [](IVPlugin* p) { p->initSettingsWidget(); return true; }, none);
    row("getSettingsWidget", [](IVPlugin* p) { return p->getSettingsWidget() == nullptr; }, none);
    row("getDockWindows", [](IVPlugin* p) { return p->getDockWindows().isEmpty(); }, none);
    row("receiveCommand", [](IVPlugin* p) { MtkConfig r; r.SetID(); p->receiveCommand(r); return true; }, none);
    row("closePlugin", [](IVPlugin* p) { p->closePlugin(); return true; }, none);
    row("getUserOperationsWidgets", [](IVPlugin* p) { return p->getUserOperationsWidgets().isEmpty(); }, none);
    // The two records are the ones pageRecords checks field by field.
    row("getOperationsWidgets", [](IVPlugin* p) { return p->getOperationsWidgets().size(); }, 2);
    row("getOperationFrameName", [](IVPlugin* p) { return p->getOperationFrameName(); }, QStringLiteral("Profile"));
    row("setUser", [](IVPlugin* p) { p->setUser(QStringLiteral("bob")); return true; }, none);
    row("commandReceived", [](IVPlugin* p) { p->commandReceived(QStringLiteral("{1}"), QStringLiteral("a:::b")); return true; },
        none);
    row("signalReceived", [](IVPlugin* p) { p->signalReceived(QStringLiteral("logout"), {{"x", 1}}); return true; }, none);
    row("getPluginVersion", [](IVPlugin* p) { return p->getPluginVersion(); }, 1000);
    row("getContactsContextMenu", [](IVPlugin* p) { return p->getContactsContextMenu().isEmpty(); }, none);
    row("getPluginMenu", [](IVPlugin* p) { return p->getPluginMenu().isEmpty(); }, none);
    row("getWindowIcon", [](IVPlugin* p) { return p->getWindowIcon(nullptr).isNull(); }, none);
    row("getQuickMenuActions", [](IVPlugin* p) { return p->getQuickMenuActions().isEmpty(); }, none);
    row("getStatusBarWidget", [](IVPlugin* p) { return p->getStatusBarWidget().isEmpty(); }, none);
    // QMap keys come out sorted, so the expected list is alphabetical.
    row("getQmlExtensions", [](IVPlugin* p) { return QStringList(p->getQmlExtensions().keys()); },
        QStringList{"findUsersModel", "groupModel", "groupOperations", "groupUsersModel"});
    row("checkQmlResourcePrefix", [](IVPlugin* p) { return p->checkQmlResourcePrefix(QStringLiteral("pelidor")); }, false);
    row("getQmlResource", [](IVPlugin* p) { return p->getQmlResource(QStringLiteral("pelidor"), QStringLiteral("x")); },
        QByteArray());
    row("getDirtyDocumentsCount", [](IVPlugin* p) { return p->getDirtyDocumentsCount(QStringLiteral("findusers")); }, 0);
    row("refreshSettingsOnRecconect", [](IVPlugin* p) { p->refreshSettingsOnRecconect(); return true; }, none);
    // The host is the one the manager handed over; setting it again answers true.
    row("setHostInterface", [this](IVPlugin* p) { return p->setHostInterface(&m_host); }, true);
    // Rows run in order on the shared plug-in. After initPlugin the group model must show exactly
    // one row, and the "friends" group stays in m_host's account for the later slots.
    row("initPlugin reads the host's account",
        [this](IVPlugin* p) {
            m_host.account->createGroup(QStringLiteral("friends"));
            p->initPlugin();
            return qobject_cast<QAbstractItemModel*>(p->getQmlExtensions().value(QStringLiteral("groupModel")))->rowCount();
        },
        1);
}

void TestPelidor::answers()
{
    QFETCH(PluginCall, call);
    QFETCH(QVariant, expected);
    // Each row's side effects, such as closePlugin, setUser and the logout signal, carry into
    // later rows and slots.
    QCOMPARE(call(m_plugin), expected);
}

void TestPelidor::pageRecords()
{
    // Two calls check that the records come out identical each time.
    const QList<VPluginUIPlug> first = m_plugin->getOperationsWidgets();
    const QList<VPluginUIPlug> second = m_plugin->getOperationsWidgets();
    QCOMPARE(first.size(), 2);
    QCOMPARE(second.size(), 2);

    // Every field, in the record's order, as one list of values per record.
    auto fields = [](const VPluginUIPlug& r) {
        // Pointers go into the list as void*, and icons only as being null or not, because the
        // images are compared separately below.
        return QVariantList{QVariant::fromValue(static_cast<void*>(r.pageWidget)), r.name, r.title, r.description,
                            r.icon.isNull(), r.childIcon.isNull(), r.childTitle, r.frameTitle, r.isDefault, r.isQml,
                            r.qmlSource, r.group, r.positionOnInterface,
                            QVariant::fromValue(static_cast<void*>(r.plugin)), r.infoPanelQmlSource,
                            r.leftPaneQmlSource, r.showInPluginsList, r.showInMainPane};
    };
    void* none = nullptr;
    void* plugin = m_plugin;
    const QVariantList findUsers{QVariant::fromValue(none), "findusers", "Find Users", "Find and add users to contacts",
                                 false, true, QString(), "Find Users", false, true,
                                 "qrc:/pelidor/findusers/Resources/FindUsers.qml", "GENERAL", 4,
                                 QVariant::fromValue(plugin),
                                 "qrc:/pelidor/findusers/Resources/toolbarFindUsers.qml",
                                 "qrc:/streams/qml/Resources/FindUsers.qml", true, false};
    const QVariantList followers{QVariant::fromValue(none), "followers", "Followers", "See your followers",
                                 false, true, QString(), "Followers", false, true,
                                 "qrc:/pelidor/findusers/Resources/YourFollowers.qml", "COMMUNITY", 33,
                                 QVariant::fromValue(plugin),
                                 "qrc:/pelidor/findusers/Resources/toolbarYourFollowers.qml", QString(), false, true};
    // Both calls must match, the plug-in pointer included.
    for (const QList<VPluginUIPlug>& records : {first, second}) {
        QCOMPARE(fields(records.at(0)), findUsers);
        QCOMPARE(fields(records.at(1)), followers);
    }
    QCOMPARE(first.at(0).icon, second.at(0).icon);
    QCOMPARE(first.at(0).icon, QImage(QStringLiteral(":/pelidor/findusers/Resources/findusers.png")));
    // The second record takes its icon from the group tree, not from findusers.
    QCOMPARE(first.at(1).icon, QImage(QStringLiteral(":/pelidor/group/Resources/groupicon.png")));
}

void TestPelidor::qmlExtensions()
{
    const QMap<QString, QObject*> first = m_plugin->getQmlExtensions();
    // A second call returns the same object pointers, so the extensions are made once and kept.
    QCOMPARE(m_plugin->getQmlExtensions(), first);

    const QMap<QString, QString> classes{{"groupOperations", "GroupOperations"},
                                         {"groupModel", "GroupDataModel"},
                                         {"groupUsersModel", "groupUsersDataModel"},
                                         {"findUsersModel", "FindUsersModel"}};
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        QObject* object = first.value(it.key());
        QVERIFY2(object, qPrintable(it.key()));
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), it.value());
        // The objects have no parent, so deleting the plug-in object does not take them with it.
        QVERIFY(!object->parent());
    }

    // What QML reaches: the operations in their order with their parameter
    // names, and the models' role names.
    QStringList operations;
    const QMetaObject* meta = first.value(QStringLiteral("groupOperations"))->metaObject();
    // Starting at methodOffset lists only the methods the class itself declares, in declaration
    // order.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        QStringList names;
        for (const QByteArray& name : method.parameterNames())
            names << QString::fromLatin1(name);
        // Each entry reads like "void addGroup(QString) groupName".
        operations << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(method.typeName()),
                                                       QString::fromLatin1(method.methodSignature()), names.join(','));
    }
    QCOMPARE(operations, (QStringList{"void addGroup(QString) groupName", "void selectGroup(QString) groupName",
                                      "void deleteGroup(QString) groupName",
                                      "void addUserToGroup(QString,QString) username,groupName",
                                      "void deleteUserFromGroup(QString,QString) username,groupName",
                                      "bool editGroupTitle(QString,QString) oldname,newname"}));

    auto roles = [&first](const char* key) {
        return qobject_cast<QAbstractItemModel*>(first.value(QLatin1String(key)))->roleNames();
    };
    QCOMPARE(roles("groupModel"), (QHash<int, QByteArray>{{33, "name"}}));
    QCOMPARE(roles("groupUsersModel"), (QHash<int, QByteArray>{{33, "username"}}));
    QCOMPARE(roles("findUsersModel"), (QHash<int, QByteArray>{{0, "displaySort"}, {33, "fullName"}, {34, "username"},
                                                              {35, "city"}, {36, "country"}}));
    auto* search = qobject_cast<QStandardItemModel*>(first.value(QStringLiteral("findUsersModel")));
    QVERIFY(search);
    // Role 34 is username, so results are ordered by username.
    QCOMPARE(search->sortRole(), 34);
    const QMetaObject* searchMeta = search->metaObject();
    // The only method of its own is findContacts, the one the search tests invoke by name.
    QCOMPARE(searchMeta->methodCount() - searchMeta->methodOffset(), 1);
    QCOMPARE(searchMeta->method(searchMeta->methodOffset()).methodSignature(), QByteArray("findContacts(QString)"));
}

void TestPelidor::resourceTree()
{
    QStringList pages;
    for (const VPluginUIPlug& record : m_plugin->getOperationsWidgets()) {
        pages << record.qmlSource << record.infoPanelQmlSource;
        QVERIFY(!record.icon.isNull());
    }
    for (const QString& page : qAsConst(pages))
        QVERIFY2(QFile::exists(QUrl(page).toString().mid(3)), qPrintable(page));

    auto listed = [](const QString& tree) {
        QStringList names;
        // Only one folder is listed, without recursion, and the names are sorted so the order is
        // fixed.
        QDirIterator it(QStringLiteral(":/pelidor/%1/Resources").arg(tree));
        while (it.hasNext()) {
            it.next();
            names << it.fileName();
        }
        names.sort();
        return names;
    };
    // These components are expected in both trees.
    const QStringList components{"CheckBox.qml", "ImageButton.qml", "ImageButtonWithText.qml",
                                 "ImageButtonWithTip.qml", "ScrollBar.qml", "SearchText.qml",
                                 "TextInputWithFrame.qml"};
    QStringList group = components + QStringList{"GroupDetails.qml", "GroupList.qml", "UsersList.qml", "group.qml",
                                                 "accept.png", "addgroup.png", "cancel.png", "delete.png",
                                                 "edit.png", "groupicon.png"};
    group.sort();
    QCOMPARE(listed(QStringLiteral("group")), group);
    QStringList findUsers = components
        + QStringList{"EditProfile.qml", "FindUsers.qml", "PhotoList.qml", "ProfileEdit.qml", "PublicChannels.qml",
                      "PublicClubs.qml", "PublicPhotos.qml", "PublicPhotosMain.qml", "PublicProfile.qml",
                      "YourFollowers.qml", "toolbarFindUsers.qml", "toolbarYourFollowers.qml",
                      "addfile.png", "adduser.png", "backbutton.png", "check.png", "find.png", "findusers.png",
                      "photoalbum.png", "profile.png", "save.png", "slider.png", "stream.png", "triangle.png"};
    findUsers.sort();
    QCOMPARE(listed(QStringLiteral("findusers")), findUsers);

    for (const QString& tree : {QStringLiteral("group"), QStringLiteral("findusers")}) {
        for (const QString& name : listed(tree)) {
            const QString path = QStringLiteral(":/pelidor/%1/Resources/%2").arg(tree, name);
            // Images must decode; every other file must be non-empty.
            if (name.endsWith(QLatin1String(".png")))
                QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            else
                QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        }
    }
}

void TestPelidor::instanceIsMadeAgainAfterDeletion()
{
    QLibrary library(libraryPath());
    using Instance = QObject* (*)();
    // The library is already loaded by the manager, so this resolves that same library's factory.
    auto instance = reinterpret_cast<Instance>(library.resolve("qt_plugin_instance"));
    QVERIFY(instance);
    // Two calls return the object the manager holds, so the factory keeps a single instance.
    QCOMPARE(instance(), m_object);
    QCOMPARE(instance(), m_object);

    // The objects it publishes do not belong to it: they outlive it.
    const QMap<QString, QObject*> extensions = m_plugin->getQmlExtensions();
    QPointer<QObject> old(m_object);
    // After the object is deleted, the factory must build a new one rather than hand back the
    // deleted pointer.
    delete m_object;
    QVERIFY(old.isNull());
    QObject* made = instance();
    QVERIFY(made);
    QCOMPARE(instance(), made);
    IVPlugin* again = qobject_cast<IVPlugin*>(made);
    QVERIFY(again);
    // The new instance publishes the very same extension objects, which survived the deletion.
    QCOMPARE(again->getQmlExtensions(), extensions);
    // The slots after this one work on the new instance.
    m_object = made;
    m_plugin = again;
}

// A host whose own clean-up at exit still calls the plug-in, after the
// plug-in's main object is gone: answered, nothing published, no crash.
void TestPelidor::answersAfterTheExitCleanUp()
{
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper loads the plug-in and exits with 0; its atexit handler then calls the plug-in
    // after the plug-in's own exit clean-up.
    helper.start(QStringLiteral(PELIDOR_AFTER_EXIT), {QStringLiteral(PELIDOR_FILE)});
    // The wait is 60000 ms.
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // "host=0 extensions=0" means that after clean-up setHostInterface refuses the host and
    // nothing is published, yet every call returned.
    QCOMPARE(helper.readAllStandardOutput(), QByteArray("answered host=0 extensions=0\n"));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestPelidor, QApplication)

#include "tst_pelidor.moc"

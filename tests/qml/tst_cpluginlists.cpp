/*
 * Checks CPluginsList and CMainPluginsList as they are filled from VPluginUIPlug records: row
 * order, roles, look-ups, and the dirty-document badges with their total. pages() builds records
 * from short specs, and CountingPlugin is the plug-in of every record not marked bare, answering
 * counts from its map and recording broadcast events. init gives each test a fresh world whose
 * dispatcher lists that plug-in, a main list over it, and a CPluginsList linked to the main list.
 * Loading the operation pages fills both lists; loading the user pages fills only CPluginsList.
 */
#include "cmainpluginslist.h"
#include "cpluginslist.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"
#include "nullplugin.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

// A plug-in as the lists see it: it owns pages, counts their unsaved
// documents and hears the events broadcast to plug-ins.
class CountingPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    // Counts per page name; a name not in the map gives 0 through value().
    QMap<QString, int> dirty;
    QStringList events;

    QString getPluginName() override { return QStringLiteral("counting"); }
    // Only event names are kept, which is all totalReachesOnlyTheSignal needs.
    void signalReceived(QString event, QMap<QString, QVariant>) override { events << event; }
    // Each main-list row reads its badge through this call.
    int getDirtyDocumentsCount(QString page) override { return dirty.value(page); }
};

// name:position[:hidden][:bare] - hidden: not shown in the lists, bare: no plug-in.
typedef QStringList PageSpecs;

class TestCPluginLists : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void operationRowsByPosition_data();
    void operationRowsByPosition();
    void rowRoles();
    void sameNameReplacesEarlierRecord();
    void lookUps();
    void emptyOperationsLeaveTheMainList();
    void badgeOfARecordWithoutPlugin();
    void updateDirtyDocuments_data();
    void updateDirtyDocuments();
    void totalReachesOnlyTheSignal();
    void badgeFromAPoolThreadRunsOnTheGuiThread();

private:
    QList<VPluginUIPlug> pages(const PageSpecs& specs);

    CountingPlugin m_plugin;
    std::unique_ptr<TestWorld> m_world;
    std::unique_ptr<CMainPluginsList> m_mainList;
    std::unique_ptr<CPluginsList> m_list;
};

// "beta:2:hidden", for example, gives name "beta", title "BETA", description "about beta",
// position 2, hidden from the plug-ins list, source "qrc:/beta.qml" and m_plugin as owner. Every
// spec needs a name and a position.
QList<VPluginUIPlug> TestCPluginLists::pages(const PageSpecs& specs)
{
    QList<VPluginUIPlug> records;
    for (const QString& spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        VPluginUIPlug page;
        page.name = parts.at(0);
        page.title = parts.at(0).toUpper();
        page.description = QStringLiteral("about ") + parts.at(0);
        page.group = QStringLiteral("GENERAL");
        page.positionOnInterface = parts.at(1).toInt();
        page.showInPluginsList = !parts.contains(QStringLiteral("hidden"));
        page.showInMainPane = true;
        page.leftPaneQmlSource = QStringLiteral("qrc:/") + parts.at(0) + QStringLiteral(".qml");
        // "bare" leaves the record without a plug-in, as badgeOfARecordWithoutPlugin needs.
        page.plugin = parts.contains(QStringLiteral("bare")) ? nullptr : &m_plugin;
        records << page;
    }
    return records;
}

void TestCPluginLists::init()
{
    // The plug-in is a member shared by all tests, so its state is cleared here.
    m_plugin.dirty.clear();
    m_plugin.events.clear();
    m_world.reset(new TestWorld);
    // The dispatcher's plug-in list contains only the counting plug-in.
    m_world->dispatcher.setPluginSource([this] { return QList<QObject*>{&m_plugin}; });
    m_mainList.reset(new CMainPluginsList(m_world->environment()));
    m_list.reset(new CPluginsList);
    // Linked before any load, so loading operation pages also fills the main list.
    m_list->setMainPluginsList(m_mainList.get());
    watch(m_mainList.get());
    watch(m_list.get());
}

void TestCPluginLists::cleanup()
{
    m_list.reset();
    m_mainList.reset();
    m_world.reset();
}

void TestCPluginLists::operationRowsByPosition_data()
{
    QTest::addColumn<PageSpecs>("specs");
    QTest::addColumn<QStringList>("operationRows");
    QTest::addColumn<QStringList>("userRows");

    // Order follows the position: 4, 33, 40, even though "alpha" comes first by name.
    QTest::newRow("position, not name") << PageSpecs{"findusers:4", "followers:33", "alpha:40"}
                                        << QStringList{"findusers", "followers", "alpha"}
                                        << QStringList{"findusers", "followers", "alpha"};
    // c at 1 leads; a and b share 5 and go by name.
    QTest::newRow("equal positions by name") << PageSpecs{"b:5", "a:5", "c:1"} << QStringList{"c", "a", "b"}
                                             << QStringList{"c", "a", "b"};
    // Hidden pages stay out of the operation rows but do appear among the user rows.
    QTest::newRow("hidden pages only in user rows") << PageSpecs{"shown:2", "hidden:1:hidden"}
                                                    << QStringList{"shown"} << QStringList{"hidden", "shown"};
    // Negative positions sort before zero.
    QTest::newRow("negative position first") << PageSpecs{"a:0", "b:-3"} << QStringList{"b", "a"}
                                             << QStringList{"b", "a"};
}

void TestCPluginLists::operationRowsByPosition()
{
    QFETCH(PageSpecs, specs);
    QFETCH(QStringList, operationRows);
    QFETCH(QStringList, userRows);

    // The same records go in as operation pages and as user pages, so the two loads can be
    // compared.
    m_list->addOperationsWidgets(QStringLiteral("frame"), pages(specs));
    m_list->addUserOperationsWidgets(QStringLiteral("frame"), pages(specs));
    m_list->loadOperationsWidgets();
    QCOMPARE(column(*m_list, CPluginsList::NameRole), operationRows);
    // The main list shows the same rows in the same order.
    QCOMPARE(column(*m_mainList, CMainPluginsList::NameRole), operationRows);
    m_list->loadUserOperationsWidgets();
    QCOMPARE(column(*m_list, CPluginsList::NameRole), userRows);
    // The main list follows the operation pages only.
    QCOMPARE(column(*m_mainList, CMainPluginsList::NameRole), operationRows);
}

void TestCPluginLists::rowRoles()
{
    m_plugin.dirty.insert("notes", 3);
    m_list->addOperationsWidgets(QString(), pages({"notes:7"}));
    m_list->addUserOperationsWidgets(QString(), pages({"chat:2"}));

    m_list->loadOperationsWidgets();
    const QModelIndex op = m_list->index(0, 0);
    QCOMPARE(op.data(Qt::DisplayRole).toString(), QStringLiteral("NOTES"));
    QCOMPARE(op.data(CPluginsList::TitleRole).toString(), QStringLiteral("NOTES"));
    QCOMPARE(op.data(CPluginsList::DescriptionRole).toString(), QStringLiteral("about notes"));
    // Operation rows are not user plug-ins.
    QCOMPARE(op.data(CPluginsList::IsUserPluginRole), QVariant(false));
    QCOMPARE(op.data(CPluginsList::GroupTitleRole).toString(), QStringLiteral("GENERAL"));
    // The position is given back as an int.
    QCOMPARE(op.data(CPluginsList::PositionOnInterfaceRole), QVariant(7));
    QCOMPARE(op.data(CPluginsList::GroupRole).toString(), QStringLiteral("GENERAL"));
    QCOMPARE(op.data(CPluginsList::ShowInMainPaneRole), QVariant(true));
    QCOMPARE(op.data(CPluginsList::LeftPaneQmlSourceRole).toString(), QStringLiteral("qrc:/notes.qml"));

    const QModelIndex main = m_mainList->index(0, 0);
    // The badge comes from the plug-in's count for "notes", 3.
    QCOMPARE(main.data(CMainPluginsList::DirtyDocumentsCountRole), QVariant(3));
    QCOMPARE(main.data(CMainPluginsList::GroupRole).toString(), QStringLiteral("GENERAL"));
    QCOMPARE(main.data(CMainPluginsList::ShowInMainPaneRole), QVariant(true));
    QCOMPARE(main.data(CMainPluginsList::LeftPaneQmlSourceRole).toString(), QStringLiteral("qrc:/notes.qml"));
    QCOMPARE(main.data(CMainPluginsList::IsUserPluginRole), QVariant(false));

    // Switching to user pages replaces the rows of CPluginsList.
    m_list->loadUserOperationsWidgets();
    const QModelIndex user = m_list->index(0, 0);
    QCOMPARE(user.data(CPluginsList::NameRole).toString(), QStringLiteral("chat"));
    QCOMPARE(user.data(CPluginsList::IsUserPluginRole), QVariant(true));
    QCOMPARE(user.data(CPluginsList::GroupRole).toString(), QStringLiteral("GENERAL"));
    // User rows give no value for the group title, main-pane flag or left-pane source.
    QVERIFY(!user.data(CPluginsList::GroupTitleRole).isValid());
    QVERIFY(!user.data(CPluginsList::ShowInMainPaneRole).isValid());
    QVERIFY(!user.data(CPluginsList::LeftPaneQmlSourceRole).isValid());
}

void TestCPluginLists::sameNameReplacesEarlierRecord()
{
    m_list->addOperationsWidgets(QString(), pages({"notes:7", "other:1"}));
    QList<VPluginUIPlug> later = pages({"notes:0"});
    later[0].title = QStringLiteral("Second");
    // A later record named "notes" replaces the earlier one; its position 0 now puts it before
    // "other" at 1.
    m_list->addOperationsWidgets(QString(), later);
    m_list->loadOperationsWidgets();
    QCOMPARE(column(*m_list, Qt::DisplayRole), (QStringList{"Second", "OTHER"}));
    // The look-up also returns the replacing record.
    QCOMPARE(m_list->getOperationWidget("notes").title, QStringLiteral("Second"));
}

void TestCPluginLists::lookUps()
{
    // An empty list gives empty names from both look-ups.
    QCOMPARE(m_list->firstOperationName(), QString());
    QCOMPARE(m_list->getOperationWidget("x").name, QString());
    m_list->addOperationsWidgets(QString(), pages({"zeta:1", "beta:2:hidden"}));
    m_list->addUserOperationsWidgets(QString(), pages({"omega:1", "delta:9"}));
    QCOMPARE(m_list->getOperationWidget("beta").positionOnInterface, 2);
    // Names are compared exactly: "Beta" finds nothing.
    QCOMPARE(m_list->getOperationWidget("Beta").name, QString());
    // The user page "omega" was added as shown, so a false flag means the operation look-up did
    // not return the user record.
    QVERIFY(!m_list->getOperationWidget("omega").showInPluginsList);
    QCOMPARE(m_list->getUserOperationWidget("omega").name, QStringLiteral("omega"));
    // The first name is the least by name, not by position: "beta" before "zeta" at 1, hidden or
    // not; likewise "delta" before "omega".
    QCOMPARE(m_list->firstOperationName(), QStringLiteral("beta"));
    QCOMPARE(m_list->firstUserOperationName(), QStringLiteral("delta"));
}

void TestCPluginLists::emptyOperationsLeaveTheMainList()
{
    // The main list is filled directly with one record keyed "kept".
    m_mainList->load({{"kept", pages({"kept:1"}).first()}});
    m_list->addUserOperationsWidgets(QString(), pages({"chat:2"}));
    m_list->loadUserOperationsWidgets();
    // With no operation pages added, CPluginsList ends empty and the main list keeps its row.
    m_list->loadOperationsWidgets();
    QCOMPARE(m_list->rowCount(), 0);
    QCOMPARE(column(*m_mainList, CMainPluginsList::NameRole), QStringList{"kept"});
}

// A page whose record lacks its plug-in has no count to ask for.
void TestCPluginLists::badgeOfARecordWithoutPlugin()
{
    m_plugin.dirty.insert("owned", 4);
    m_list->addOperationsWidgets(QString(), pages({"owned:1", "orphan:2:bare"}));
    m_list->loadOperationsWidgets();
    // The orphan shows 0, and the owned page shows the plug-in's 4.
    QCOMPARE(column(*m_mainList, CMainPluginsList::DirtyDocumentsCountRole), (QStringList{"4", "0"}));
}

void TestCPluginLists::updateDirtyDocuments_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("badges");
    QTest::addColumn<int>("total");

    // No row is named "vestibule": the badges stay 1 and 2 and the total is 1 + 2 = 3.
    QTest::newRow("no such row: the others' sum") << "vestibule" << 3 << QStringList{"1", "2"} << 3;
    // b becomes 10, and the total is 1 + 10 = 11.
    QTest::newRow("one row") << "b" << 10 << QStringList{"1", "10"} << 11;
    // a becomes 0, leaving only b's 2.
    QTest::newRow("to zero") << "a" << 0 << QStringList{"0", "2"} << 2;
    // "A" does not match "a", so as with a missing name the total is 3.
    QTest::newRow("names are exact") << "A" << 9 << QStringList{"1", "2"} << 3;
}

void TestCPluginLists::updateDirtyDocuments()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(QStringList, badges);
    QFETCH(int, total);

    m_plugin.dirty = {{"a", 1}, {"b", 2}};
    m_list->addOperationsWidgets(QString(), pages({"a:1", "b:2"}));
    m_list->loadOperationsWidgets();
    // Watched only after the load, so just the update's total is counted.
    QSignalSpy totals(&m_world->dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount);
    m_mainList->updateDirtyDocuments(name, count);
    QCOMPARE(column(*m_mainList, CMainPluginsList::DirtyDocumentsCountRole), badges);
    QCOMPARE(totals.count(), 1);
    // Exactly one total is sent, carrying the sum of all badges.
    QCOMPARE(totals.at(0).at(0).toInt(), total);
}

// The total is for the central pane; plug-ins are not told of it.
void TestCPluginLists::totalReachesOnlyTheSignal()
{
    m_list->addOperationsWidgets(QString(), pages({"a:1"}));
    m_list->loadOperationsWidgets();
    QSignalSpy totals(&m_world->dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount);
    m_mainList->updateDirtyDocuments("a", 5);
    QCOMPARE(totals.count(), 1);
    // The plug-in heard no event of the update.
    QCOMPARE(m_plugin.events, QStringList());
}

void TestCPluginLists::badgeFromAPoolThreadRunsOnTheGuiThread()
{
    m_list->addOperationsWidgets(QString(), pages({"a:1"}));
    m_list->loadOperationsWidgets();
    ChangeThreads threads(m_mainList.get());
    QSignalSpy totals(&m_world->dispatcher, &VSignalsDispatcher::signalSetTotalDirtyDocumentsCount);
    // Called from a pool thread, the update does not change the badge there and then.
    onPoolThread([&] { m_mainList->updateDirtyDocuments("a", 6); });
    QCOMPARE(m_mainList->index(0, 0).data(CMainPluginsList::DirtyDocumentsCountRole).toInt(), 0);
    // The badge reaches 6 only after the event loop has run, together with the total.
    QTRY_COMPARE(totals.count(), 1);
    QCOMPARE(m_mainList->index(0, 0).data(CMainPluginsList::DirtyDocumentsCountRole).toInt(), 6);
    // Every change seen was made on the test object's thread.
    QVERIFY(threads.allOn(thread()));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCPluginLists, QApplication)

#include "tst_cpluginlists.moc"

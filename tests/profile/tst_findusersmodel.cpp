/*
 * Drives the findUsersModel object that the plug-in publishes through getQmlExtensions, calling
 * its findContacts slot by name and checking its rows role by role against the users m_standin
 * holds and the searches it logs. initTestCase starts m_standin with six users, loads the plug-in
 * through a VPluginManager with a ProfileHost, and attaches a QAbstractItemModelTester that fails
 * the test on any inconsistent model signal. init clears hooks and timeouts and leaves the single
 * row of a "bob" search, so every test starts from a filled list.
 */
#include "isolatedtestmain.h"
#include "ivplugin.h"
#include "mondreltimeouts.h"
#include "profilehost.h"
#include "standincontrol.h"
#include "vpluginmanager.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>

namespace {

// The vcard key is left out when vcard is empty, as for abby, whose rows then carry empty full
// name, city and country.
QJsonObject user(const QString& name, const QJsonObject& vcard = QJsonObject())
{
    QJsonObject entry = StandinProcess::user(name, QStringLiteral("secret"));
    if (!vcard.isEmpty())
        entry.insert(QStringLiteral("vcard"), vcard);
    return entry;
}

QJsonObject vcard(const QString& fullName, const QString& city, const QString& country)
{
    return {{QStringLiteral("fullName"), fullName}, {QStringLiteral("city"), city},
            {QStringLiteral("country"), country}};
}

} // namespace

// The user search of the "Find Users" page against the stand-in's directory,
// through the plug-in as the host loads it.
class TestFindUsersModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void searches_data();
    void searches();
    void rowsAsReceived();
    void earlierRowsGoBeforeTheNextRequest();
    void failedSearchesLeaveTheListEmpty_data();
    void failedSearchesLeaveTheListEmpty();

private:
    void search(const QString& text);
    QStringList searchesSeen() const;
    QStringList column(int role) const;

    StandinProcess m_standin;
    ProfileHost m_host;
    VPluginManager m_manager;
    QAbstractItemModel* m_model = nullptr;
};

void TestFindUsersModel::initTestCase()
{
    // "ab" finds Abel, abby and crab by their names and zed by his full name.
    const QJsonObject fixture{
        {QStringLiteral("users"),
         QJsonArray{user(QStringLiteral("alice"), vcard(QStringLiteral("Alice A."), QStringLiteral("Oslo"), "NO")),
                    user(QStringLiteral("Abel"), vcard(QStringLiteral("Abel Smith"), QStringLiteral("Paris"), "FR")),
                    user(QStringLiteral("abby")),
                    user(QStringLiteral("crab"), vcard(QStringLiteral("Crab Cake"), QStringLiteral("Lyon"), "FR")),
                    user(QStringLiteral("zed"), vcard(QStringLiteral("Zed Abbott"), QString::fromUtf8("Tromsø"), "NO")),
                    user(QStringLiteral("bob"), vcard(QStringLiteral("Bob B."), QStringLiteral("Bergen"), "NO"))}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    // This is called before the plug-in loads, so the plug-in's client side already talks to this
    // server when it starts searching.
    m_standin.pointClientAt();

    QVERIFY(ProfilePlugin::install());
    m_manager.setHost(&m_host);
    m_manager.loadPlugins();
    QCOMPARE(m_manager.pluginObjects().size(), 1);
    auto* plugin = qobject_cast<IVPlugin*>(m_manager.pluginObjects().first());
    QVERIFY(plugin);
    // A missing key gives a null object, and the test stops at the next check.
    m_model = qobject_cast<QAbstractItemModel*>(plugin->getQmlExtensions().value(QStringLiteral("findUsersModel")));
    QVERIFY(m_model);
    // The tester is the model's child, so it lasts as long as the model and checks every change
    // that any test causes.
    new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest, m_model);
}

void TestFindUsersModel::cleanupTestCase()
{
    m_standin.stop();
}

// Every test starts with rows of an earlier search on show.
void TestFindUsersModel::init()
{
    // This undoes the refuse and dropRequests hooks and the shortened request timeout that
    // failedSearchesLeaveTheListEmpty sets for a single row.
    m_standin.control().clearHooks();
    MondrelTimeouts::set(MondrelTimeouts());
    search(QStringLiteral("bob"));
    QCOMPARE(m_model->rowCount(), 1);
}

void TestFindUsersModel::search(const QString& text)
{
    // The checks that follow read the rows as soon as this returns, so they rely on the search,
    // answer included, being over by then.
    QVERIFY(QMetaObject::invokeMethod(m_model, "findContacts", Q_ARG(QString, text)));
}

// The texts come in the server's log order, and callers take constLast as the latest search.
QStringList TestFindUsersModel::searchesSeen() const
{
    QStringList texts;
    for (const QJsonValue& text : m_standin.control().show(QStringLiteral("searches")))
        texts << text.toString();
    return texts;
}

// Values are read from column 0, top to bottom; a role a row lacks gives an empty string.
QStringList TestFindUsersModel::column(int role) const
{
    QStringList values;
    for (int row = 0; row < m_model->rowCount(); ++row)
        values << m_model->index(row, 0).data(role).toString();
    return values;
}

// Texts under two characters should send nothing and show no rows; longer ones go out unchanged.
// "AbC" finds nobody because no name or full name contains "abc", and the expected usernames are
// lower-cased, so Abel shows as "abel".
void TestFindUsersModel::searches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("found");

    const QStringList four{"abby", "abel", "crab", "zed"};
    QTest::newRow("nothing typed") << "" << QStringList() << QStringList();
    QTest::newRow("one letter") << "a" << QStringList() << QStringList();
    QTest::newRow("two letters") << "ab" << QStringList{"ab"} << four;
    QTest::newRow("capitals are sent as typed") << "AbC" << QStringList{"AbC"} << QStringList();
    QTest::newRow("blanks are sent as typed") << " ab " << QStringList{" ab "} << four;
    QTest::newRow("a capital matches in lower case") << "ABEL" << QStringList{"ABEL"} << QStringList{"abel"};
}

void TestFindUsersModel::searches()
{
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, found);

    // Only searches logged after this point belong to this row.
    const int before = searchesSeen().size();
    search(text);
    // The display role must match the username role (34) row for row.
    QCOMPARE(column(34), found);
    QCOMPARE(column(Qt::DisplayRole), found);
    // A marker search proves by order that nothing else went out meanwhile.
    search(QStringLiteral("marker"));
    // The slice must be exactly this row's texts followed by the marker; for example, "a" gives
    // {"marker"} and "ab" gives {"ab", "marker"}.
    QCOMPARE(searchesSeen().mid(before), sent + QStringList{"marker"});
}

void TestFindUsersModel::rowsAsReceived()
{
    search(QStringLiteral("ab"));
    // By the lower-cased name: "Abel" sorts as "abel", after "abby".
    QCOMPARE(column(34), (QStringList{"abby", "abel", "crab", "zed"}));
    // The first entry is empty because abby has no vCard.
    QCOMPARE(column(33), (QStringList{"", "Abel Smith", "Crab Cake", "Zed Abbott"}));
    QCOMPARE(column(35), (QStringList{"", "Paris", "Lyon", QString::fromUtf8("Tromsø")}));
    QCOMPARE(column(36), (QStringList{"", "FR", "FR", "NO"}));
}

// The list must be emptied before the new request goes out: at the first reset there are no rows
// and the server's last logged search is still "ab".
void TestFindUsersModel::earlierRowsGoBeforeTheNextRequest()
{
    search(QStringLiteral("ab"));
    QCOMPARE(m_model->rowCount(), 4);

    // What the list and the server had when the list was emptied.
    int rowsAtClear = -1;
    QStringList searchesAtClear;
    // rowsAtClear starts at -1 to mark it unset, so only the first reset is recorded.
    auto watch = connect(m_model, &QAbstractItemModel::modelReset, this, [&] {
        if (rowsAtClear < 0) {
            rowsAtClear = m_model->rowCount();
            searchesAtClear = searchesSeen();
        }
    });
    search(QStringLiteral("crab"));
    // The lambda captures locals by reference, so it is disconnected before they go out of scope.
    disconnect(watch);
    QCOMPARE(rowsAtClear, 0);
    // value() on an empty log gives an empty string, which fails the comparison instead of reading
    // out of range.
    QCOMPARE(searchesAtClear.value(searchesAtClear.size() - 1), QStringLiteral("ab"));
    QCOMPARE(searchesSeen().constLast(), QStringLiteral("crab"));
    QCOMPARE(column(34), QStringList{"crab"});
}

// An empty failure searches for "qq", which nobody matches. "refuse" makes the server reject
// Server::findUser, and "drop" makes it never answer, with a short request timeout so the search
// gives up quickly.
void TestFindUsersModel::failedSearchesLeaveTheListEmpty_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("nobody found") << "";
    QTest::newRow("refused") << "refuse";
    QTest::newRow("no answer") << "drop";
}

void TestFindUsersModel::failedSearchesLeaveTheListEmpty()
{
    QFETCH(QString, failure);

    const QString command = QStringLiteral("Server::findUser");
    QString text = QStringLiteral("ab");
    if (failure == QLatin1String("refuse")) {
        m_standin.control().refuse(command);
    } else if (failure == QLatin1String("drop")) {
        MondrelTimeouts timeouts;
        timeouts.request = 1000;
        MondrelTimeouts::set(timeouts);
        m_standin.control().dropRequests(command);
    } else {
        text = QStringLiteral("qq");
    }
    search(text);
    // In every case the "bob" row left by init must be gone.
    QCOMPARE(m_model->rowCount(), 0);
    // The stand-in logs only the searches it answers.
    if (failure.isEmpty())
        QCOMPARE(searchesSeen().constLast(), text);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestFindUsersModel, QApplication)

#include "tst_findusersmodel.moc"

/*
 * Tests the settings helper's folders, stored values and file modes inside a throw-away home
 * directory. main creates a temporary directory, points XDG_DATA_HOME and XDG_CONFIG_HOME into it
 * before QCoreApplication exists, and publishes it through g_home, which the path helpers below
 * read. Every test therefore depends on main having set g_home first. The tests check that the
 * folders sit under those roots and that values round-trip. They also check that writes from
 * several threads all land, that sub-paths and user names stay inside the data folder, and that
 * folders and the settings file end up readable by the owner only.
 */
#include "filemode.h"
#include "psettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QSize>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Set by main before QTest runs. The helpers dereference it without a check, so they must not run
// before that.
QTemporaryDir* g_home = nullptr;

QString dataHome()
{
    return g_home->path() + QStringLiteral("/data");
}

QString canonicalDataFolder()
{
    // canonicalFilePath resolves symlinks, such as a temporary root that is a link, and returns an
    // empty string when the folder does not exist. isInside rejects an empty dir, so a missing
    // data folder makes the storage and database checks fail instead of passing.
    return QFileInfo(dataHome() + QStringLiteral("/dovrecan")).canonicalFilePath();
}

// True when path names dir itself or something inside it.
bool isInside(const QString& path, const QString& dir)
{
    // cleanPath folds "//", "." and "..", so "/h/data/a/../b" becomes "/h/data/b" before the
    // prefix check.
    const QString clean = QDir::cleanPath(path);
    // The added '/' stops a sibling such as "/h/data2" from counting as inside "/h/data". An empty
    // dir matches nothing.
    return !dir.isEmpty() && (clean == dir || clean.startsWith(dir + QLatin1Char('/')));
}
} // namespace

class TestPSettings : public QObject
{
    Q_OBJECT

private slots:
    void foldersFollowTheEnvironment();
    void roundTrip_data();
    void roundTrip();
    void missingKeyIsInvalid();
    void writesFromSeveralThreads();
    void storagePath_data();
    void storagePath();
    void databaseName_data();
    void databaseName();
    void foldersAndSettingsArePrivate_data();
    void foldersAndSettingsArePrivate();
};

void TestPSettings::foldersFollowTheEnvironment()
{
    QVERIFY(isInside(PSettings::dataFolder(), dataHome()));
    // The settings file lives under the config root, while data lives under the data root.
    QVERIFY(isInside(PSettings::settingsFileName(), g_home->path() + QStringLiteral("/config")));
    PSettings::SetValue(QStringLiteral("settings/username"), QStringLiteral("alice"));
    // The file's existence is checked only after a write, so the test does not require the file to
    // exist before the first SetValue.
    QVERIFY(QFileInfo::exists(PSettings::settingsFileName()));
}

void TestPSettings::roundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("bool true") << "mainwindow/isFullScreen" << QVariant(true);
    QTest::newRow("bool false") << "settings/rememberMe" << QVariant(false);
    QTest::newRow("size") << "mainwindow/size" << QVariant(QSize(1024, 768));
    QTest::newRow("point") << "mainwindow/position" << QVariant(QPoint(-20, 35));
    // Both date-time rows carry non-zero milliseconds (890 and 1), so storage that dropped
    // sub-second precision would fail the comparisons in roundTrip.
    QTest::newRow("local date-time")
        << "lastAccountSaveTime" << QVariant(QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7, 890), Qt::LocalTime));
    QTest::newRow("UTC date-time")
        << "lastAccountSaveTime" << QVariant(QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59, 1), Qt::UTC));
    QTest::newRow("string") << "mainserverip" << QVariant(QStringLiteral("127.0.0.7"));
    // Characters that a list or key=value encoding could split on must come back as one unchanged
    // string.
    QTest::newRow("string with separators") << "pluginstoremove" << QVariant(QStringLiteral("a|b,c;d=e|"));
    QTest::newRow("non-ASCII string") << "lastopendirectory" << QVariant(QStringLiteral("/home/\u00e5sa/\u65e5\u672c"));
    // An empty string must come back equal to a QVariant holding an empty QString, not as an
    // invalid QVariant.
    QTest::newRow("empty string") << "settings/password" << QVariant(QString(""));
}

void TestPSettings::roundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    PSettings::SetValue(key, value);
    const QVariant back = PSettings::GetValue(key);
    // Bools come back as text from an INI file; what matters is the value the caller converts to.
    switch (value.userType()) {
    case QMetaType::Bool:
        QCOMPARE(back.toBool(), value.toBool());
        break;
    case QMetaType::QDateTime:
        QCOMPARE(back.toDateTime(), value.toDateTime());
        QCOMPARE(back.toDateTime().toMSecsSinceEpoch(), value.toDateTime().toMSecsSinceEpoch());
        break;
    default:
        // QVariant equality here also requires the stored type to survive, so QSize and QPoint
        // must not come back as plain text.
        QCOMPARE(back, value);
    }
}

void TestPSettings::missingKeyIsInvalid()
{
    // A key that was never written must give an invalid QVariant, which differs from an empty
    // string.
    QVERIFY(!PSettings::GetValue(QStringLiteral("never/written")).isValid());
}

void TestPSettings::writesFromSeveralThreads()
{
    std::vector<std::unique_ptr<QThread>> threads;
    // Four threads write 20 keys each, 80 distinct keys in total. A lost or torn update shows up
    // as a wrong value in the read-back loop.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < 20; ++i)
                PSettings::SetValue(QStringLiteral("threads/t%1_%2").arg(t).arg(i), i);
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(60000));
    // The reads start only after every writer has finished.
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 20; ++i)
            QCOMPARE(PSettings::GetValue(QStringLiteral("threads/t%1_%2").arg(t).arg(i)).toInt(), i);
    }
}

void TestPSettings::storagePath_data()
{
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("expectedRelative");
    // Slashes are collapsed and trimmed, and each "." or ".." component becomes "_" instead of
    // moving up. For example, "/pluginsstorage/../../../etc" maps to "pluginsstorage/_/_/_/etc",
    // which still lies inside the data folder.
    QTest::newRow("none") << "" << "";
    QTest::newRow("update") << "/update" << "update";
    QTest::newRow("plug-in storage") << "/pluginsstorage/alice/pelidor" << "pluginsstorage/alice/pelidor";
    QTest::newRow("double slashes") << "//plugins//x/" << "plugins/x";
    QTest::newRow("parent components") << "/pluginsstorage/../../../etc" << "pluginsstorage/_/_/_/etc";
    QTest::newRow("only parents") << "/../.." << "_/_";
    QTest::newRow("dot") << "/./plugins" << "_/plugins";
}

void TestPSettings::storagePath()
{
    QFETCH(QString, sub);
    QFETCH(QString, expectedRelative);
    const QString path = PSettings::GetStoragePath(sub);
    // GetStoragePath must create the folder, not only name it.
    QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
    const QString data = canonicalDataFolder();
    // Comparing canonical forms keeps the test valid when the temporary directory is reached
    // through a symlink.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QVERIFY2(isInside(canonical, data), qPrintable(canonical));
    // An empty sub maps to the data folder itself.
    QCOMPARE(canonical, expectedRelative.isEmpty() ? data : data + QLatin1Char('/') + expectedRelative);
}

void TestPSettings::databaseName_data()
{
    QTest::addColumn<QString>("user");
    // The rows include a mixed-case name, path components in both slash styles, and an empty name.
    // Each must map to a file inside the data folder.
    QTest::newRow("plain") << "alice";
    QTest::newRow("mixed case") << "Alice";
    QTest::newRow("parent") << "..";
    QTest::newRow("path") << "../../etc/passwd";
    QTest::newRow("backslashes") << "..\\..\\x";
    QTest::newRow("empty") << "";
}

void TestPSettings::databaseName()
{
    QFETCH(QString, user);
    const QString name = PSettings::GetDatabaseName(user);
    const QFileInfo info(name);
    QVERIFY(info.isAbsolute());
    QVERIFY2(info.dir().exists(), qPrintable(name));
    const QString folder = info.dir().canonicalPath();
    QVERIFY2(isInside(folder, canonicalDataFolder()), qPrintable(name));
    // This rejects a bare ".db" file name, so even the empty user gets a name of its own.
    QVERIFY(info.fileName() != QLatin1String(".db"));
    // Stable: the host and the plug-in must reach the same file.
    QCOMPARE(PSettings::GetDatabaseName(user), name);
}

void TestPSettings::foldersAndSettingsArePrivate_data()
{
    QTest::addColumn<bool>("leftOpen");
    QTest::newRow("made now") << false;
    QTest::newRow("left open by an earlier client") << true;
}

void TestPSettings::foldersAndSettingsArePrivate()
{
    QFETCH(bool, leftOpen);
    const QString config = g_home->path() + QStringLiteral("/config/dovrecan");
    const QString data = dataHome() + QStringLiteral("/dovrecan");
    // Both folders are deleted so that each row starts without them. removeRecursively also
    // succeeds when the folder is already gone.
    QVERIFY(QDir(config).removeRecursively());
    QVERIFY(QDir(data).removeRecursively());
    // These are modes 644 for the file and 755 for the folders, readable by group and others.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions openFolder = open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    // The leftOpen row pre-creates the folders and an empty settings file with those readable
    // modes. The helper must tighten existing paths, not only set modes on paths it creates.
    if (leftOpen) {
        QVERIFY(QDir().mkpath(data + QStringLiteral("/pluginsstorage/alice")));
        QVERIFY(QDir().mkpath(config));
        QFile conf(PSettings::settingsFileName());
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.close();
        for (const QString& folder : {config, data, data + QStringLiteral("/pluginsstorage"),
                                      data + QStringLiteral("/pluginsstorage/alice")})
            QVERIFY(QFile::setPermissions(folder, openFolder));
        QVERIFY(QFile::setPermissions(conf.fileName(), open));
    }

    // The remembered password is kept here.
    PSettings::SetValue(QStringLiteral("settings/password"), QStringLiteral("secret"));
    // fileMode returns the octal permission string. Folders must be 700 and the settings file 600.
    QCOMPARE(fileMode(config), QStringLiteral("700"));
    QCOMPARE(fileMode(PSettings::settingsFileName()), QStringLiteral("600"));
    QCOMPARE(PSettings::GetValue(QStringLiteral("settings/password")).toString(), QStringLiteral("secret"));
    QCOMPARE(fileMode(PSettings::dumpsFolder()), QStringLiteral("700"));

    const QString plugin = PSettings::GetStoragePath(QStringLiteral("/pluginsstorage/alice/pelidor"));
    // The loop covers every level of the plug-in storage path. On failure it reports the folder
    // together with its actual mode.
    for (const QString& folder : {data, data + QStringLiteral("/pluginsstorage"),
                                  data + QStringLiteral("/pluginsstorage/alice"), plugin})
        QVERIFY2(fileMode(folder) == QLatin1String("700"), qPrintable(folder + QLatin1Char(' ') + fileMode(folder)));
    // The folder that holds the database file must also be private.
    QCOMPARE(fileMode(QFileInfo(PSettings::GetDatabaseName(QStringLiteral("alice"))).path()), QStringLiteral("700"));
}

int main(int argc, char** argv)
{
    // Before anything asks for a standard location.
    QTemporaryDir home;
    // Without a valid temporary home the tests would write into the real user folders, so main
    // stops here instead.
    if (!home.isValid())
        return 1;
    g_home = &home;
    // The variables must be set before QCoreApplication exists and before any standard location is
    // looked up. QStandardPaths reads them on Linux.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    QCoreApplication app(argc, argv);
    TestPSettings test;
    // home outlives qExec and removes the whole tree when main returns.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_psettings.moc"

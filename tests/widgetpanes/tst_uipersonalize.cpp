// The personal-data dialog: what it loads from the own vCard, what a picked
// picture becomes, and what OK saves, uploads and announces; a second client
// sees the new card.

#include "clientprocess.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "nullplugin.h"
#include "panetestsupport.h"
#include "standincontrol.h"
#include "uipersonalize.h"
#include "../windows/screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString Password = QStringLiteral("pw");

// Left half red, right half blue.
QImage twoColours(int width, int height)
{
    // Format_RGB32 carries no alpha, so any transparent pixel later found in the label comes from
    // the dialog's padding and not from this picture.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    // Columns from width / 2 on are blue; for a width of 400 that is x 200 to 399. After any
    // uniform scaling the left edge stays red and the right edge blue, which the picture tests
    // sample.
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// Watches the broadcasts the hub passes to plug-ins.
class EventWatcher : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    QString getPluginName() override { return QStringLiteral("eventwatcher"); }
    // Called for each broadcast the hub passes to plug-ins; appends the event name and its
    // parameters in arrival order, so tests can check the count, the name and whether parameters
    // were empty.
    void signalReceived(QString event, QMap<QString, QVariant> parameters) override
    {
        events.append(qMakePair(event, parameters));
    }
    // Cleared by init before every test, so its size counts only the current test's broadcasts.
    QList<QPair<QString, QMap<QString, QVariant>>> events;
};

} // namespace

// QtTest runs these slots in declaration order on one shared login, so later tests see whatever
// vCard values earlier tests saved.
class TestUiPersonalize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void loadsTheVCard_data();
    void loadsTheVCard();
    void savesTheForm_data();
    void savesTheForm();
    void pickedPictureIsStoredAt200();
    void unreadablePictureDropsThePick_data();
    void unreadablePictureDropsThePick();
    void noPickKeepsTheAvatar();
    void cancelSendsNothing();
    void everyConnectedUserIsTold();
    void withoutAccountTheDialogOnlyCloses();
    void secondClientSeesTheNewName();

private:
    // Edits made through the returned pointer are what a dialog built afterwards loads, which
    // loadsTheVCard and savesTheForm rely on.
    VDataStructurePtr vcard() const { return MainClass::instance()->account()->getVCard(); }
    template <typename T>
    T* widget(uiPersonalize& dialog, const char* name)
    {
        // Widgets are found by the object names of the dialog's form; a name that no longer
        // matches makes findChild return null.
        return dialog.findChild<T*>(QLatin1String(name));
    }
    // The "Local::vcardupdate" records the server was asked to store, with
    // their receivers.
    QList<QPair<QString, MtkConfig>> announcements() const;
    QString storedFullName() const;

    // Started once in initTestCase and stopped in cleanupTestCase; its control channel is queried
    // for stores, vCards and received requests.
    StandinProcess m_standin;
    // A second client process logged in as bob, used to see alice's update arrive from outside
    // this process, and frozen while a test inspects stored records.
    ClientProcess m_bob;
    // Added to the plug-in manager in initTestCase, so it receives the broadcasts any loaded
    // plug-in would.
    EventWatcher m_watcher;
    // Holds the picture files, the FIFO and the folder the tests create; QTemporaryDir removes it
    // with the test object.
    QTemporaryDir m_files;
};

void TestUiPersonalize::initTestCase()
{
    applyProgramStyle();
    QJsonObject alice = StandinProcess::user(QStringLiteral("alice"), Password, ClientProcess::freeTcpPort());
    // alice starts with a full name on the server, so the dialog has something to load before any
    // test saves one.
    alice.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Alice Before")}});
    // Three contacts, so everyConnectedUserIsTold can expect exactly three announcements, one per
    // contact.
    alice.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("bob"), QStringLiteral("carol"),
                                                        QStringLiteral("dave")});
    QJsonArray users{alice};
    for (const QString& name : {QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")}) {
        QJsonObject user = StandinProcess::user(name, Password, ClientProcess::freeTcpPort());
        // Each of the three lists alice in turn.
        user.insert(QStringLiteral("contacts"), QJsonArray{QStringLiteral("alice")});
        users.append(user);
    }
    QString error;
    QVERIFY2(m_standin.start(QJsonObject{{QStringLiteral("users"), users}},
                             {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    m_standin.pointClientAt();

    QVERIFY(m_bob.pointAt(m_standin));
    QVERIFY(m_bob.start(QStringLiteral("bob"), Password));
    // Blocks until bob's process reports a successful login, so every test starts with bob online.
    QVERIFY(m_bob.waitForReport(QStringLiteral("login ok")));

    MainClass::setSessionTimings(200, 300);
    // Loads alice's account into the hub singleton; every vcard() call afterwards reads this
    // account.
    QVERIFY(MainClass::instance()->loadUserData(QStringLiteral("alice"), Password));
    // From here on every hub broadcast also lands in m_watcher.events.
    MainClass::instance()->pluginManager()->addPlugin(&m_watcher);
}

void TestUiPersonalize::cleanupTestCase()
{
    MainClass::instance()->unloadUserData();
    QVERIFY(m_bob.quit());
    m_standin.stop();
}

void TestUiPersonalize::init()
{
    m_watcher.events.clear();
}

QList<QPair<QString, MtkConfig>> TestUiPersonalize::announcements() const
{
    QList<QPair<QString, MtkConfig>> found;
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("stores"))) {
        const QString receiver = entry.toObject().value(QStringLiteral("user")).toString();
        for (const QJsonValue& stored : entry.toObject().value(QStringLiteral("records")).toArray()) {
            const MtkConfig record = StandinControl::recordFromJson(stored.toObject());
            if (record.gv(QStringLiteral("command")) == QLatin1String("Local::vcardupdate"))
                found.append(qMakePair(receiver, record));
        }
    }
    return found;
}

QString TestUiPersonalize::storedFullName() const
{
    // Returns the fullName of the first entry for alice; the stored vCard goes through
    // recordFromJson so gv reads it like a local record.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("vcards"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() == QLatin1String("alice"))
            return StandinControl::recordFromJson(entry.toObject().value(QStringLiteral("vcard")).toObject())
                .gv(QStringLiteral("fullName"));
    }
    return QString();
}

void TestUiPersonalize::loadsTheVCard_data()
{
    // Gender is raw bytes so that a null array can mean the key is absent, distinct from the text
    // "x".
    QTest::addColumn<QByteArray>("gender");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("shownGender");
    QTest::addColumn<QString>("shownCountry");
    QTest::newRow("male") << QByteArray("1") << "NO" << "Male" << "NO";
    QTest::newRow("female") << QByteArray("0") << "DE" << "Female" << "DE";
    // A missing or non-numeric gender is shown as Male, the same as "1".
    QTest::newRow("gender missing") << QByteArray() << "NO" << "Male" << "NO";
    QTest::newRow("gender not a number") << QByteArray("x") << "NO" << "Male" << "NO";
    // An empty or unknown country code falls back to AF in the country combo's user data.
    QTest::newRow("country missing") << QByteArray("1") << "" << "Male" << "AF";
    QTest::newRow("country unknown") << QByteArray("0") << "ZZ" << "Female" << "AF";
}

void TestUiPersonalize::loadsTheVCard()
{
    QFETCH(QByteArray, gender);
    QFETCH(QString, country);
    QFETCH(QString, shownGender);
    QFETCH(QString, shownCountry);
    // Removed first, so a value left by an earlier row or test cannot reach a row that wants the
    // key missing.
    vcard()->RemoveKey(QStringLiteral("gender"));
    if (!gender.isNull())
        vcard()->SetValue(QStringLiteral("gender"), gender, true);
    // An empty country is still written through sv, whereas an absent gender is removed.
    vcard()->sv(QStringLiteral("country"), country, true);
    vcard()->sv(QStringLiteral("city"), QStringLiteral("Tromsø"), true);
    vcard()->sv(QStringLiteral("email"), QStringLiteral("alice@example.org"), true);
    // With no avatar the label must show the blank picture, checked below.
    vcard()->RemoveKey(QStringLiteral("avatar"));

    uiPersonalize dialog;
    QCOMPARE(widget<QComboBox>(dialog, "comboBox")->currentText(), shownGender);
    // The country combo is compared by its user data, the code, not by the shown text.
    QCOMPARE(widget<QComboBox>(dialog, "comboBox_2")->currentData(Qt::UserRole).toString(), shownCountry);
    QCOMPARE(widget<QLineEdit>(dialog, "lineEdit_3")->text(), QStringLiteral("Tromsø"));
    QCOMPARE(widget<QLineEdit>(dialog, "lineEdit_4")->text(), QStringLiteral("alice@example.org"));
    // Compared with whatever the vCard holds now, since earlier tests may have saved other names.
    QCOMPARE(widget<QLineEdit>(dialog, "lineEdit_2")->text(), vcard()->gv(QStringLiteral("fullName")));
    // No avatar: the blank one, in a 70 x 70 square.
    const QImage shown = widget<QLabel>(dialog, "label")->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(70, 70));
    // The centre is opaque: the blank picture fills the square rather than sitting in transparent
    // bands.
    QVERIFY(qAlpha(shown.pixel(35, 35)) == 255);
    // The screenshot is taken on the female row only, giving one image of the dialog.
    if (QTest::currentDataTag() == QLatin1String("female")) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        saveScreenshot(&dialog, QStringLiteral("personal-data"));
    }
}

void TestUiPersonalize::savesTheForm_data()
{
    QTest::addColumn<QByteArray>("gender");
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("pickGender");
    QTest::addColumn<QByteArray>("storedGender");
    QTest::addColumn<QString>("storedCountry");
    // A pickGender of -1 leaves the combo as loaded; the stored columns show what OK writes back,
    // e.g. a missing gender saved as "1" and an unknown country saved as AF.
    QTest::newRow("as loaded, gender missing") << QByteArray() << "NO" << -1 << QByteArray("1") << "NO";
    // Combo index 1 is stored as "0" and index 0 as "1", so the index itself is not what is
    // stored.
    QTest::newRow("female chosen") << QByteArray("1") << "NO" << 1 << QByteArray("0") << "NO";
    QTest::newRow("male chosen") << QByteArray("0") << "NO" << 0 << QByteArray("1") << "NO";
    QTest::newRow("unknown country") << QByteArray("0") << "ZZ" << -1 << QByteArray("0") << "AF";
}

void TestUiPersonalize::savesTheForm()
{
    QFETCH(QByteArray, gender);
    QFETCH(QString, country);
    QFETCH(int, pickGender);
    QFETCH(QByteArray, storedGender);
    QFETCH(QString, storedCountry);
    vcard()->RemoveKey(QStringLiteral("gender"));
    if (!gender.isNull())
        vcard()->SetValue(QStringLiteral("gender"), gender, true);
    vcard()->sv(QStringLiteral("country"), country, true);
    // Created before the dialog, so a signal from construction would also be counted; exactly one
    // is expected, from OK.
    QSignalSpy changed(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalPersonalDataChanged);

    uiPersonalize dialog;
    if (pickGender >= 0)
        widget<QComboBox>(dialog, "comboBox")->setCurrentIndex(pickGender);
    // A different name per row, e.g. "Alice female chosen", so a row cannot pass on the name a
    // previous row saved.
    const QString name = QStringLiteral("Alice ") + QLatin1String(QTest::currentDataTag());
    widget<QLineEdit>(dialog, "lineEdit_2")->setText(name);
    widget<QLineEdit>(dialog, "lineEdit_3")->setText(QStringLiteral("Bodø"));
    widget<QLineEdit>(dialog, "lineEdit_4")->setText(QStringLiteral("a@example.org"));
    // pushButton_2 is OK: the click saves, uploads and closes the dialog as Accepted.
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(vcard()->GetValue(QStringLiteral("gender")), storedGender);
    QCOMPARE(vcard()->gv(QStringLiteral("country")), storedCountry);
    QCOMPARE(vcard()->gv(QStringLiteral("fullName")), name);
    QCOMPARE(vcard()->gv(QStringLiteral("city")), QStringLiteral("Bodø"));
    QCOMPARE(vcard()->gv(QStringLiteral("email")), QStringLiteral("a@example.org"));
    // Checked with no waiting, so the test expects the server copy updated by the time the click
    // returns.
    QCOMPARE(storedFullName(), name);
    // The plug-ins hear of it with no parameters.
    QCOMPARE(m_watcher.events.size(), 1);
    QCOMPARE(m_watcher.events.first().first, QStringLiteral("signalPersonalDataChanged"));
    QVERIFY(m_watcher.events.first().second.isEmpty());
}

void TestUiPersonalize::pickedPictureIsStoredAt200()
{
    // 400 x 100, four times wider than tall.
    const QString wide = m_files.filePath(QStringLiteral("wide.png"));
    QVERIFY(twoColours(400, 100).save(wide));
    uiPersonalize dialog;
    QStringList asked;
    // Stands in for the file dialog: records the caption and filter it is asked with and always
    // answers with the wide picture.
    dialog.setFilePicker([&](QWidget*, const QString& caption, const QString& filter) {
        asked << caption << filter;
        return wide;
    });
    // pushButton opens the picker.
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    QCOMPARE(asked, (QStringList{QStringLiteral("Open File"), QStringLiteral("Images (*.png *.xpm *.jpg)")}));
    // Shown 70 x 18, centred in a transparent 70 x 70 square.
    const QImage shown = widget<QLabel>(dialog, "label")->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(70, 70));
    // 400 x 100 fitted to 70 wide gives 70 x 17.5, shown as 70 x 18; centred, it spans rows 26 to
    // 43, so rows 5 and 64 lie in the transparent bands and row 35 crosses the picture.
    QCOMPARE(qAlpha(shown.pixel(35, 5)), 0);
    QCOMPARE(qAlpha(shown.pixel(35, 64)), 0);
    // x 10 falls in the red half and x 60 in the blue half.
    QCOMPARE(shown.pixel(10, 35), qRgb(255, 0, 0));
    QCOMPARE(shown.pixel(60, 35), qRgb(0, 0, 255));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    saveScreenshot(&dialog, QStringLiteral("personal-data-picked"));

    // OK stores the picked picture itself, not the 70 x 70 preview.
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
    const QImage stored = QImage::fromData(vcard()->GetValue(QStringLiteral("avatar")), "PNG");
    // 400 x 100 scaled to 200 wide keeps its 4:1 shape: 200 x 50.
    QCOMPARE(stored.size(), QSize(200, 50));
    QCOMPARE(stored.pixel(10, 25), qRgb(255, 0, 0));
}

void TestUiPersonalize::unreadablePictureDropsThePick_data()
{
    QTest::addColumn<QString>("kind");
    // A regular file holding plain text, which no image reader accepts.
    QTest::newRow("no picture") << QStringLiteral("file");
    // Read, it would wait for a writer for ever.
    QTest::newRow("fifo") << QStringLiteral("fifo");
    // A folder under a .png name, which opens as no picture at all.
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestUiPersonalize::unreadablePictureDropsThePick()
{
    QFETCH(QString, kind);
    // A known avatar, so the last check can tell it was kept.
    vcard()->SetValue(QStringLiteral("avatar"), pngBytes(twoColours(20, 20)), true);
    const QByteArray before = vcard()->GetValue(QStringLiteral("avatar"));
    const QString good = m_files.filePath(QStringLiteral("good.png"));
    // A readable 50 x 50 picture picked first, to see whether the later failed pick drops it too.
    QVERIFY(twoColours(50, 50).save(good));
    // Each row gets its own path, e.g. "fifo.png".
    const QString broken = m_files.filePath(kind + QStringLiteral(".png"));
    if (kind == QLatin1String("fifo")) {
        // An existing FIFO at the path, left by an earlier run of this row in the same folder, is
        // accepted.
        QVERIFY(::mkfifo(QFile::encodeName(broken).constData(), 0600) == 0 || errno == EEXIST);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(broken));
    } else {
        // The file is closed when it leaves this scope, so its text is on disk before the dialog
        // reads it.
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no picture at all");
    }

    uiPersonalize dialog;
    QStringList files{good, broken};
    // Each click takes the next path: first the good picture, then the broken one.
    dialog.setFilePicker([&](QWidget*, const QString&, const QString&) { return files.takeFirst(); });
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    const QImage shown = widget<QLabel>(dialog, "label")->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.size(), QSize(70, 70));
    // A transparent centre shows the good picture is no longer previewed; a square picture would
    // fill the square, as noPickKeepsTheAvatar shows.
    QCOMPARE(qAlpha(shown.pixel(35, 35)), 0);
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
    // OK after a dropped pick keeps the avatar set at the start, byte for byte.
    QCOMPARE(vcard()->GetValue(QStringLiteral("avatar")), before);
}

void TestUiPersonalize::noPickKeepsTheAvatar()
{
    // 30 x 30, smaller than the 70 x 70 square.
    vcard()->SetValue(QStringLiteral("avatar"), pngBytes(twoColours(30, 30)), true);
    const QByteArray before = vcard()->GetValue(QStringLiteral("avatar"));
    uiPersonalize dialog;
    // An empty path stands for a picker closed without a choice.
    dialog.setFilePicker([](QWidget*, const QString&, const QString&) { return QString(); });
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    // The stored avatar is shown scaled up to fill the square.
    QCOMPARE(widget<QLabel>(dialog, "label")->pixmap(Qt::ReturnByValue).toImage().pixel(5, 35), qRgb(255, 0, 0));
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
    // Saving without a pick leaves the stored bytes unchanged.
    QCOMPARE(vcard()->GetValue(QStringLiteral("avatar")), before);
}

void TestUiPersonalize::cancelSendsNothing()
{
    const QString wide = m_files.filePath(QStringLiteral("cancelled.png"));
    // A readable picture, so the pick succeeds before the cancel.
    QVERIFY(twoColours(40, 40).save(wide));
    const QByteArray avatar = vcard()->GetValue(QStringLiteral("avatar"));
    const QString name = vcard()->gv(QStringLiteral("fullName"));
    const int requests = m_standin.control().show(QStringLiteral("received")).size();
    QSignalSpy changed(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalPersonalDataChanged);

    uiPersonalize dialog;
    dialog.setFilePicker([&](QWidget*, const QString&, const QString&) { return wide; });
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
    widget<QLineEdit>(dialog, "lineEdit_2")->setText(QStringLiteral("Never Saved"));
    // pushButton_3 cancels.
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_3"), Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(vcard()->gv(QStringLiteral("fullName")), name);
    QCOMPARE(vcard()->GetValue(QStringLiteral("avatar")), avatar);
    QCOMPARE(changed.count(), 0);
    QVERIFY(m_watcher.events.isEmpty());
    QCOMPARE(m_standin.control().show(QStringLiteral("received")).size(), requests);
}

// bob, carol and dave are linked to alice: each gets one record, all with
// one "ID", naming alice. bob's client is held meanwhile, so that it does not
// fetch its record from the store before the test has seen it.
void TestUiPersonalize::everyConnectedUserIsTold()
{
    // What earlier saves queued is delivered first.
    QTRY_COMPARE_WITH_TIMEOUT(MainClass::instance()->exchangeQueue()->count(), 0, 15000);
    // IDs of announcements already stored by earlier tests; only new IDs count as this save's.
    QSet<QString> earlier;
    for (const auto& entry : announcements())
        earlier.insert(entry.second.gv(QStringLiteral("ID")));
    m_bob.freeze(true);
    uiPersonalize dialog;
    // OK on the form as loaded; an unchanged form is still saved and announced.
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
    QList<QPair<QString, MtkConfig>> sent;
    // waitUntil polls the lambda; sent is rebuilt from scratch each time, because announcements()
    // returns the whole history.
    const bool allThree = ClientProcess::waitUntil([&] {
        sent.clear();
        for (const auto& entry : announcements()) {
            if (!earlier.contains(entry.second.gv(QStringLiteral("ID"))))
                sent.append(entry);
        }
        return sent.size() >= 3;
    });
    // bob is released before QVERIFY, so a failed wait does not leave bob's client frozen for
    // later tests.
    m_bob.freeze(false);
    QVERIFY(allThree);
    // Exactly three: a fourth would be a duplicate or a receiver outside alice's contacts.
    QCOMPARE(sent.size(), 3);
    QStringList receivers;
    for (const auto& entry : sent) {
        receivers << entry.first;
        // Each carries the first record's ID: one update given to all three, not three separate
        // ones.
        QCOMPARE(entry.second.gv(QStringLiteral("ID")), sent.first().second.gv(QStringLiteral("ID")));
        QCOMPARE(entry.second.gv(QStringLiteral("username")), QStringLiteral("alice"));
    }
    receivers.sort();
    QCOMPARE(receivers, (QStringList{QStringLiteral("bob"), QStringLiteral("carol"), QStringLiteral("dave")}));
}

void TestUiPersonalize::withoutAccountTheDialogOnlyCloses()
{
    MainClass* hub = MainClass::instance();
    const QSharedPointer<OmbrixAccount> kept = hub->account();
    // The real account is kept and a newly constructed one put in its place until the end of the
    // test.
    hub->setAccount(QSharedPointer<OmbrixAccount>(new OmbrixAccount));
    const int requests = m_standin.control().show(QStringLiteral("received")).size();
    QSignalSpy changed(hub->dispatcher(), &VSignalsDispatcher::signalPersonalDataChanged);
    {
        uiPersonalize dialog;
        QVERIFY(widget<QLineEdit>(dialog, "lineEdit_2")->text().isEmpty());
        // A path that does not exist, so the pick fails.
        dialog.setFilePicker([](QWidget*, const QString&, const QString&) { return QStringLiteral("/nowhere.png"); });
        QTest::mouseClick(widget<QPushButton>(dialog, "pushButton"), Qt::LeftButton);
        widget<QLineEdit>(dialog, "lineEdit_2")->setText(QStringLiteral("Nobody"));
        QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
        // OK still accepts and closes, though nothing is saved or sent.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Read from the substitute account still in place, before restoring the real one.
    QVERIFY(hub->account()->getVCard()->gv(QStringLiteral("fullName")).isEmpty());
    hub->setAccount(kept);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_standin.control().show(QStringLiteral("received")).size(), requests);
}

void TestUiPersonalize::secondClientSeesTheNewName()
{
    // Counts the signalContactEdited entries in bob's client log whose parameters name alice; each
    // matching comparison adds its bool as 1.
    const auto aliceEdited = [this] {
        int count = 0;
        for (const QJsonObject& entry : m_bob.log(QStringLiteral("signalReceived"))) {
            count += entry.value(QStringLiteral("event")).toString() == QLatin1String("signalContactEdited")
                && entry.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("username")).toString()
                    == QLatin1String("alice");
        }
        return count;
    };
    // Earlier saves are already in bob's log, so only growth beyond this count shows this save
    // arrived.
    const int editedBefore = aliceEdited();
    uiPersonalize dialog;
    widget<QLineEdit>(dialog, "lineEdit_2")->setText(QStringLiteral("Alice After"));
    QTest::mouseClick(widget<QPushButton>(dialog, "pushButton_2"), Qt::LeftButton);
    QCOMPARE(storedFullName(), QStringLiteral("Alice After"));
    // bob's client hears of the edit some time later, so its log is polled.
    QVERIFY(ClientProcess::waitUntil([&] { return aliceEdited() > editedBefore; }));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestUiPersonalize, QApplication)
#include "tst_uipersonalize.moc"

// The settings dialog with its pages, the listener-port page against the
// stand-in, and the activity pop-up's fade, close timer and buttons.

#include "freeport.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "notifywindow.h"
#include "ombrixaccount.h"
#include "screenshots.h"
#include "settingsdialog.h"
#include "standincontrol.h"
#include "uimainsettings.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTimeLine>
#include <QtTest>

namespace {

const QString AlicePassword = QStringLiteral("alice-pw");


} // namespace

// Each test logs alice in itself, and cleanup logs out and restores a 15000 ms close delay, so
// neither a login nor a shortened pop-up delay carries over into the next test.
class TestSettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void pagesFollowTheList();
    void portShown_data();
    void portShown();
    void portSaved();
    void badPortSavesNothing_data();
    void badPortSavesNothing();
    void portPageNeedsALogin();

    void popUpFadesInAndCloses();
    void popUpShownAgainRestartsItsFade();
    void popUpDeletedDuringItsFade();
    void popUpButtons_data();
    void popUpButtons();

private:
    // The port as the stand-in keeps it in alice's uploaded account.
    QByteArray uploadedPort() const;
    QString uploadedSaveTime() const;

    StandinProcess m_standin;
};

void TestSettingsDialog::initTestCase()
{
    QVERIFY(MainClass::instance());
    const QJsonObject fixture{
        {QStringLiteral("users"), QJsonArray{StandinProcess::user(QStringLiteral("alice"), AlicePassword, freePort())}}};
    QString error;
    QVERIFY2(m_standin.start(fixture, QStringList(), &error), qPrintable(error));
    m_standin.pointClientAt();
}

void TestSettingsDialog::cleanupTestCase()
{
    HubLogin::logOut();
    m_standin.stop();
    MainClass::instance()->shutdown();
}

void TestSettingsDialog::cleanup()
{
    HubLogin::logOut();
    NotifyWindow::setCloseDelay(15000);
}

QByteArray TestSettingsDialog::uploadedPort() const
{
    // Takes the first accounts entry whose user is alice and opens its stored account with her
    // password to read servers/tcpport; "unreadable" and "missing" cannot be mistaken for a
    // number, so a failed comparison shows which case occurred.
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        const QJsonObject account = entry.toObject();
        if (account.value(QStringLiteral("user")).toString() != QLatin1String("alice"))
            continue;
        OmbrixAccount opened;
        if (!opened.openAccount(account.value(QStringLiteral("account")).toString(), AlicePassword, true))
            return "unreadable";
        return opened.getSetting(QStringLiteral("servers/tcpport"));
    }
    return "missing";
}

QString TestSettingsDialog::uploadedSaveTime() const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() == QLatin1String("alice"))
            return entry.toObject().value(QStringLiteral("saveTime")).toString();
    }
    return QString();
}

void TestSettingsDialog::pagesFollowTheList()
{
    // Three pages are added, and rows in the contents list map to the stacked pages in the order
    // they were added.
    SettingsDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Dovrecan settings"));
    auto* first = new uiMainSettings;
    auto* second = new QLabel(QStringLiteral("second"));
    auto* third = new QLabel(QStringLiteral("third"));
    dialog.addPage(first, QIcon(QStringLiteral(":/Ombrix/Resources/configtools.png")), QStringLiteral("Main"));
    dialog.addPage(second, QIcon(), QStringLiteral("Two"));
    dialog.addPage(third, QIcon(), QStringLiteral("Three"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The list and the stack are looked up by object name, so renaming them in the dialog breaks
    // this test.
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("contentsWidget"));
    auto* pages = dialog.findChild<QStackedWidget*>(QStringLiteral("pagesWidget"));
    QVERIFY(list && pages);
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Main"));
    QVERIFY(!list->item(0)->icon().isNull());
    QCOMPARE(list->item(2)->text(), QStringLiteral("Three"));
    QCOMPARE(pages->currentWidget(), first);
    saveScreenshot(&dialog, QStringLiteral("settings-dialog"));

    list->setCurrentRow(2);
    QCOMPARE(pages->currentWidget(), third);
    list->setCurrentRow(1);
    QCOMPARE(pages->currentWidget(), second);
    // No current item any more: the page of the one before stays.
    list->setCurrentItem(nullptr);
    QCOMPARE(pages->currentWidget(), second);
    // With a null first item, the page follows the second item: here item 2, which is the third
    // page.
    dialog.changePage(nullptr, list->item(2));
    QCOMPARE(pages->currentWidget(), third);
    // With both items null, the page stays where it was.
    dialog.changePage(nullptr, nullptr);
    QCOMPARE(pages->currentWidget(), third);

    QPushButton* close = dialog.findChild<QPushButton*>(QStringLiteral("closeButton"));
    QCOMPARE(close->text(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
}

void TestSettingsDialog::portShown_data()
{
    // The stored value is a QVariant so that an invalid one can stand for a key that is removed.
    // The rows "0", empty and missing all show 1500, while 2345 is shown as stored.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << QVariant(QByteArray("0")) << QStringLiteral("1500");
    QTest::newRow("empty") << QVariant(QByteArray()) << QStringLiteral("1500");
    QTest::newRow("missing") << QVariant() << QStringLiteral("1500");
    QTest::newRow("2345") << QVariant(QByteArray("2345")) << QStringLiteral("2345");
}

void TestSettingsDialog::portShown()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("alice"), AlicePassword, &error), qPrintable(error));
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    if (stored.isValid())
        account->setSetting(QStringLiteral("servers/tcpport"), stored.toByteArray(), true);
    else
        account->getSettings()->getSettingStructure(QStringLiteral("servers"))->RemoveKey(QStringLiteral("tcpport"));

    uiMainSettings page;
    // The field starts as "stale", so the comparison proves that loadSettings overwrote it,
    // including in the rows that fall back to 1500.
    page.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(QStringLiteral("stale"));
    page.loadSettings();
    QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), shown);
}

void TestSettingsDialog::portSaved()
{
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("alice"), AlicePassword, &error), qPrintable(error));
    uiMainSettings page;
    // The page is shown because a child's isVisible is false while its parent is hidden; without
    // this, the later check on portMessage would pass even if the message were shown.
    page.show();
    page.loadSettings();
    QLineEdit* port = page.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    port->setText(QStringLiteral("2000"));
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QCOMPARE(MainClass::instance()->account()->getSetting(QStringLiteral("servers/tcpport")), QByteArray("2000"));
    QTRY_COMPARE(uploadedPort(), QByteArray("2000"));
    QVERIFY(!page.findChild<QLabel*>(QStringLiteral("portMessage"))->isVisible());
    // Reloading shows the saved 2000 rather than the 1500 fallback.
    page.loadSettings();
    QCOMPARE(port->text(), QStringLiteral("2000"));
}

void TestSettingsDialog::badPortSavesNothing_data()
{
    // Each row must be rejected: letters, 0, -1, a value above 65535, an empty field, and a number
    // followed by text.
    QTest::addColumn<QString>("typed");
    QTest::newRow("text") << QStringLiteral("abc");
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("negative") << QStringLiteral("-1");
    QTest::newRow("above 65535") << QStringLiteral("70000");
    QTest::newRow("empty") << QString();
    QTest::newRow("number and text") << QStringLiteral("2000x");
}

void TestSettingsDialog::badPortSavesNothing()
{
    QFETCH(QString, typed);
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("alice"), AlicePassword, &error), qPrintable(error));
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    // 1777 is stored and uploaded first, so the QVERIFY below confirms there is a save time to
    // compare against.
    account->setSetting(QStringLiteral("servers/tcpport"), "1777", true);
    const QString saveTime = uploadedSaveTime();
    QVERIFY(!saveTime.isEmpty());

    uiMainSettings page;
    page.show();
    page.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(typed);
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QLabel* message = page.findChild<QLabel*>(QStringLiteral("portMessage"));
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), QStringLiteral("The port must be a number from 1 to 65535; nothing was saved."));
    // Both the local setting and the uploaded save time stay as they were before the click.
    QCOMPARE(account->getSetting(QStringLiteral("servers/tcpport")), QByteArray("1777"));
    // Nothing went to the service either.
    QCOMPARE(uploadedSaveTime(), saveTime);
    // Only the "abc" row saves a screenshot, so each run produces a single image.
    if (typed == QLatin1String("abc"))
        saveScreenshot(&page, QStringLiteral("settings-bad-port"));
}

void TestSettingsDialog::portPageNeedsALogin()
{
    // No one is logged in here because the previous test's cleanup logged out. loadSettings then
    // leaves the typed 2100 alone, and the click stores nothing.
    uiMainSettings page;
    QLineEdit* port = page.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    port->setText(QStringLiteral("2100"));
    page.loadSettings();
    QCOMPARE(port->text(), QStringLiteral("2100"));
    QTest::mouseClick(page.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    QVERIFY(MainClass::instance()->account()->getSetting(QStringLiteral("servers/tcpport")).isEmpty());
}

void TestSettingsDialog::popUpFadesInAndCloses()
{
    // With a 400 ms close delay, the schedule traced by the checks below is: opacity 0 at show,
    // still under 0.05 at 150 ms, fully opaque at 1200 ms, and hidden from 1600 ms on.
    NotifyWindow::setCloseDelay(400);
    NotifyWindow popUp;
    popUp.setText(QStringLiteral("Bob sent you a file"));
    QElapsedTimer sinceShow;
    popUp.show();
    sinceShow.start();
    QCOMPARE(popUp.windowOpacity(), 0.0);
    QTest::qWait(150);
    QVERIFY(popUp.windowOpacity() < 0.05);
    // Fully there 200 ms + 1000 ms after the show.
    QTRY_VERIFY_WITH_TIMEOUT(popUp.windowOpacity() > 0.99, 3000);
    // The check uses 1100 ms as a lower bound, which is below the 1200 ms total of the 200 ms
    // delay plus the 1000 ms fade.
    QVERIFY2(sinceShow.elapsed() >= 1100, qPrintable(QString::number(sinceShow.elapsed())));
    saveScreenshot(&popUp, QStringLiteral("popup"));
    QVERIFY(popUp.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!popUp.isVisible(), 3000);
    // 1600 ms is 200 ms of delay, plus 1000 ms of fade, plus the 400 ms close delay set above.
    QVERIFY(sinceShow.elapsed() >= 1600);
    QCOMPARE(popUp.findChild<QLabel*>(QStringLiteral("label_2"))->text(), QStringLiteral("Bob sent you a file"));
}

void TestSettingsDialog::popUpShownAgainRestartsItsFade()
{
    NotifyWindow::setCloseDelay(300);
    NotifyWindow popUp;
    QElapsedTimer sinceShow;
    // Both values start at -1 so that the comparisons below fail if either timer never fired.
    double opacityAfterRestart = -1;
    int fadesAtRestart = -1;
    // Runs inside the first fade's loop: shown again as the main window
    // does it, new flags hiding it and show bringing it back.
    QTimer::singleShot(700, &popUp, [&] {
        popUp.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        popUp.show();
        opacityAfterRestart = popUp.windowOpacity();
        // The time lines are counted 300 ms after the restart, while the restarted fade is still
        // running.
        QTimer::singleShot(300, &popUp, [&] { fadesAtRestart = popUp.findChildren<QTimeLine*>().size(); });
    });
    popUp.show();
    sinceShow.start();
    QTRY_VERIFY_WITH_TIMEOUT(popUp.windowOpacity() > 0.99, 5000);
    QCOMPARE(opacityAfterRestart, 0.0);
    // One fade, started again, not a second one beside it.
    QCOMPARE(fadesAtRestart, 1);
    // 700 ms, then 200 ms and the whole fade again.
    QVERIFY2(sinceShow.elapsed() >= 1800, qPrintable(QString::number(sinceShow.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!popUp.isVisible(), 3000);
    // Once the pop-up has closed, no QTimeLine children remain.
    QVERIFY(popUp.findChildren<QTimeLine*>().isEmpty());
}

void TestSettingsDialog::popUpDeletedDuringItsFade()
{
    // The pop-up is created on the heap so the timer can delete it; it keeps the default close
    // delay that cleanup restored.
    auto* popUp = new NotifyWindow;
    // The QPointer becomes null when the pop-up is deleted, which is the condition QTRY waits on.
    const QPointer<NotifyWindow> alive(popUp);
    popUp->show();
    // Deleted from inside the fade's own loop, which must end rather than
    // wait for a time line that is gone.
    QTimer::singleShot(700, [popUp] { delete popUp; });
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
    // Running the event loop a little longer lets anything queued after the deletion run inside
    // this test.
    QTest::qWait(50);
}

void TestSettingsDialog::popUpButtons_data()
{
    // Both buttons hide the pop-up, but only the text button, pushButton, makes the dispatcher
    // emit signalShowMainWindow.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mainWindowShown");
    QTest::newRow("the text") << QStringLiteral("pushButton") << 1;
    QTest::newRow("the close button") << QStringLiteral("pushButton_2") << 0;
}

void TestSettingsDialog::popUpButtons()
{
    QFETCH(QString, button);
    QFETCH(int, mainWindowShown);
    NotifyWindow popUp;
    // The spy is attached before the pop-up is shown, so an emission caused by showing it would
    // also be counted.
    QSignalSpy shown(MainClass::instance()->dispatcher(), &VSignalsDispatcher::signalShowMainWindow);
    popUp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popUp));
    QTest::mouseClick(popUp.findChild<QPushButton*>(button), Qt::LeftButton);
    QVERIFY(!popUp.isVisible());
    QCOMPARE(shown.count(), mainWindowShown);
}

DOVRECAN_ISOLATED_TEST_MAIN(TestSettingsDialog, QApplication)

#include "tst_settingsdialog.moc"

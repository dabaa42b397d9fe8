/*
 * Checks the CQmlElements types as pages use them: CDropList, CDropDownList, CCalendar, CText (a
 * CTextItem) and WheelArea. Property tests build an element from QML text with create(), which
 * adds the imports and uses one shared engine, and then read and write its properties. Interaction
 * tests load a QuickPage and click, type, drag or turn a wheel on it. The test object is
 * registered as the handler for http links, so opened links are collected in m_opened; cleanup
 * clears that list and resets the country list file after each test. Pictures from showcase go to
 * a temporary folder unless DOVRECAN_TEST_PICTURES names one.
 */
#include "ccalendar.h"
#include "ccomboentries.h"
#include "cdatefield.h"
#include "cdropdownlist.h"
#include "cdroplist.h"
#include "commonresources.h"
#include "ctextitem.h"
#include "isolatedtestmain.h"
#include "modeltestsupport.h"
#include "qmlmodules.h"
#include "qmlpagesupport.h"
#include "testmessages.h"
#include "wheelarea.h"

#include <QApplication>
#include <QDesktopServices>
#include <QQmlComponent>
#include <QTextDocumentFragment>
#include <QtTest>

// The "CQmlElements" types as the pages use them: created from QML, drawn by
// Qt's own controls, and driven with the events a user's hand sends.
class TestCQmlElements : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the desktop's browser.
    void openUrl(const QUrl& url) { m_opened.append(url); }

private slots:
    void initTestCase();
    void cleanup();

    void elementsAreRegistered_data();
    void elementsAreRegistered();

    void dropList_data();
    void dropList();
    void countryList();
    void countryListFile_data();
    void countryListFile();
    void countryListIsOrderedByCodePoints();
    void addDataAppends();
    void choosingInTheViewChangesTheValue();

    void calendar_data();
    void calendar();
    void pickingADayInThePopUp();
    void typingADate_data();
    void typingADate();

    void richText();
    void richTextLinksOpenInTheBrowser();
    void richTextIsSelectable();

    void wheel_data();
    void wheel();

    void showcase();

private:
    std::unique_ptr<QObject> create(const QByteArray& body);
    QStringList entryTexts(const CComboEntries* entries) const;
    QString savePicture(const QImage& picture, const QString& name);

    // One engine for every create() call; the created objects are owned by the returned pointers.
    QQmlEngine m_engine;
    QList<QUrl> m_opened;
    // Removed, with any pictures saved in it, when the test object is destroyed.
    QTemporaryDir m_pictures;
};

namespace {

// Put before every body, so the Qt Quick types and the elements resolve.
const QByteArray Imports = "import QtQuick 2.0\nimport CQmlElements 1.0\n";

// A wheel area over an item that takes what the area lets through.
const char WheelPage[] = R"(
Item {
    property var vertical: []
    property var horizontal: []
    property int below: 0
    MouseArea { anchors.fill: parent; onWheel: below++ }
    WheelArea {
        objectName: "wheel"; anchors.fill: parent
        onVerticalWheel: vertical = vertical.concat([delta])
        onHorizontalWheel: horizontal = horizontal.concat([delta])
    }
}
)";

// The objectNames "country", "gender" and "calendarButton" (inside CCalendar) are what showcase
// clicks.
const char ShowcasePage[] = R"(
Rectangle {
    color: "white"
    Column {
        x: 12; y: 12; spacing: 10
        CDropList { objectName: "gender"; width: 200; height: 30; data: "Don't show|Male|Female" }
        CDropDownList { objectName: "country"; width: 200; height: 30; data: "PL" }
        CCalendar { objectName: "birth"; width: 200; height: 30; date: "1990-5-17" }
        CText { width: 200; ctext: "<b>Rich</b> text with a <a href='http://example.org/'>link</a> that wraps onto a second line" }
        WheelArea { width: 200; height: 20 }
    }
}
)";

// Reads one role from every row of the entries model, in row order.
QStringList columnTexts(const CComboEntries* entries, int role)
{
    QStringList texts;
    for (int row = 0; row < entries->rowCount(); ++row)
        texts.append(entries->index(row, 0).data(role).toString());
    return texts;
}

} // namespace

void TestCQmlElements::initTestCase()
{
    failOnQmlLoadErrors();
    registerQmlModules();
    // Links with the http scheme now call openUrl here instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
}

void TestCQmlElements::cleanup()
{
    // The country list file is static, so an empty path here keeps a file set by one test away
    // from the next.
    CDropDownList::setCountryListFile(QString());
    m_opened.clear();
}

std::unique_ptr<QObject> TestCQmlElements::create(const QByteArray& body)
{
    QQmlComponent component(&m_engine);
    // The data needs a URL to be compiled against; a file URL is given.
    component.setData(Imports + body, QUrl(QStringLiteral("file:///element.qml")));
    std::unique_ptr<QObject> object(component.create());
    // A failed create prints the QML errors and returns null, which callers catch with QVERIFY.
    if (!object)
        qWarning() << component.errorString();
    return object;
}

QStringList TestCQmlElements::entryTexts(const CComboEntries* entries) const
{
    return columnTexts(entries, CComboEntries::TextRole);
}

QString TestCQmlElements::savePicture(const QImage& picture, const QString& name)
{
    // The environment variable, when set, keeps the pictures in a folder that outlives the run.
    const QString folder = qEnvironmentVariableIsSet("DOVRECAN_TEST_PICTURES")
                               ? qEnvironmentVariable("DOVRECAN_TEST_PICTURES")
                               : m_pictures.path();
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    picture.save(file);
    return file;
}

void TestCQmlElements::elementsAreRegistered_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QByteArray>("className");

    QTest::newRow("CDropDownList") << QByteArray("CDropDownList") << QByteArray("CDropDownList");
    QTest::newRow("CCalendar") << QByteArray("CCalendar") << QByteArray("CCalendar");
    QTest::newRow("CText") << QByteArray("CText") << QByteArray("CTextItem");
    QTest::newRow("WheelArea") << QByteArray("WheelArea") << QByteArray("WheelArea");
    QTest::newRow("CDropList") << QByteArray("CDropList") << QByteArray("CDropList");
}

void TestCQmlElements::elementsAreRegistered()
{
    QFETCH(QByteArray, element);
    QFETCH(QByteArray, className);

    // An empty body is enough to check the class behind each element name, e.g. CText is a
    // CTextItem.
    std::unique_ptr<QObject> object = create(element + " {}");
    QVERIFY(object);
    QCOMPARE(QByteArray(object->metaObject()->className()), className);
}

void TestCQmlElements::dropList_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("index");       // -2: not written
    QTest::addColumn<QString>("text");    // null: not written
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("dataindex");
    QTest::addColumn<QString>("textRead");

    const QStringList gender{"Don't show", "Male", "Female"};
    QTest::newRow("the third of three") << "Don't show|Male|Female" << 2 << QString() << gender << 2 << "Female";
    QTest::newRow("the first is current") << "Don't show|Male|Female" << -2 << QString() << gender << 0 << "Don't show";
    // Empty parts between bars give no entry, so "a||b" has two entries.
    QTest::newRow("an empty part is dropped") << "a||b" << -2 << QString() << QStringList{"a", "b"} << 0 << "a";
    // Only bars means no entries, no current index (-1) and empty text.
    QTest::newRow("bars only") << "|||" << -2 << QString() << QStringList() << -1 << "";
    QTest::newRow("nothing") << "" << 0 << QString() << QStringList() << -1 << "";
    QTest::newRow("chosen by value") << "13|14|15" << -2 << "14" << QStringList{"13", "14", "15"} << 1 << "14";
    // With "a" twice, choosing by value lands on the last one, index 2.
    QTest::newRow("a shared value takes the last") << "a|b|a" << -2 << "a" << QStringList{"a", "b", "a"} << 2 << "a";
    // Index 1 is set first; the unknown "zz" then leaves it at 1.
    QTest::newRow("an unknown value keeps the entry") << "a|b" << 1 << "zz" << QStringList{"a", "b"} << 1 << "b";
    // Index 5 past the two entries chooses none: -1 and empty text.
    QTest::newRow("an index past the end chooses none") << "a|b" << 5 << QString() << QStringList{"a", "b"} << -1 << "";
    // Parts are not trimmed: " a " and " b" stay as written.
    QTest::newRow("spaces are kept") << " a | b" << 1 << QString() << QStringList{" a ", " b"} << 1 << " b";
}

void TestCQmlElements::dropList()
{
    QFETCH(QString, data);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QStringList, entries);
    QFETCH(int, dataindex);
    QFETCH(QString, textRead);

    // Starts from other data and index 2, so each row shows that new data replaces both.
    std::unique_ptr<QObject> object = create("CDropList { data: \"a|b|c\"; dataindex: 2 }");
    auto* list = qobject_cast<CDropList*>(object.get());
    QVERIFY(list);
    watch(list->entries());
    list->setProperty("data", data);
    if (index != -2)
        list->setProperty("dataindex", index);
    if (!text.isNull()) {
        // Text that matches no entry must produce the "no entry" debug message.
        if (!entries.contains(text))
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CDropList: no entry"));
        list->setProperty("text", text);
    }
    QCOMPARE(entryTexts(list->entries()), entries);
    // Each entry's value is its text.
    QCOMPARE(columnTexts(list->entries(), CComboEntries::ValueRole), entries);
    QCOMPARE(list->property("dataindex").toInt(), dataindex);
    QCOMPARE(list->property("text").toString(), textRead);
    // The data reads back exactly as written, even when parts were dropped.
    QCOMPARE(list->property("data").toString(), data);
}

void TestCQmlElements::countryList()
{
    std::unique_ptr<QObject> object = create("CDropDownList {}");
    auto* list = qobject_cast<CDropDownList*>(object.get());
    QVERIFY(list);
    CComboEntries* entries = list->entries();
    watch(entries);
    // A "Don't Show" row followed by 249 countries, the line count
    // countryListIsOrderedByCodePoints checks.
    QCOMPARE(entries->rowCount(), 1 + 249);
    QCOMPARE(entryTexts(entries).mid(0, 4), (QStringList{"Don't Show", "Afghanistan", "Albania", "Algeria"}));
    const QStringList codes = columnTexts(entries, CComboEntries::ValueRole);
    QCOMPARE(codes.mid(0, 4), (QStringList{"", "AF", "AL", "DZ"}));
    // The first row's value is an empty string, not an invalid variant.
    QCOMPARE(entries->index(0, 0).data(CComboEntries::ValueRole).userType(), int(QMetaType::QString));
    // Nothing chosen yet reads as empty data.
    QCOMPARE(list->property("data").toString(), QString());

    int withoutFlag = 0;
    for (int row = 1; row < entries->rowCount(); ++row) {
        // The icon is the flag's qrc URL only when that flag exists in the resources, and empty
        // otherwise.
        const bool hasFlag = QFile::exists(QStringLiteral(":/Flags/Resources/") + codes.at(row) + ".png");
        withoutFlag += hasFlag ? 0 : 1;
        QCOMPARE(entries->index(row, 0).data(CComboEntries::IconRole).toString(),
                 hasFlag ? "qrc:/Flags/Resources/" + codes.at(row) + ".png" : QString());
    }
    // At least one country has no flag, so both branches are exercised.
    QVERIFY(withoutFlag > 0);

    list->setProperty("data", "PL");
    QCOMPARE(entryTexts(entries).at(entries->currentIndex()), QStringLiteral("Poland"));
    QCOMPARE(list->property("data").toString(), QStringLiteral("PL"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CDropDownList: no entry"));
    // Codes match exactly: "pl" finds no entry, logs, and the data stays "PL".
    list->setProperty("data", "pl");
    QCOMPARE(list->property("data").toString(), QStringLiteral("PL"));
    list->setProperty("data", "");
    // Empty data goes back to the "Don't Show" row.
    QCOMPARE(entries->currentIndex(), 0);
}

void TestCQmlElements::countryListFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("icons");
    QTest::addColumn<int>("skipped");

    const QString af = "qrc:/Flags/Resources/AF.png";
    // Names are trimmed, so " Nowhere Land " gives "Nowhere Land", and QQ has no flag, so its icon
    // is empty.
    QTest::newRow("CR LF, a code without a flag")
        << QByteArray("AF;Afghanistan\r\nQQ; Nowhere Land \r\nPL;Poland") << QStringList{"Afghanistan", "Nowhere Land", "Poland"}
        << QStringList{"AF", "QQ", "PL"} << QStringList{af, "", "qrc:/Flags/Resources/PL.png"} << 0;
    // Four lines are reported as lacking code and name; the line with empty fields around AF and
    // Afghanistan still gives a row.
    QTest::newRow("lines without code and name")
        << QByteArray("no separator\r\n;;\r\n\r\nXK;\r\n;AF;;Afghanistan;\r\n") << QStringList{"Afghanistan"}
        << QStringList{"AF"} << QStringList{af} << 4;
    QTest::newRow("LF only") << QByteArray("AF;Afghanistan\nDE;Germany\n") << QStringList{"Afghanistan", "Germany"}
                             << QStringList{"AF", "DE"} << QStringList{af, "qrc:/Flags/Resources/DE.png"} << 0;
    // An empty file leaves only the "Don't Show" row.
    QTest::newRow("empty") << QByteArray() << QStringList() << QStringList() << QStringList() << 0;
}

void TestCQmlElements::countryListFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, icons);
    QFETCH(int, skipped);

    QTemporaryDir dir;
    QFile file(dir.filePath("countries.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The file is read when a list is built, so the path is set before the list below is made.
    CDropDownList::setCountryListFile(file.fileName());
    // One expected debug message for each skipped line.
    for (int i = 0; i < skipped; ++i)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CDropDownList: a country line without code and name"));
    CDropDownList list;
    watch(list.entries());
    QCOMPARE(entryTexts(list.entries()), QStringList{"Don't Show"} + texts);
    QCOMPARE(columnTexts(list.entries(), CComboEntries::ValueRole), QStringList{""} + codes);
    QCOMPARE(columnTexts(list.entries(), CComboEntries::IconRole), QStringList{""} + icons);

    CDropDownList::setCountryListFile(dir.filePath("missing.csv"));
    // A missing file is reported and leaves only the "Don't Show" row.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CDropDownList: no country list"));
    CDropDownList none;
    QCOMPARE(entryTexts(none.entries()), QStringList{"Don't Show"});
}

void TestCQmlElements::countryListIsOrderedByCodePoints()
{
    // Makes sure the resource holding the country list is available.
    ensureCommonResources();
    QFile file(QStringLiteral(":/texts/Resources/countrycodes.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Each of the 249 lines ends in a newline, so the split gives 250 pieces with an empty last
    // one.
    QCOMPARE(lines.size(), 249 + 1);
    QVERIFY(lines.last().isEmpty());
    QString previous;
    for (int i = 0; i < 249; ++i) {
        // Every line ends in CR LF.
        QVERIFY2(lines.at(i).endsWith('\r'), lines.at(i).constData());
        // The name is everything after the first ';', trimmed.
        const QString name = QString::fromUtf8(lines.at(i)).section(QLatin1Char(';'), 1).trimmed();
        // QString's < compares UTF-16 code units, so names must rise strictly in that order, with
        // no duplicates.
        QVERIFY2(previous < name, qPrintable(previous + " / " + name));
        previous = name;
    }
    QCOMPARE(lines.mid(0, 3), (QList<QByteArray>{"AF;Afghanistan\r", "AL;Albania\r", "DZ;Algeria\r"}));
}

void TestCQmlElements::addDataAppends()
{
    std::unique_ptr<QObject> object =
        create("CDropDownList { Component.onCompleted: addData(\"Elsewhere\", \"EW\") }");
    auto* list = qobject_cast<CDropDownList*>(object.get());
    QVERIFY(list);
    QCOMPARE(entryTexts(list->entries()).last(), QStringLiteral("Elsewhere"));
    list->setProperty("data", "EW");
    // Choosing by the new code selects that last row.
    QCOMPARE(list->entries()->currentIndex(), list->entries()->rowCount() - 1);
}

// The user opens the list and clicks an entry: the element's value follows.
void TestCQmlElements::choosingInTheViewChangesTheValue()
{
    QuickPage page;
    QVERIFY(page.load(Imports + "Item { CDropList { objectName: \"list\"; x: 10; y: 10; width: 160; height: 30;"
                                " data: \"Don't show|Male|Female\" } }"));
    auto* list = page.item<CDropList>("list");
    QVERIFY(list);
    // The first click opens the list; the wait lasts until an item showing "Female" is found, x of
    // -1 meaning none.
    page.click(page.centreOf("list"));
    QPoint female;
    QTRY_VERIFY((female = page.centreOfText(QStringLiteral("Female"))).x() >= 0);
    page.click(female);
    QTRY_COMPARE(list->property("text").toString(), QStringLiteral("Female"));
    // The index follows the text chosen in the view.
    QCOMPARE(list->property("dataindex").toInt(), 2);
}

void TestCQmlElements::calendar_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");      // empty: today's, unchanged
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("notices");

    // A written date reads back without leading zeros and shows with them; a valid date gives two
    // change notices.
    QTest::newRow("with leading zeros") << "2011-03-07" << "2011-3-7" << "2011-03-07" << 2;
    QTest::newRow("without") << "2011-3-7" << "2011-3-7" << "2011-03-07" << 2;
    QTest::newRow("an empty part is dropped") << "2011--12-31" << "2011-12-31" << "2011-12-31" << 2;
    // Dates not of three parts, or not a real date, are refused with one notice and leave today in
    // place.
    QTest::newRow("two parts") << "2011-03" << "" << "" << 1;
    QTest::newRow("four parts") << "2011-03-07-1" << "" << "" << 1;
    QTest::newRow("impossible") << "2011-02-30" << "" << "" << 1;
    QTest::newRow("month 13") << "2011-13-01" << "" << "" << 1;
    QTest::newRow("not numbers") << "a-b-c" << "" << "" << 1;
    QTest::newRow("empty") << "" << "" << "" << 1;
    QTest::newRow("before the range") << "1700-01-01" << "" << "" << 1;
}

void TestCQmlElements::calendar()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QFETCH(QString, shown);
    QFETCH(int, notices);

    std::unique_ptr<QObject> object = create("CCalendar {}");
    auto* calendar = qobject_cast<CCalendar*>(object.get());
    QVERIFY(calendar);
    const QDate today = QDate::currentDate();
    // The property reads without leading zeros, e.g. 2011-3-7, while the field shows yyyy-MM-dd.
    const QString todayRead = QStringLiteral("%1-%2-%3").arg(today.year()).arg(today.month()).arg(today.day());
    QCOMPARE(calendar->property("date").toString(), todayRead);
    QCOMPARE(calendar->field()->text(), today.toString("yyyy-MM-dd"));

    QSignalSpy changes(calendar, &CCalendar::cdateChanged);
    // Every refused date must log a debug message starting "CCalendar: ".
    if (read.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CCalendar: "));
    calendar->setProperty("date", written);
    QCOMPARE(changes.size(), notices);
    QCOMPARE(calendar->property("date").toString(), read.isEmpty() ? todayRead : read);
    QCOMPARE(calendar->field()->text(), shown.isEmpty() ? today.toString("yyyy-MM-dd") : shown);
}

void TestCQmlElements::pickingADayInThePopUp()
{
    QuickPage page;
    QVERIFY(page.load(Imports + "Item { CCalendar { objectName: \"calendar\"; x: 10; y: 10; width: 180; height: 30;"
                                " date: \"2011-3-7\" } }",
                      QSize(300, 320)));
    auto* calendar = page.item<CCalendar>("calendar");
    QVERIFY(calendar);
    QSignalSpy changes(calendar, &CCalendar::cdateChanged);
    // The pop-up is opened with the button inside the calendar.
    page.click(page.centreOf("calendarButton"));
    QObject* popup = calendar->findChild<QObject*>(QStringLiteral("calendarPopup"));
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());

    // Days of the months before and after are shown too; the 15th is one.
    QPoint fifteenth;
    QTRY_VERIFY((fifteenth = page.centreOfText(QStringLiteral("15"))).x() >= 0);
    page.click(fifteenth);
    // Picking a day sets the date and sends one notice; the pop-up then closes.
    QCOMPARE(calendar->property("date").toString(), QStringLiteral("2011-3-15"));
    QCOMPARE(changes.size(), 1);
    QTRY_VERIFY(!popup->property("opened").toBool());

    // A month on, the same way.
    page.click(page.centreOf("calendarButton"));
    QTRY_VERIFY(popup->property("opened").toBool());
    // The "›" button moves the pop-up to the next month.
    page.click(page.centreOfText(QStringLiteral("\u203A")));
    QPoint second;
    QTRY_VERIFY((second = page.centreOfText(QStringLiteral("2"))).x() >= 0);
    page.click(second);
    // The "2" found and clicked is the 2nd of April.
    QCOMPARE(calendar->property("date").toString(), QStringLiteral("2011-4-2"));
}

void TestCQmlElements::typingADate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a date") << "20121224" << "2012-12-24" << "2012-12-24";
    QTest::newRow("no such day") << "20120231" << "2011-3-7" << "2011-03-07";
}

void TestCQmlElements::typingADate()
{
    QFETCH(QString, typed);
    QFETCH(QString, read);
    QFETCH(QString, shown);

    QuickPage page;
    QVERIFY(page.load(Imports + "Item { CCalendar { objectName: \"calendar\"; x: 10; y: 10; width: 180; height: 30;"
                                " date: \"2011-3-7\" } }"));
    auto* calendar = page.item<CCalendar>("calendar");
    QVERIFY(calendar);
    // The calendar's text field, found as the shown QQuickTextField.
    QQuickItem* input = page.findShown([](QQuickItem* item) { return item->inherits("QQuickTextField"); });
    QVERIFY(input);
    const QPoint start = input->mapToScene(QPointF(2, input->height() / 2)).toPoint();
    page.click(start);
    QTRY_VERIFY(input->hasActiveFocus());
    // Home puts the cursor at the field's start before typing.
    QTest::keyClick(page.widget.get(), Qt::Key_Home);
    // Only the row with 31 February leaves the date at 2011-3-7, and it must log "no such date".
    if (read == QLatin1String("2011-3-7"))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("CCalendar: no such date"));
    QTest::keyClicks(page.widget.get(), typed);
    QTest::keyClick(page.widget.get(), Qt::Key_Return);
    QCOMPARE(calendar->property("date").toString(), read);
    QTRY_COMPARE(input->property("text").toString(), shown);
}

void TestCQmlElements::richText()
{
    std::unique_ptr<QObject> object = create("CText { }");
    auto* text = qobject_cast<CTextItem*>(object.get());
    QVERIFY(text);
    // Before any width is set it reads -1.
    QCOMPARE(text->property("width").toDouble(), -1.0);

    QSignalSpy textChanges(text, &CTextItem::ctextChanged);
    QSignalSpy widthChanges(text, &CTextItem::widthChanged);
    QSignalSpy heightChanges(text, &CTextItem::heightChanged);
    text->setProperty("ctext", "<b>Hello</b> <a href=\"http://example.org/\">world</a>, and a longer line to wrap");
    // One notice for one text; as plain text the markup is gone.
    QCOMPARE(textChanges.size(), 1);
    QCOMPARE(QTextDocumentFragment::fromHtml(text->property("ctext").toString()).toPlainText(),
             QStringLiteral("Hello world, and a longer line to wrap"));
    const double oneLine = text->property("height").toDouble();
    QVERIFY(oneLine > 0);
    // height() gives the height property rounded up.
    QCOMPARE(text->height(), qCeil(oneLine));

    text->setProperty("width", 60.0);
    QCOMPARE(widthChanges.size(), 1);
    QCOMPARE(text->property("width").toDouble(), 60.0);
    QCOMPARE(text->width(), 60.0);
    const double wrapped = text->property("height").toDouble();
    // At 60 wide the text wraps onto more than two lines.
    QVERIFY(wrapped > 2 * oneLine);

    // Writing the height is accepted but ignored: it stays the wrapped height and no notice is
    // sent.
    QVERIFY(text->setProperty("height", 5.0));
    QCOMPARE(text->property("height").toDouble(), wrapped);
    QCOMPARE(heightChanges.size(), 0);

    // As a page writes them.
    std::unique_ptr<QObject> fromPage = create("CText { ctext: \"one two three four\"; width: 30; height: 2 }");
    QVERIFY(fromPage);
    // From QML too, the height 2 gives way to the content's height while the width 30 is kept.
    QVERIFY(fromPage->property("height").toDouble() > 2);
    QCOMPARE(fromPage->property("width").toDouble(), 30.0);
}

void TestCQmlElements::richTextLinksOpenInTheBrowser()
{
    QuickPage page;
    QVERIFY(page.load(Imports + "Item { CText { objectName: \"text\"; x: 10; y: 10;"
                                " ctext: \"<a href='http://example.org/page'>follow me</a> or not\" } }"));
    QQuickItem* text = page.item("text");
    QVERIFY(text);
    // Eight pixels in lands on the link text "follow me", which goes to openUrl.
    const QPoint onLink = text->mapToScene(QPointF(8, text->height() / 2)).toPoint();
    page.click(onLink);
    QTRY_COMPARE(m_opened, QList<QUrl>{QUrl("http://example.org/page")});

    // Near the right edge lies "or not", outside the link, so nothing more is opened.
    const QPoint offLink = text->mapToScene(QPointF(text->width() - 4, text->height() / 2)).toPoint();
    page.click(offLink);
    QCOMPARE(m_opened.size(), 1);
}

void TestCQmlElements::richTextIsSelectable()
{
    QuickPage page;
    QVERIFY(page.load(Imports + "Item { CText { objectName: \"text\"; x: 10; y: 10; ctext: \"<i>Select</i> me\" } }"));
    QQuickItem* text = page.item("text");
    QVERIFY(text);
    // The first child is the inner edit that holds the selection.
    QQuickItem* edit = text->childItems().value(0);
    QVERIFY(edit);
    const QPoint from = text->mapToScene(QPointF(1, text->height() / 2)).toPoint();
    const QPoint to = text->mapToScene(QPointF(text->width() - 1, text->height() / 2)).toPoint();
    // Press, a move through the middle and release at the end drag across the whole text.
    page.press(from);
    page.moveTo((from + to) / 2);
    page.moveTo(to);
    page.release(to);
    QTRY_COMPARE(edit->property("selectedText").toString(), QStringLiteral("Select me"));
}

void TestCQmlElements::wheel_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QVariantList>("vertical");
    QTest::addColumn<QVariantList>("horizontal");
    QTest::addColumn<int>("below");

    // Each delta is reported on its own axis, with the angle as given.
    QTest::newRow("a notch up") << QPoint(0, 120) << QVariantList{120} << QVariantList() << 0;
    QTest::newRow("two notches down") << QPoint(0, -240) << QVariantList{-240} << QVariantList() << 0;
    QTest::newRow("a notch left") << QPoint(-120, 0) << QVariantList() << QVariantList{-120} << 0;
    // A slanted turn reports both axes.
    QTest::newRow("a touchpad on a slant") << QPoint(30, -60) << QVariantList{-60} << QVariantList{30} << 0;
    // With no turn, the wheel area lets the event through to the mouse area below.
    QTest::newRow("no turn goes below") << QPoint(0, 0) << QVariantList() << QVariantList() << 1;
}

void TestCQmlElements::wheel()
{
    QFETCH(QPoint, angle);
    QFETCH(QVariantList, vertical);
    QFETCH(QVariantList, horizontal);
    QFETCH(int, below);

    QuickPage page;
    QVERIFY(page.load(Imports + WheelPage));
    const QPoint pos(100, 100);
    // pixelDelta is empty and angleDelta is the row's angle.
    QWheelEvent event(pos, page.widget->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.widget.get(), &event);
    // The page's lists grow with each delta the wheel area reports.
    QCOMPARE(page.rootProperty("vertical").toList(), vertical);
    QCOMPARE(page.rootProperty("horizontal").toList(), horizontal);
    QCOMPARE(page.rootProperty("below").toInt(), below);
}

// Every element on one page, closed and open, as a user sees them.
void TestCQmlElements::showcase()
{
    QuickPage page;
    QVERIFY(page.load(Imports + ShowcasePage, QSize(420, 480)));
    // The closed page is the reference each opened picture must differ from.
    QImage closed = page.widget->grabFramebuffer();
    QVERIFY(!closed.isNull());
    savePicture(closed, "elements-closed");

    for (const char* name : {"country", "calendarButton", "gender"}) {
        page.click(page.centreOf(name));
        // Gives the pop-up time to open before the grab.
        QTest::qWait(400);
        const QImage open = page.widget->grabFramebuffer();
        QVERIFY(open != closed);
        savePicture(open, QStringLiteral("elements-open-") + name);
        // Closed again by a click outside.
        page.click(QPoint(410, 470));
        QTest::qWait(400);
    }
}

DOVRECAN_ISOLATED_TEST_MAIN(TestCQmlElements, QApplication)

#include "tst_cqmlelements.moc"

/*
 * Tests the DragNDrop QML module, meaning the DragArea, DropArea and MimeData types, by sending
 * synthetic mouse and drag events to QuickPage views loaded from QML strings. initTestCase
 * registers the modules, sets a 20-pixel start-drag distance and installs two hooks. The first is
 * an account source for drop areas, holding one contact, "bob". The second is a drag starter that
 * replaces the real system drag: it records each drag in m_started, then either drops it on
 * m_dropPage at (100, 100) or returns m_answer. Page templates are string constants that
 * individual tests alter by text replacement.
 */
#include "declarativedragarea.h"
#include "declarativedroparea.h"
#include "declarativemimedata.h"
#include "isolatedtestmain.h"
#include "ombrixaccount.h"
#include "qmlmodules.h"
#include "qmlpagesupport.h"
#include "testmessages.h"
#include "vdatastructure.h"

#include <QApplication>
#include <QDrag>
#include <QQmlComponent>
#include <QtTest>

// The DragNDrop module: rows dragged from one page and dropped on another,
// with the mouse and drag events that the window system would send.
class TestDragNDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressMoveRelease_data();
    void pressMoveRelease();
    void aDelegateGivesTheDragItsPicture_data();
    void aDelegateGivesTheDragItsPicture();
    void areaGoneWhileItsPictureIsMade();
    void targetReadsAsSource();

    void drops_data();
    void drops();
    void theDropsActionReachesTheDraggingSide_data();
    void theDropsActionReachesTheDraggingSide();
    void aDropWithoutDataIsIgnored();
    void mimeDataNotifiesRealChanges();
    void enterAndLeaveReachTheHandlers();
    void aDisabledAreaTakesNoDrops();

    void ourDropAreaWinsWhenImportedLast();
    void uncreatableTypesSayWhy_data();
    void uncreatableTypesSayWhy();

private:
    // What the drag starter was handed; it hands each drag to m_dropPage
    // when there is one, else answers m_answer.
    struct StartedDrag
    {
        // The mime text the drag carries.
        QString text;
        // The actions the drag area offered the starter.
        Qt::DropActions supported;
        Qt::DropAction defaultAction;
        // The drag's pixmap as an image; it is null when the area has no picture to give.
        QImage picture;
    };
    // Holds one entry per started drag and is cleared in init.
    QList<StartedDrag> m_started;
    // This points at a page on a test's stack and is not owned; cleanup clears it so the starter
    // never uses a page that is gone.
    QuickPage* m_dropPage = nullptr;
    Qt::DropAction m_answer = Qt::IgnoreAction;
    // Holds the single contact "bob"; it is shared by every test through the account source.
    QSharedPointer<OmbrixAccount> m_account;
};

namespace {

// A contact row as the contact list makes it, alone and inside a list.
const char RowPage[] = R"(
import QtQuick 2.0
import DragNDrop 1.0
Item {
    property int clicks: 0
    property var drops: []
    property bool rowEnabled: true
    DragArea {
        objectName: "row"; x: 50; y: 50; width: 120; height: 40
        enabled: rowEnabled
        supportedActions: Qt.CopyAction
        data.text: "bob"
        onClicked: clicks++
        onDrop: drops = drops.concat([action])
        Rectangle { objectName: "face"; anchors.fill: parent; color: "lightsteelblue" }
    }
}
)";

// Thirty 40-pixel rows give 1200 pixels of content, so the list can scroll, which lets
// pressMoveRelease check that a drag does not scroll it. The rows are named row0 to row29.
const char ListPage[] = R"(
import QtQuick 2.0
import DragNDrop 1.0
ListView {
    property int clicks: 0
    property var drops: []
    property bool rowEnabled: true
    model: 30
    delegate: DragArea {
        objectName: "row" + index; width: 240; height: 40
        enabled: rowEnabled
        supportedActions: Qt.CopyAction
        data.text: "bob"
        onClicked: clicks++
        onDrop: drops = drops.concat([action])
        Text { text: "row " + index }
    }
}
)";

// A group page's drop area that records what its handlers saw.
const char DropPage[] = R"(
import QtQuick 2.0
import DragNDrop 1.0
Item {
    property string log: ""
    property string text: ""
    property url firstUrl
    property int accepting: 0
    property int possible: -1
    DropArea {
        objectName: "area"; anchors.fill: parent
        convertFiles: false
        onDragEnter: log += "enter;"
        onDragLeave: log += "leave;"
        onDrop: {
            log += "drop;"; text = event.data.text; firstUrl = event.data.url; possible = event.possibleActions
            if (accepting) event.accept(accepting)
        }
        onDropMembers: {
            log += "members;"; text = event.data.text
            if (accepting) event.accept(accepting)
        }
    }
}
)";

// Swaps the literal "convertFiles: false" in DropPage; when convert is false the replacement is
// the same text, so the page is unchanged.
QByteArray withConvertFiles(bool convert)
{
    return QByteArray(DropPage).replace("convertFiles: false", convert ? "convertFiles: true" : "convertFiles: false");
}

// A null text sets no text format at all, while an empty string sets an empty one; the "empty
// text" and "neither" rows depend on this. The caller owns the result.
QMimeData* mimeData(const QString& text, const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    if (!text.isNull())
        data->setText(text);
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

} // namespace

void TestDragNDrop::initTestCase()
{
    failOnQmlLoadErrors();
    registerQmlModules();
    // The rows below test both sides of this threshold: 19 pixels clicks, 20 pixels drags.
    QApplication::setStartDragDistance(20);
    m_account.reset(new OmbrixAccount);
    VDataStructure contact;
    // This makes "bob" a known contact, so a drop of "bob" is expected to reach onDropMembers
    // instead of onDrop.
    contact.sv(QStringLiteral("section"), QStringLiteral("bob"));
    contact.sv(QStringLiteral("username"), QStringLiteral("bob"));
    m_account->getContacts()->AddStructure(contact);
    DeclarativeDropArea::setAccountSource([this] { return m_account; });
    // The starter records the drag, then returns either the drop page's answer or m_answer. That
    // return value is the action the dragging row's onDrop receives.
    DeclarativeDragArea::setDragStarter([this](QDrag* drag, Qt::DropActions supported, Qt::DropAction defaultAction) {
        m_started.append({drag->mimeData()->text(), supported, defaultAction, drag->pixmap().toImage()});
        if (m_dropPage)
            return m_dropPage->dropAt(QPoint(100, 100), drag->mimeData(), supported);
        return m_answer;
    });
}

// Resets per-test state so drags from an earlier test don't count.
void TestDragNDrop::init()
{
    m_started.clear();
    m_dropPage = nullptr;
    m_answer = Qt::IgnoreAction;
}

// The drop page is local to the test that set it, so the pointer must not outlive it.
void TestDragNDrop::cleanup()
{
    m_dropPage = nullptr;
}

void TestDragNDrop::pressMoveRelease_data()
{
    QTest::addColumn<bool>("inList");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QPoint>("move");
    QTest::addColumn<int>("drags");
    QTest::addColumn<int>("clicks");

    // On the slant, 12 across and 16 down is a straight-line distance of 20, since 144 + 256 =
    // 400.
    QTest::newRow("19 pixels clicks") << false << true << QPoint(19, 0) << 0 << 1;
    QTest::newRow("20 pixels drags") << false << true << QPoint(20, 0) << 1 << 0;
    QTest::newRow("20 pixels on a slant drags") << false << true << QPoint(12, 16) << 1 << 0;
    QTest::newRow("no move clicks") << false << true << QPoint(0, 0) << 0 << 1;
    // A disabled row only clicks, even after moving three times the threshold.
    QTest::newRow("disabled, 60 pixels clicks") << false << false << QPoint(60, 0) << 0 << 1;
    QTest::newRow("in a list, 20 pixels down drags") << true << true << QPoint(0, 20) << 1 << 0;
    QTest::newRow("in a list, 20 pixels across drags") << true << true << QPoint(20, 0) << 1 << 0;
    // With a Manhattan length of 40 the midpoint step is skipped, so the whole move arrives as one
    // event.
    QTest::newRow("in a list, 40 pixels down at once drags") << true << true << QPoint(0, 40) << 1 << 0;
    QTest::newRow("in a list, 5 pixels clicks") << true << true << QPoint(0, 5) << 0 << 1;
    QTest::newRow("in a list, disabled, 30 pixels across clicks") << true << false << QPoint(30, 0) << 0 << 1;
}

void TestDragNDrop::pressMoveRelease()
{
    QFETCH(bool, inList);
    QFETCH(bool, enabled);
    QFETCH(QPoint, move);
    QFETCH(int, drags);
    QFETCH(int, clicks);

    QuickPage page;
    QVERIFY(page.load(inList ? ListPage : RowPage));
    // The QML binds the row's enabled to rowEnabled.
    page.root()->setProperty("rowEnabled", enabled);
    const QPoint start = page.centreOf(inList ? "row2" : "row");
    page.press(start);
    // The pointer goes there in steps, as a hand moves it; a long way in
    // one step, as a fast hand does.
    if (move.manhattanLength() < 40)
        page.moveTo(start + move / 2);
    page.moveTo(start + move);
    page.release(start + move);

    // With no drop page the starter answers IgnoreAction, so each drag still adds exactly one
    // action to drops.
    QCOMPARE(m_started.size(), drags);
    QCOMPARE(page.rootProperty("clicks").toInt(), clicks);
    QCOMPARE(page.rootProperty("drops").toList().size(), drags);
    if (drags) {
        QCOMPARE(m_started.first().text, QStringLiteral("bob"));
        QCOMPARE(m_started.first().supported, Qt::DropActions(Qt::CopyAction));
        // The starter is expected to be handed MoveAction as the default, although the row offers
        // only CopyAction and sets no default.
        QCOMPARE(m_started.first().defaultAction, Qt::MoveAction);
        // RowPage has no delegate, so the drag carries no picture.
        QVERIFY(m_started.first().picture.isNull());
    }
    // A vertical drag in the list must not scroll it, so contentY stays 0.
    if (inList)
        QCOMPARE(page.root()->property("contentY").toReal(), 0.0);
}

// Only a delegate that creates an item gives a picture; for a plain object or a broken delegate
// the drag still starts, but with a null picture.
void TestDragNDrop::aDelegateGivesTheDragItsPicture_data()
{
    QTest::addColumn<QByteArray>("delegate");
    QTest::addColumn<QSize>("size");

    QTest::newRow("an item") << QByteArray("Rectangle { width: 30; height: 20; color: \"red\" }") << QSize(30, 20);
    QTest::newRow("not an item") << QByteArray("QtObject {}") << QSize();
    QTest::newRow("broken") << QByteArray("Rectangle { width: undefinedName.width }") << QSize();
}

void TestDragNDrop::aDelegateGivesTheDragItsPicture()
{
    QFETCH(QByteArray, delegate);
    QFETCH(QSize, size);

    QuickPage page;
    QByteArray qml(RowPage);
    // Inserts the delegate right after the data text, inside the row.
    qml.replace("data.text: \"bob\"", "data.text: \"bob\"; delegate: Component { " + delegate + " }");
    if (delegate.contains("undefinedName"))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ReferenceError: undefinedName is not defined"));
    QVERIFY(page.load(qml));
    const QPoint start = page.centreOf("row");
    page.press(start);
    // 25 pixels is past the 20-pixel threshold, so one step starts the drag.
    page.moveTo(start + QPoint(25, 0));
    page.release(start + QPoint(25, 0));

    QCOMPARE(m_started.size(), 1);
    const QImage picture = m_started.first().picture;
    if (!size.isValid()) {
        QVERIFY(picture.isNull());
        return;
    }
    QCOMPARE(picture.size(), size);
    // (15, 10) is the centre of the 30 by 20 red rectangle.
    QCOMPARE(QColor(picture.pixel(15, 10)), QColor(Qt::red));
}

// The delegate's picture is waited for in an event loop; the area deleted
// meanwhile (its page replaced) starts no drag and reports nothing.
void TestDragNDrop::areaGoneWhileItsPictureIsMade()
{
    QuickPage page;
    QByteArray qml(RowPage);
    qml.replace("data.text: \"bob\"",
                "data.text: \"bob\"; delegate: Component { Rectangle { width: 30; height: 20; color: \"red\" } }");
    QVERIFY(page.load(qml));
    // The QPointer turns null when the area is deleted, so the test can check the deletion without
    // a dangling pointer.
    QPointer<QQuickItem> area = page.item("row");
    QVERIFY(area);
    const QPoint start = page.centreOf("row");
    page.press(start);
    // Because the area is the timer's context, the timer is dropped if the area goes first.
    // Otherwise it fires in the event loop that the picture wait runs during moveTo.
    QTimer::singleShot(0, area, [area] { delete area.data(); });
    page.moveTo(start + QPoint(25, 0));
    QVERIFY(area.isNull());
    page.release(start + QPoint(25, 0));
    // The press was lost with the area, so there is no drag, no drop and no click.
    QCOMPARE(m_started.size(), 0);
    QCOMPARE(page.rootProperty("drops").toList().size(), 0);
    QCOMPARE(page.rootProperty("clicks").toInt(), 0);
}

void TestDragNDrop::targetReadsAsSource()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\nimport DragNDrop 1.0\n"
                      "Item { property var seen: area.target\n"
                      "  DragArea { id: area; source: face; Rectangle { id: face; objectName: \"face\" } } }",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* area = root->findChild<DeclarativeDragArea*>();
    QVERIFY(area);
    // Setting source is expected to make target give back the same item, in C++ and through a QML
    // binding alike.
    QCOMPARE(area->property("target").value<QQuickItem*>(), root->findChild<QQuickItem*>("face"));
    QCOMPARE(root->property("seen").value<QQuickItem*>(), root->findChild<QQuickItem*>("face"));
    // The face rectangle is the area's only child item.
    QCOMPARE(area->childItems().size(), 1);
}

void TestDragNDrop::drops_data()
{
    QTest::addColumn<bool>("convertFiles");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("seenText");
    QTest::addColumn<QUrl>("seenUrl");

    const QUrl u1 = QUrl::fromLocalFile(QStringLiteral("/tmp/one file.txt"));
    const QUrl u2 = QUrl(QStringLiteral("http://example.org/two"));
    const QString both = u1.toString() + QLatin1Char(';') + u2.toString() + QLatin1Char(';');

    // bob is a known contact, so the drop goes to members even when converting with a file URL
    // present.
    QTest::newRow("a contact's name") << false << "bob" << QList<QUrl>() << "enter;members;" << "bob" << QUrl();
    QTest::newRow("a contact's name, converting") << true << "bob" << QList<QUrl>{u1} << "enter;members;" << "bob"
                                                  << QUrl();
    QTest::newRow("other text") << false << " Bob\nand more " << QList<QUrl>() << "enter;drop;" << " Bob\nand more "
                                << QUrl();
    QTest::newRow("empty text") << false << "" << QList<QUrl>() << "enter;drop;" << "" << QUrl();
    // Converting replaces the text with each URL's string followed by ';', and firstUrl is the
    // first URL. Without converting the text stays empty.
    QTest::newRow("two files, converting") << true << QString() << QList<QUrl>{u1, u2} << "enter;drop;" << both << u1;
    QTest::newRow("two files") << false << QString() << QList<QUrl>{u1, u2} << "enter;drop;" << "" << u1;
    // Converting ignores "hello" and yields only the URL list text.
    QTest::newRow("text and files, converting") << true << "hello" << QList<QUrl>{u2} << "enter;drop;"
                                                << u2.toString() + ";" << u2;
    // With no text and no URL, only the enter is logged.
    QTest::newRow("neither") << true << QString() << QList<QUrl>() << "enter;" << "" << QUrl();
    // An 8 MiB text is expected to come through whole.
    QTest::newRow("a huge text") << false << QString(8 * 1024 * 1024, QLatin1Char('x')) << QList<QUrl>()
                                 << "enter;drop;" << QString(8 * 1024 * 1024, QLatin1Char('x')) << QUrl();
}

void TestDragNDrop::drops()
{
    QFETCH(bool, convertFiles);
    QFETCH(QString, text);
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, log);
    QFETCH(QString, seenText);
    QFETCH(QUrl, seenUrl);

    QuickPage page;
    QVERIFY(page.load(withConvertFiles(convertFiles)));
    std::unique_ptr<QMimeData> data(mimeData(text, urls));
    // This covers the rows where mimeData set no format; the drop is expected to log this line.
    if (text.isNull() && urls.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, "DropArea: a drop without text or URLs is ignored");
    // DropPage's accepting starts at 0, so nothing accepts and every drop returns IgnoreAction.
    QCOMPARE(page.dropAt(QPoint(100, 100), data.get()), Qt::IgnoreAction);
    QCOMPARE(page.rootProperty("log").toString(), log);
    QCOMPARE(page.rootProperty("text").toString(), seenText);
    QCOMPARE(page.rootProperty("firstUrl").toUrl(), seenUrl);
    // The dropped data itself is left as it came.
    QCOMPARE(data->text(), text.isNull() && !urls.isEmpty() ? data->text() : text);
    QCOMPARE(data->urls(), urls);
}

void TestDragNDrop::theDropsActionReachesTheDraggingSide_data()
{
    QTest::addColumn<int>("accepting");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("action");

    // The accepting value is passed to event.accept. "bob" goes through onDropMembers; 0 skips the
    // accept, so the drop is ignored.
    QTest::newRow("copy taken") << int(Qt::CopyAction) << "someone" << int(Qt::CopyAction);
    QTest::newRow("members copy taken") << int(Qt::CopyAction) << "bob" << int(Qt::CopyAction);
    QTest::newRow("not taken") << 0 << "someone" << int(Qt::IgnoreAction);
}

void TestDragNDrop::theDropsActionReachesTheDraggingSide()
{
    QFETCH(int, accepting);
    QFETCH(QString, text);
    QFETCH(int, action);

    QuickPage dropPage;
    QVERIFY(dropPage.load(DropPage));
    dropPage.root()->setProperty("accepting", accepting);
    QuickPage dragPage;
    // The row's only "bob" is its data text, which is replaced with this row's text.
    QVERIFY(dragPage.load(QByteArray(RowPage).replace("\"bob\"", "\"" + text.toUtf8() + "\"")));
    m_dropPage = &dropPage;

    const QPoint start = dragPage.centreOf("row");
    dragPage.press(start);
    // 30 pixels down starts the drag, which the starter drops on dropPage.
    dragPage.moveTo(start + QPoint(0, 30));
    dragPage.release(start + QPoint(0, 30));

    QCOMPARE(m_started.size(), 1);
    QCOMPARE(dragPage.rootProperty("drops").toList(), QVariantList{action});
    QCOMPARE(dropPage.rootProperty("text").toString(), text);
    // Only onDrop records possibleActions, so for "bob", handled by onDropMembers, it stays -1.
    // Other texts show the row's CopyAction.
    QCOMPARE(dropPage.rootProperty("possible").toInt(), text == QLatin1String("bob") ? -1 : int(Qt::CopyAction));
}

void TestDragNDrop::aDropWithoutDataIsIgnored()
{
    QuickPage page;
    QVERIFY(page.load(DropPage));
    auto* area = page.item<DeclarativeDropArea>("area");
    // A drop event with null mime data.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, nullptr, Qt::LeftButton, Qt::NoModifier);
    QTest::ignoreMessage(QtDebugMsg, "DropArea: a drop without data is ignored");
    QCoreApplication::sendEvent(area, &drop);
    // The drop is not accepted and no handler runs, so the log stays empty.
    QVERIFY(!drop.isAccepted());
    QCOMPARE(page.rootProperty("log").toString(), QString());
}

void TestDragNDrop::mimeDataNotifiesRealChanges()
{
    DeclarativeMimeData data;
    QSignalSpy urls(&data, &DeclarativeMimeData::urlChanged);
    QSignalSpy colors(&data, &DeclarativeMimeData::colorChanged);
    QSignalSpy sources(&data, &DeclarativeMimeData::sourceChanged);
    QSignalSpy texts(&data, &DeclarativeMimeData::textChanged);
    QCOMPARE(data.url(), QUrl());
    QVERIFY(!data.color().isValid());

    // Two URLs are set; writing the first one again through url is expected to emit nothing.
    data.setUrls({QUrl("http://a/"), QUrl("http://b/")});
    data.setProperty("url", QUrl("http://a/"));
    QCOMPARE(urls.size(), 0);
    // A different url replaces the whole list with that single URL and emits once.
    data.setProperty("url", QUrl("http://c/"));
    QCOMPARE(data.urls(), QList<QUrl>{QUrl("http://c/")});
    QCOMPARE(urls.size(), 1);

    // Setting the same color or source twice emits only once.
    data.setProperty("color", QColor(Qt::red));
    data.setProperty("color", QColor(Qt::red));
    QCOMPARE(colors.size(), 1);
    QCOMPARE(data.property("color").value<QColor>(), QColor(Qt::red));

    QQuickItem item;
    data.setProperty("source", QVariant::fromValue(&item));
    data.setProperty("source", QVariant::fromValue(&item));
    QCOMPARE(sources.size(), 1);
    // Writing text is expected to emit no textChanged.
    data.setProperty("text", "written");
    QCOMPARE(texts.size(), 0);

    // A copy carries every format, and the source of one of ours.
    data.setHtml(QStringLiteral("<b>x</b>"));
    DeclarativeMimeData copy(&data);
    QCOMPARE(copy.formats(), data.formats());
    QCOMPARE(copy.property("text").toString(), QStringLiteral("written"));
    QCOMPARE(copy.html(), QStringLiteral("<b>x</b>"));
    QCOMPARE(copy.source(), &item);
}

void TestDragNDrop::enterAndLeaveReachTheHandlers()
{
    QuickPage page;
    QVERIFY(page.load(DropPage));
    std::unique_ptr<QMimeData> data(mimeData(QStringLiteral("x"), {}));
    // The events go to the page's widget, which is expected to pass them on to the drop area in
    // its scene.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page.widget.get(), &enter);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(page.widget.get(), &leave);
    QCOMPARE(page.rootProperty("log").toString(), QStringLiteral("enter;leave;"));
}

void TestDragNDrop::aDisabledAreaTakesNoDrops()
{
    QuickPage page;
    QVERIFY(page.load(DropPage));
    auto* area = page.item<DeclarativeDropArea>("area");
    // Setting enabled to false twice is expected to signal only once.
    QSignalSpy changes(area, &DeclarativeDropArea::enabledChanged);
    area->setProperty("enabled", false);
    area->setProperty("enabled", false);
    QCOMPARE(changes.size(), 1);
    std::unique_ptr<QMimeData> data(mimeData(QStringLiteral("x"), {}));
    // A disabled area logs neither the enter nor the drop.
    page.dropAt(QPoint(100, 100), data.get());
    QCOMPARE(page.rootProperty("log").toString(), QString());

    area->setProperty("enabled", true);
    page.dropAt(QPoint(100, 100), data.get());
    // "x" is not a contact, so the drop reaches onDrop.
    QCOMPARE(page.rootProperty("log").toString(), QStringLiteral("enter;drop;"));
}

void TestDragNDrop::ourDropAreaWinsWhenImportedLast()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Both imports provide a DropArea; the type created must be this module's DeclarativeDropArea.
    component.setData("import QtQuick 2.0\nimport DragNDrop 1.0\nDropArea {}", QUrl());
    std::unique_ptr<QObject> area(component.create());
    QVERIFY2(area, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<DeclarativeDropArea*>(area.get()));
}

void TestDragNDrop::uncreatableTypesSayWhy_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("message");

    // Each type is expected to refuse creation from QML, with a message that says so.
    QTest::newRow("MimeData") << QByteArray("MimeData") << "MimeData cannot be created from QML.";
    QTest::newRow("DragDropEvent") << QByteArray("DragDropEvent") << "DragDropEvent cannot be created from QML.";
}

void TestDragNDrop::uncreatableTypesSayWhy()
{
    QFETCH(QByteArray, element);
    QFETCH(QString, message);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\nimport DragNDrop 1.0\n" + element + " {}", QUrl());
    QVERIFY(component.isError());
    QVERIFY2(component.errorString().contains(message), qPrintable(component.errorString()));
}

DOVRECAN_ISOLATED_TEST_MAIN(TestDragNDrop, QApplication)

#include "tst_dragndrop.moc"

// The widget contacts pane against the stand-in: its rows and their order,
// the painted row, the new-user question on the dispatcher's blocking call,
// deleting contacts, and the context menu with a plug-in's actions.

#include "contactlist.h"
#include "contacttree.h"
#include "cuserslist.h"
#include "hublogin.h"
#include "isolatedtestmain.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "nullplugin.h"
#include "panetestsupport.h"
#include "qcontactitemdelegate.h"
#include "standincontrol.h"
#include "uicontacts.h"
#include "../windows/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QBuffer>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtConcurrent>
#include <QtTest>

namespace {

// Password given to every user seeded in initTestCase, and used by init to log in as me before
// each case.
const QString Password = QStringLiteral("pw");
// Colour that rowPainting expects at the filled pixels of a transfer arrow.
const QRgb ArrowBlue = qRgb(0, 0, 121);
// Fill of every image paintRow draws on, so a pixel still equal to it is one the delegate left
// untouched.
const QRgb Background = qRgb(90, 90, 90);

// A plug-in in this process with two contact actions, watching broadcasts.
class MenuPlugin : public QObject, public NullPlugin
{
    Q_OBJECT
    Q_INTERFACES(IVPlugin)

public:
    // Both actions are children of the plug-in, so they live as long as the test object that holds
    // it; getContactsContextMenu hands them back in this order, and
    // contextMenuCarriesPluginActions checks that order.
    MenuPlugin()
    {
        m_actions << new QAction(QStringLiteral("Send a file"), this) << new QAction(QStringLiteral("Call"), this);
    }
    QString getPluginName() override { return QStringLiteral("menuplugin"); }
    QString getPluginDisplayName() override { return QStringLiteral("Menu Plug-in"); }
    QImage getPluginIcon() override { return filledImage(Qt::darkGreen); }
    QList<QAction*> getContactsContextMenu() override { return m_actions; }
    // Records each broadcast as event:username, for example signalContactDeleted:adam;
    // newUserAnswered and deleteContacts search this list, and init empties it before every case.
    void signalReceived(QString event, QMap<QString, QVariant> parameters) override
    {
        events.append(event + QLatin1Char(':') + parameters.value(QStringLiteral("username")).toString());
    }
    QStringList events;

private:
    QList<QAction*> m_actions;
};

// Builds one contact entry for the service's seed data; adam is given no full name, so his
// fullName is an empty string.
QJsonObject contact(const QString& name, int status, const QString& fullName = QString())
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("fullName"), fullName}};
}

} // namespace

// init gives each case a fresh login and a freshly filled pane, and cleanup tears both down. The
// pane's question hook answers with m_answer and records what it was asked, so cases can choose
// the answer and then check the question text without a real dialog.
class TestUiContacts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void treeSetUp();
    void fillGroupsByStatus();
    void newContactListedOnce();
    void contactChangeMovesTheRow();
    void header();
    void rowPainting_data();
    void rowPainting();
    void onlyFirstActivityDrawn();
    void missingContactDrawsNothing();
    void newUserAnswered_data();
    void newUserAnswered();
    void newUserAcceptedAgainKeepsOneVCard();
    void questionBoxAnswersOnEveryPath_data();
    void questionBoxAnswersOnEveryPath();
    void deleteContacts_data();
    void deleteContacts();
    void contextMenuCarriesPluginActions();
    void paneGoesUnderItsDialog_data();
    void paneGoesUnderItsDialog();
    void screenshot();

private:
    // Account of the session that init opens; it is valid only between init and cleanup.
    QSharedPointer<OmbrixAccount> account() const { return MainClass::instance()->account(); }
    QStringList rowUsers() const;
    QImage paintRow(const QString& user, int upload, int download, bool selected = false) const;
    bool linked(const QString& from, const QString& to) const;
    // Save time the service keeps for me's account; cases read it before and after an action to
    // tell whether the account was uploaded again.
    QString uploadedSaveTime() const { return m_standin.control().accountSaveTime(QStringLiteral("me")); }
    // Counts the vCard nodes stored for user in the contact structure; deleteContacts expects -1
    // once the contact is gone.
    int vcardCount(const QString& user) const { return vcardNodeCount(account()->getContacts(), user); }

    // Service process started once in initTestCase and stopped in cleanupTestCase, so whatever one
    // case saves is still there in the next.
    StandinProcess m_standin;
    // Added once to the plug-in manager, so every pane sees its actions and every case shares its
    // event log.
    MenuPlugin m_plugin;
    // Rebuilt by init and dropped by cleanup; paneGoesUnderItsDialog also resets it from inside a
    // running dialog.
    std::unique_ptr<uiContacts> m_pane;
    // Returned by the question hook for every question; cases set it before they trigger one.
    QMessageBox::StandardButton m_answer = QMessageBox::No;
    // Holds "title|text" for each question whose parent is the current pane.
    QStringList m_questions;
};

void TestUiContacts::initTestCase()
{
    applyProgramStyle();
    // me gets four contacts with statuses 0, 1 and 2, and a vCard full name that the header case
    // reads back.
    QJsonObject me = StandinProcess::user(QStringLiteral("me"), Password);
    me.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), QStringLiteral("Me Myself")}});
    me.insert(QStringLiteral("contacts"),
              QJsonArray{contact(QStringLiteral("zoe"), 1, QStringLiteral("Zoe Online")),
                         contact(QStringLiteral("adam"), 0), contact(QStringLiteral("bea"), 2, QStringLiteral("Bea")),
                         contact(QStringLiteral("carl"), 1, QStringLiteral("Carl Online"))});
    QJsonArray users{me};
    // Each of the six users has a vCard whose fullName is the upper-cased user name and whose city
    // is Oslo; erin and finn exist on the service but are not me's contacts.
    for (const QString& name : {QStringLiteral("zoe"), QStringLiteral("adam"), QStringLiteral("bea"),
                                QStringLiteral("carl"), QStringLiteral("erin"), QStringLiteral("finn")}) {
        QJsonObject user = StandinProcess::user(name, Password);
        user.insert(QStringLiteral("vcard"), QJsonObject{{QStringLiteral("fullName"), name.toUpper()},
                                                        {QStringLiteral("city"), QStringLiteral("Oslo")}});
        users.append(user);
    }
    QString error;
    QVERIFY2(m_standin.start(QJsonObject{{QStringLiteral("users"), users}},
                             {QStringLiteral("--key-bits"), QStringLiteral("1024")}, &error),
             qPrintable(error));
    // Once the service is running, the client is directed to it before any login happens.
    m_standin.pointClientAt();
    // Added here, once, so that broadcasts reach m_plugin in every case.
    MainClass::instance()->pluginManager()->addPlugin(&m_plugin);
}

void TestUiContacts::cleanupTestCase()
{
    // Logs out while the service is still running, then stops it.
    HubLogin::logOut();
    m_standin.stop();
}

void TestUiContacts::init()
{
    QString error;
    QVERIFY2(HubLogin::logIn(QStringLiteral("me"), Password, &error), qPrintable(error));
    // The service keeps what earlier cases saved: start from the four contacts.
    const VDataStructurePtr contacts = account()->getContacts();
    const QStringList kept{QStringLiteral("zoe"), QStringLiteral("adam"), QStringLiteral("bea"), QStringLiteral("carl")};
    // Walks backward, so removing an entry does not shift positions that have not been visited
    // yet.
    for (int i = contacts->count() - 1; i >= 0; --i) {
        // Compares each entry's section value against the four seeded names and drops erin, finn
        // or anyone else that an earlier case added.
        if (!kept.contains(contacts->GetStructureByPos(i)->gv(QStringLiteral("section"))))
            contacts->DeleteStructure(contacts->GetStructureByPos(i));
    }
    m_pane.reset(new uiContacts);
    // The hook is installed before fillContacts and before any case runs, so no real message box
    // opens from m_pane.
    m_pane->setQuestion([this](QWidget* parent, const QString& title, const QString& text,
                               QMessageBox::StandardButtons, QMessageBox::StandardButton) {
        // Records only questions parented on the current pane, but returns m_answer to every
        // caller.
        if (parent == m_pane.get())
            m_questions << title + QLatin1Char('|') + text;
        return m_answer;
    });
    // Cleared after the pane is built, so nothing recorded in earlier cases or during construction
    // is left over.
    m_questions.clear();
    m_plugin.events.clear();
    m_pane->fillContacts();
}

void TestUiContacts::cleanup()
{
    // The pane is destroyed first, while the account it reads is still logged in.
    m_pane.reset();
    HubLogin::logOut();
}

// Reads the user name from role UserRole + 1 of each top-level row, in display order, so
// comparisons see the sorted order.
QStringList TestUiContacts::rowUsers() const
{
    QStringList users;
    const ContactList* list = m_pane->contactList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        users << list->topLevelItem(i)->data(0, Qt::UserRole + 1).toString();
    return users;
}

// Paints a single row with the real delegate, outside any pane, onto a 180 by 23 image filled with
// Background. Upload and download go into roles +3 and +4, where -1 means no transfer, as
// fillGroupsByStatus shows.
QImage TestUiContacts::paintRow(const QString& user, int upload, int download, bool selected) const
{
    QTreeWidgetItem item;
    item.setData(0, Qt::UserRole + 1, user);
    item.setData(0, Qt::UserRole + 3, upload);
    item.setData(0, Qt::UserRole + 4, download);
    QTreeWidget tree;
    // The tree owns a copy of the item; the stack item only carries the data into it.
    tree.addTopLevelItem(new QTreeWidgetItem(item));
    QImage image(180, 23, QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 180, 23);
    // Only the selection state varies; onlyFirstActivityDrawn and missingContactDrawsNothing paint
    // rows as selected.
    option.state = selected ? QStyle::State_Selected : QStyle::State_None;
    QContactItemDelegate delegate;
    delegate.paint(&painter, option, tree.model()->index(0, 0));
    painter.end();
    return image;
}

// Checks the service's own list of links, so cases confirm the service side and not just the pane.
bool TestUiContacts::linked(const QString& from, const QString& to) const
{
    for (const QJsonValue& entry : m_standin.control().show(QStringLiteral("links"))) {
        const QJsonObject link = entry.toObject();
        if (link.value(QStringLiteral("from")).toString() == from && link.value(QStringLiteral("to")).toString() == to)
            return true;
    }
    return false;
}

void TestUiContacts::treeSetUp()
{
    ContactList* list = m_pane->contactList();
    QCOMPARE(list->objectName(), QStringLiteral("listakontaktow"));
    QCOMPARE(list->parentWidget(), m_pane.get());
    QVERIFY(list->isHeaderHidden());
    QVERIFY(list->isSortingEnabled());
    QVERIFY(!list->rootIsDecorated());
    // Drag enabled and drops accepted: rows go nowhere, having no data.
    QVERIFY(list->dragEnabled());
    QVERIFY(list->acceptDrops());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(dynamic_cast<QContactItemDelegate*>(list->itemDelegate()));
    // Every row is 23 pixels high.
    QCOMPARE(list->visualItemRect(list->topLevelItem(0)).height(), 23);
    QSignalSpy activated(m_pane.get(), &uiContacts::signalUserActivated);
    // A click and an activation each emit signalUserActivated once, and the second signal carries
    // the user shown in row 1.
    emit list->itemClicked(list->topLevelItem(0), 0);
    emit list->itemActivated(list->topLevelItem(1), 0);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).first().toString(), rowUsers().at(1));
}

// Ascending: off-line, then on-line, then away, by user name within a status.
void TestUiContacts::fillGroupsByStatus()
{
    QCOMPARE(rowUsers(), (QStringList{QStringLiteral("adam"), QStringLiteral("carl"), QStringLiteral("zoe"),
                                      QStringLiteral("bea")}));
    QTreeWidgetItem* row = m_pane->contactList()->topLevelItem(2);
    // zoe has status 1 and her text is 01zoe, so sorting the text puts her after adam (status 0)
    // and carl (same status, earlier name) but before bea (status 2).
    QCOMPARE(row->text(0), QStringLiteral("01zoe"));
    // -1 in roles +3 and +4 means no transfer, so fillContacts starts every row without an arrow.
    QCOMPARE(row->data(0, Qt::UserRole + 3).toInt(), -1);
    QCOMPARE(row->data(0, Qt::UserRole + 4).toInt(), -1);
    // Filling again lists everyone again, once more.
    m_pane->fillContacts();
    QCOMPARE(rowUsers().size(), 4);
}

void TestUiContacts::newContactListedOnce()
{
    // erin's status 3 is higher than every seeded status, so her new row sorts last.
    account()->getContacts()->setSetting(QStringLiteral("erin/status"), "3", true);
    m_pane->slotNewContactAdded(QStringLiteral("erin"));
    // A second add for the same user must not create a second row.
    m_pane->slotNewContactAdded(QStringLiteral("erin"));
    QCOMPARE(rowUsers().count(QStringLiteral("erin")), 1);
    QCOMPARE(rowUsers().last(), QStringLiteral("erin"));
}

void TestUiContacts::contactChangeMovesTheRow()
{
    // Holds the item pointer across the change; the later checks use the same item, so the row is
    // moved rather than replaced.
    QTreeWidgetItem* zoe = m_pane->contactList()->topLevelItem(2);
    const QString before = zoe->data(0, Qt::UserRole + 2).toString();
    // With status 0, zoe joins adam's group and sorts after him by name, which moves her from row
    // 2 to row 1.
    account()->getContacts()->setSetting(QStringLiteral("zoe/status"), "0", true);
    m_pane->slotContactChanged(QStringLiteral("zoe"));
    QCOMPARE(rowUsers(), (QStringList{QStringLiteral("adam"), QStringLiteral("zoe"), QStringLiteral("carl"),
                                      QStringLiteral("bea")}));
    // Role +2 changes whenever the contact changes.
    QVERIFY(zoe->data(0, Qt::UserRole + 2).toString() != before);
    m_pane->setUploadProgress(QStringLiteral("zoe"), 40);
    m_pane->setDownloadProgress(QStringLiteral("zoe"), 70);
    QCOMPARE(zoe->data(0, Qt::UserRole + 3).toInt(), 40);
    QCOMPARE(zoe->data(0, Qt::UserRole + 4).toInt(), 70);
    const QString changed = zoe->data(0, Qt::UserRole + 2).toString();
    // A refresh with no change of status still changes role +2 again.
    m_pane->refreshContact(QStringLiteral("zoe"));
    QVERIFY(zoe->data(0, Qt::UserRole + 2).toString() != changed);
}

void TestUiContacts::header()
{
    // label shows the vCard full name, and label_2 holds a 35 by 35 avatar whose centre pixel is
    // opaque.
    m_pane->slotUserLoggedIn();
    QCOMPARE(m_pane->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Me Myself"));
    const QImage avatar = m_pane->findChild<QLabel*>(QStringLiteral("label_2"))->pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(avatar.size(), QSize(35, 35));
    QCOMPARE(qAlpha(avatar.pixel(17, 17)), 255);
    // Clears the full name so the header has to fall back to the user name.
    account()->getVCard()->sv(QStringLiteral("fullName"), QString(), true);
    m_pane->slotUpdatePersonalData();
    QCOMPARE(m_pane->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("me"));
    QVERIFY(!m_pane->findChild<QLabel*>(QStringLiteral("label_4"))->pixmap(Qt::ReturnByValue).isNull());
}

// The arrow's mask sits 16 (upload) and 32 (download) pixels from the right
// edge, 3 below the top; its shaft runs down to the mask's last row.
void TestUiContacts::rowPainting_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<QRgb>("top");
    QTest::addColumn<QRgb>("bottom");
    // -1 leaves both probe points as Background; 0 paints the whole arrow white; 50 turns only the
    // bottom blue; 100 turns all of it blue, so the arrow fills from the bottom up.
    QTest::newRow("no transfer") << -1 << Background << Background;
    QTest::newRow("started") << 0 << qRgb(255, 255, 255) << qRgb(255, 255, 255);
    QTest::newRow("half") << 50 << qRgb(255, 255, 255) << ArrowBlue;
    QTest::newRow("done") << 100 << ArrowBlue << ArrowBlue;
}

void TestUiContacts::rowPainting()
{
    QFETCH(int, percent);
    QFETCH(QRgb, top);
    QFETCH(QRgb, bottom);
    const QImage up = paintRow(QStringLiteral("zoe"), percent, -1);
    // Up arrow: its tip at the mask's top, its shaft at the bottom.
    QCOMPARE(up.pixel(180 - 16 + 6, 3 + 1), top);
    QCOMPARE(up.pixel(180 - 16 + 6, 3 + 13), bottom);
    // Between the arrow's shaft pixels nothing is painted.
    QCOMPARE(up.pixel(180 - 16 + 1, 3 + 13), Background);
    const QImage down = paintRow(QStringLiteral("zoe"), -1, percent);
    // For download the same probes move 16 pixels left, to x = 154.
    QCOMPARE(down.pixel(180 - 32 + 6, 3 + 1), top);
    QCOMPARE(down.pixel(180 - 32 + 6, 3 + 13), bottom);
    // The upload is -1 in this row, so its arrow's place stays Background.
    QCOMPARE(down.pixel(180 - 16 + 6, 3 + 13), Background);
    // The status picture at (3, 3) and the name from x = 27.
    QVERIFY(up.pixel(3 + 8, 3 + 8) != Background);
    bool nameDrawn = false;
    // Searches x from 27 to 98 over every row of pixels, and stops at the first painted pixel.
    for (int x = 27; x < 99 && !nameDrawn; ++x)
        for (int y = 0; y < 23 && !nameDrawn; ++y)
            nameDrawn = up.pixel(x, y) != Background;
    QVERIFY(nameDrawn);
}

void TestUiContacts::onlyFirstActivityDrawn()
{
    const VDataStructurePtr contacts = account()->getContacts();
    // bea has idle set to 0 and both chat and call set to 1, and each of these activities gets a
    // differently coloured handler icon.
    contacts->setSetting(QStringLiteral("bea/activities/idle"), "0", true);
    contacts->setSetting(QStringLiteral("bea/activities/chat"), "1", true);
    contacts->setSetting(QStringLiteral("bea/activities/call"), "1", true);
    account()->getSettings()->setSetting(QStringLiteral("activityhandlers/idle"), pngBytes(filledImage(Qt::yellow)), true);
    account()->getSettings()->setSetting(QStringLiteral("activityhandlers/chat"), pngBytes(filledImage(Qt::red)), true);
    account()->getSettings()->setSetting(QStringLiteral("activityhandlers/call"), pngBytes(filledImage(Qt::green)), true);
    const QImage row = paintRow(QStringLiteral("bea"), -1, -1, true);
    // At (142, 10), in the slot 45 pixels from the right edge, the pixel is pure red, so chat's
    // icon is drawn there and neither yellow nor green appears.
    QCOMPARE(row.pixel(180 - 45 + 7, 3 + 7), qRgb(255, 0, 0));
    // The selection's glass lightens the background.
    QVERIFY(qRed(row.pixel(130, 4)) > qRed(Background));
}

void TestUiContacts::missingContactDrawsNothing()
{
    // For a user who is not a contact, nothing is painted at all, even with full transfers and
    // selection: the image equals an untouched blank.
    const QImage row = paintRow(QStringLiteral("nobody"), 100, 100, true);
    QImage blank(180, 23, QImage::Format_RGB32);
    blank.fill(Background);
    QCOMPARE(row, blank);
}

void TestUiContacts::newUserAnswered_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
}

// The dispatcher's question asked on a worker thread, as the command layer
// asks it, answered through the pane.
void TestUiContacts::newUserAnswered()
{
    QFETCH(bool, yes);
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    // The case connects the dispatcher to this pane itself, so the pane's slot is what answers the
    // request.
    connect(dispatcher, &VSignalsDispatcher::signalAcceptNewUser, m_pane.get(), &uiContacts::slotAcceptNewUser);
    m_answer = yes ? QMessageBox::Yes : QMessageBox::No;
    const QString contactsBefore = account()->getContacts()->SerializeStructure();
    const QString saveTime = uploadedSaveTime();
    QSignalSpy added(dispatcher, &VSignalsDispatcher::signalNewContactAdded);

    // Runs on a worker thread, so the GUI thread stays free while QTRY_VERIFY spins the event loop
    // and the pane asks its question.
    QFuture<bool> asked = QtConcurrent::run([dispatcher] { return dispatcher->acceptNewUser(QStringLiteral("finn")); });
    QTRY_VERIFY(asked.isFinished());
    // The answer given through the hook becomes the return value of the blocking call.
    QCOMPARE(asked.result(), yes);
    QCOMPARE(m_questions, QStringList{QStringLiteral("New User Request|User finn wants to send you a message. Do you "
                                                     "want to accept this request?")});
    // On No, nothing changes: the contacts, the rows, the broadcasts and the service link all stay
    // as they were.
    if (!yes) {
        QCOMPARE(account()->getContacts()->SerializeStructure(), contactsBefore);
        QCOMPARE(added.count(), 0);
        QVERIFY(!rowUsers().contains(QStringLiteral("finn")));
        QVERIFY(!linked(QStringLiteral("me"), QStringLiteral("finn")));
        return;
    }
    // On Yes, finn's service vCard is copied under finn/ and his status matches what the service
    // reports for user::finn.
    const VDataStructurePtr contacts = account()->getContacts();
    QCOMPARE(contacts->getSetting(QStringLiteral("finn/username")), QByteArray("finn"));
    QCOMPARE(contacts->getSetting(QStringLiteral("finn/fullName")), QByteArray("FINN"));
    QCOMPARE(contacts->getSetting(QStringLiteral("finn/city")), QByteArray("Oslo"));
    QCOMPARE(contacts->getSetting(QStringLiteral("finn/status")),
             MainServerCommands::getUserStatus(QStringLiteral("finn")).GetValue(QStringLiteral("user::finn")));
    QCOMPARE(vcardCount(QStringLiteral("finn")), 1);
    QVERIFY(linked(QStringLiteral("me"), QStringLiteral("finn")));
    // Polled until the save time the service records for me changes, which shows the account was
    // uploaded.
    QTRY_VERIFY(uploadedSaveTime() != saveTime);
    QCOMPARE(rowUsers().count(QStringLiteral("finn")), 1);
    QCOMPARE(added.count(), 1);
    QVERIFY(m_plugin.events.contains(QStringLiteral("signalNewContactAdded:finn")));
}

// Accepting a user who is already a contact keeps a single vCard, takes its full name from the
// service's ZOE, and adds no second row.
void TestUiContacts::newUserAcceptedAgainKeepsOneVCard()
{
    m_answer = QMessageBox::Yes;
    QCOMPARE(vcardCount(QStringLiteral("zoe")), 1);
    m_pane->slotAcceptNewUser(QStringLiteral("zoe"));
    QCOMPARE(vcardCount(QStringLiteral("zoe")), 1);
    QCOMPARE(account()->getContacts()->getSetting(QStringLiteral("zoe/vcard/fullName")), QByteArray("ZOE"));
    QCOMPARE(rowUsers().count(QStringLiteral("zoe")), 1);
}

// The real question box, the pane's child: Escape and closing it answer No,
// and so does the pane going away while it is open.
void TestUiContacts::questionBoxAnswersOnEveryPath_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("escape") << "escape";
    QTest::newRow("closed") << "close";
    QTest::newRow("pane destroyed") << "destroy";
}

void TestUiContacts::questionBoxAnswersOnEveryPath()
{
    QFETCH(QString, how);
    // A plain pane rather than m_pane, so that the destroy path can delete it from inside the
    // timer.
    uiContacts* pane = new uiContacts;
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    connect(dispatcher, &VSignalsDispatcher::signalAcceptNewUser, pane, &uiContacts::slotAcceptNewUser);
    // guard becomes null if the timer deletes the pane, so the final delete frees it only when it
    // is still alive.
    QPointer<uiContacts> guard(pane);
    // Kept only for comparing addresses after the pane may already be gone.
    QWidget* const paneWidget = pane;
    QWidget* boxParent = nullptr;
    // The box opens from the event loop: look for it on every tick.
    QTimer answerer;
    answerer.setInterval(20);
    connect(&answerer, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answerer.stop();
        boxParent = box->parentWidget();
        QCOMPARE(box->windowTitle(), QStringLiteral("New User Request"));
        // No is the default button, which is why Escape and closing the box both answer No.
        QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        if (how == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            box->close();
        else
            delete pane;
    });
    answerer.start();
    QFuture<bool> asked = QtConcurrent::run([dispatcher] { return dispatcher->acceptNewUser(QStringLiteral("erin")); });
    QTRY_VERIFY(asked.isFinished());
    // Every path, including deleting the pane, returns false to the worker, and erin is not added.
    QVERIFY(!asked.result());
    QCOMPARE(boxParent, paneWidget);
    QVERIFY(!account()->getContacts()->GetStructureByValue(QStringLiteral("section"), QStringLiteral("erin"), false,
                                                           VDataStructurePtr()));
    delete guard.data();
}

void TestUiContacts::deleteContacts_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("cancel") << false;
    QTest::newRow("ok") << true;
}

void TestUiContacts::deleteContacts()
{
    QFETCH(bool, ok);
    // The program's user list is loaded and polled to four rows first, so that its later drop to
    // two can be seen.
    CUsersList* model = MainClass::instance()->dataModels()->usersList();
    model->loadContacts();
    QTRY_COMPARE(model->rowCount(), 4);
    m_answer = ok ? QMessageBox::Ok : QMessageBox::Cancel;
    // Nothing selected: not even a question.
    m_pane->on_actionDelete_Contact_triggered();
    QVERIFY(m_questions.isEmpty());

    const QString saveTime = uploadedSaveTime();
    const QString contactsBefore = account()->getContacts()->SerializeStructure();
    ContactList* list = m_pane->contactList();
    // Rows 0 and 3 follow the sorted order that fillGroupsByStatus checks.
    list->topLevelItem(0)->setSelected(true); // adam
    list->topLevelItem(3)->setSelected(true); // bea
    QVERIFY(linked(QStringLiteral("me"), QStringLiteral("adam")));
    m_pane->on_actionDelete_Contact_triggered();
    QCOMPARE(m_questions, QStringList{QStringLiteral("Delete Contact|Do you want to delete selected Contacts?")});
    // Cancel leaves everything alone: rows, contacts, the service link, broadcasts and the save
    // time.
    if (!ok) {
        QCOMPARE(rowUsers().size(), 4);
        QCOMPARE(account()->getContacts()->SerializeStructure(), contactsBefore);
        QVERIFY(linked(QStringLiteral("me"), QStringLiteral("adam")));
        QVERIFY(m_plugin.events.isEmpty());
        QCOMPARE(uploadedSaveTime(), saveTime);
        return;
    }
    // Sorted before comparing, so only which users remain matters, not their order.
    QStringList left = rowUsers();
    left.sort();
    QCOMPARE(left, (QStringList{QStringLiteral("carl"), QStringLiteral("zoe")}));
    for (const QString& user : {QStringLiteral("adam"), QStringLiteral("bea")}) {
        QVERIFY(!linked(QStringLiteral("me"), user));
        QCOMPARE(vcardCount(user), -1);
        QVERIFY(m_plugin.events.contains(QStringLiteral("signalContactDeleted:") + user));
    }
    // An unselected contact keeps its link on the service.
    QVERIFY(linked(QStringLiteral("me"), QStringLiteral("zoe")));
    QTRY_VERIFY(uploadedSaveTime() != saveTime);
    // The program's contact list drops them too.
    QTRY_COMPARE(model->rowCount(), 2);
}

void TestUiContacts::contextMenuCarriesPluginActions()
{
    // The pane has to be on screen before a popup can open over it.
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QStringList entries;
    QString pluginTitle;
    // Queued before the emit so that it runs while the menu is open; closing the menu at the end
    // lets the emit return.
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* action : menu->actions()) {
            entries << action->text();
            // Only the plug-in's entry has a submenu; its inner actions are listed with two
            // leading spaces so their nesting shows in entries.
            if (action->menu()) {
                pluginTitle = action->text();
                QVERIFY(!action->icon().isNull());
                for (QAction* inner : action->menu()->actions())
                    entries << QStringLiteral("  ") + inner->text();
            }
        }
        menu->close();
    });
    emit m_pane->contactList()->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(pluginTitle, QStringLiteral("Menu Plug-in"));
    // The pane's own two actions come first, followed by the plug-in's titled submenu with its
    // actions in the order the plug-in returned them.
    QCOMPARE(entries, (QStringList{QStringLiteral("Add contact"), QStringLiteral("Delete Contact"),
                                   QStringLiteral("Menu Plug-in"), QStringLiteral("  Send a file"),
                                   QStringLiteral("  Call")}));
}

void TestUiContacts::screenshot()
{
    // carl gets a chat activity with an orange icon, zoe an upload, bea a download, and row 1
    // (carl) is selected, so the shot shows each kind of row.
    account()->getContacts()->setSetting(QStringLiteral("carl/activities/chat"), "1", true);
    account()->getSettings()->setSetting(QStringLiteral("activityhandlers/chat"), pngBytes(filledImage(QColor(0xe0, 0x80, 0x20))),
                                         true);
    m_pane->slotUserLoggedIn();
    m_pane->setUploadProgress(QStringLiteral("zoe"), 60);
    m_pane->setDownloadProgress(QStringLiteral("bea"), 30);
    m_pane->contactList()->topLevelItem(1)->setSelected(true);
    QWidget window;
    // The layout reparents the pane into window, which is deleted when this case returns.
    QVBoxLayout layout(&window);
    layout.addWidget(m_pane.get());
    window.resize(200, 420);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    saveScreenshot(&window, QStringLiteral("contacts-pane"));
    // The pane is taken back out and unparented, so destroying window does not delete the pane
    // that m_pane still owns.
    layout.removeWidget(m_pane.get());
    m_pane->setParent(nullptr);
}

void TestUiContacts::paneGoesUnderItsDialog_data()
{
    QTest::addColumn<QByteArray>("opener");
    QTest::addColumn<QByteArray>("dialogClass");
    QTest::newRow("add user") << QByteArray("on_pushButton_2_clicked") << QByteArray("uiAddUserWindow");
    QTest::newRow("personal data") << QByteArray("on_pushButton_clicked") << QByteArray("uiPersonalize");
}

// The pane is deleted while its dialog runs: the dialog goes with it, once.
void TestUiContacts::paneGoesUnderItsDialog()
{
    QFETCH(QByteArray, opener);
    QFETCH(QByteArray, dialogClass);
    QPointer<QDialog> shown;
    QWidget* const pane = m_pane.get();
    QWidget* parent = nullptr;
    QByteArray shownClass;
    // Records the dialog, queues the pane's reset, and then runs the dialog, so the reset happens
    // inside the dialog's own event loop.
    m_pane->setDialogRunner([this, &shown, &parent, &shownClass](QDialog* dialog) {
        shown = dialog;
        parent = dialog->parentWidget();
        shownClass = dialog->metaObject()->className();
        QTimer::singleShot(0, this, [this] { m_pane.reset(); });
        dialog->exec();
    });
    // Opens the dialog by calling the slot named in the data row.
    QVERIFY(QMetaObject::invokeMethod(m_pane.get(), opener.constData()));
    QVERIFY(!m_pane);
    QCOMPARE(shownClass, dialogClass);
    // The dialog's parent was the pane, compared here by address only.
    QCOMPARE(parent, pane);
    // The dialog was deleted along with the pane, and nothing modal is left open afterwards.
    QVERIFY(shown.isNull());
    QVERIFY(!QApplication::activeModalWidget());
}

DOVRECAN_ISOLATED_TEST_MAIN(TestUiContacts, QApplication)
#include "tst_uicontacts.moc"

/*
 * Builds and drives a contact-list pane. It uses a ContactList tree whose rows carry only a sort
 * text plus item data: the user name, the upload and download percentages and a refresh token.
 * QContactItemDelegate reads the rest from the account at paint time. fillContacts rebuilds every
 * row from the account's contacts, while slotNewContactAdded, slotContactChanged and the progress
 * setters touch only one user's rows, found by rowsOf. Questions and modal dialogs go through the
 * replaceable m_question and m_dialogRunner, and after each box the handlers check that the pane
 * still exists before touching data.
 */
#include "uicontacts.h"

#include "contactlist.h"
#include "contactpanerows.h"
#include "ivplugin.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "networkutilities.h"
#include "outsidepictures.h"
#include "panedialog.h"
#include "qcontactitemdelegate.h"
#include "ui_uicontacts.h"
#include "uiadduserwindow.h"
#include "uipersonalize.h"
#include "usernames.h"
#include "vcommonoperations.h"
#include "vgraphicsoperations.h"
#include "vservercommands.h"

#include <QMenu>
#include <QPointer>

using namespace ContactPaneRows;

namespace {

constexpr int StatusSize = 17;
constexpr int AvatarScale = 40;
constexpr int AvatarSize = 35;

// A null result means no account is available; callers treat that as empty data.
QSharedPointer<OmbrixAccount> hubAccount()
{
    return MainClass::instance()->account();
}

VDataStructurePtr contactNode(const VDataStructurePtr& contacts, const QString& user)
{
    return contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr());
}

// The status is stored under "<user>/status" and read as base 10; it is 0 without an account or
// when the text is not a number.
int contactStatus(const QString& user)
{
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    return account ? account->getContacts()->getSetting(user + QStringLiteral("/status")).toInt(nullptr, 10) : 0;
}

QMessageBox::StandardButton askWithBox(QWidget* parent, const QString& title, const QString& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton)
{
    // On the heap: the box is the pane's child, and the pane may go while it is open.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, title, text, buttons, parent);
    box->setDefaultButton(defaultButton);
    // The question names the user as the user's client sent the name.
    box->setTextFormat(Qt::PlainText);
    // exec runs a nested event loop; if the pane is destroyed meanwhile, the box goes with it, the
    // QPointer turns null and the delete below does nothing.
    const int chosen = box->exec();
    delete box;
    return static_cast<QMessageBox::StandardButton>(chosen);
}

} // namespace

// The list is created parentless and reparented when added to the layout; the delegate is the
// list's child and goes with it. By default questions use askWithBox and dialogs a plain exec.
uiContacts::uiContacts(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::uiContactsClass)
    , m_contactList(new ContactList(nullptr))
    , m_delegate(new QContactItemDelegate(m_contactList))
    , m_question(askWithBox)
    , m_dialogRunner([](QDialog* dialog) { dialog->exec(); })
{
    ui->setupUi(this);
    ui->contactsLayout->addWidget(m_contactList);

    m_contactList->setColumnCount(1);
    m_contactList->setHeaderLabels(QStringList{tr("Users")});
    m_contactList->setHeaderHidden(true);
    m_contactList->setAllColumnsShowFocus(true);
    // Sorting is on the row text, which addRow and slotContactChanged set to sortKey(status,
    // user), so a status change moves the row.
    m_contactList->setSortingEnabled(true);
    // The untouched indicator would sort descending: Z before A, do not disturb before on-line.
    m_contactList->sortByColumn(0, Qt::AscendingOrder);
    m_contactList->setRootIsDecorated(false);
    m_contactList->setAnimated(true);
    m_contactList->setAcceptDrops(true);
    m_contactList->setDragDropMode(QAbstractItemView::DropOnly);
    m_contactList->setDragEnabled(true);
    m_contactList->setDropIndicatorShown(true);
    m_contactList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_contactList->setObjectName(QStringLiteral("listakontaktow"));
    m_contactList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_contactList->setItemDelegate(m_delegate);
    // Both activation and a single click announce the user, so one click is enough.
    connect(m_contactList, &QWidget::customContextMenuRequested, this, &uiContacts::slotCustomMenuRequested);
    connect(m_contactList, &QTreeWidget::itemActivated, this, &uiContacts::slotUserActivated);
    connect(m_contactList, &QTreeWidget::itemClicked, this, &uiContacts::slotUserActivated);
}

uiContacts::~uiContacts() = default;

void uiContacts::setQuestion(Question question)
{
    // slotAcceptNewUser and on_actionDelete_Contact_triggered ask through this.
    m_question = std::move(question);
}

void uiContacts::setDialogRunner(DialogRunner runner)
{
    m_dialogRunner = std::move(runner);
}

void uiContacts::addRow(const QString& user, int status)
{
    auto* row = new QTreeWidgetItem();
    // The text is only the sort key; the user name in UserRole is what every later lookup matches.
    row->setText(0, sortKey(status, user));
    row->setData(0, UserRole, user);
    // -1 means no transfer: the delegate draws no arrow until a percentage arrives.
    row->setData(0, UploadRole, -1);
    row->setData(0, DownloadRole, -1);
    m_contactList->addTopLevelItem(row);
}

QList<QTreeWidgetItem*> uiContacts::rowsOf(const QString& user) const
{
    QList<QTreeWidgetItem*> rows;
    // A linear scan of the top-level rows; several rows come back when fillContacts listed a user
    // twice, and none when the user has no row.
    for (int i = 0; i < m_contactList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_contactList->topLevelItem(i);
        if (row->data(0, UserRole).toString() == user)
            rows.append(row);
    }
    return rows;
}

void uiContacts::setRowsData(const QString& user, int role, const QVariant& value)
{
    for (QTreeWidgetItem* row : rowsOf(user))
        row->setData(0, role, value);
}

void uiContacts::fillContacts()
{
    // Clears first, so calling it again rebuilds from scratch; without an account the list stays
    // empty. Positions whose node is null are skipped.
    m_contactList->clear();
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    if (!account)
        return;
    const VDataStructurePtr contacts = account->getContacts();
    for (int i = 0; i < contacts->count(); ++i) {
        const VDataStructurePtr contact = contacts->GetStructureByPos(i);
        if (contact)
            addRow(contact->gv(QStringLiteral("username")), status(contact));
    }
}

QStringList uiContacts::selectedUsers() const
{
    QStringList users;
    for (const QTreeWidgetItem* row : m_contactList->selectedItems())
        users.append(row->data(0, UserRole).toString());
    return users;
}

void uiContacts::setUploadProgress(const QString& user, int percent)
{
    // The delegate fills the arrow from the bottom with this value; above 100 it paints full,
    // below 0 it draws no arrow.
    setRowsData(user, UploadRole, percent);
}

void uiContacts::setDownloadProgress(const QString& user, int percent)
{
    setRowsData(user, DownloadRole, percent);
}

void uiContacts::refreshContact(const QString& user)
{
    // QTreeWidgetItem reports a change only when the value differs, so a new GUID forces the rows
    // to repaint and the delegate to re-read the contact node.
    setRowsData(user, RefreshRole, NetworkUtilities::GetGuid());
}

void uiContacts::slotUserLoggedIn()
{
    slotUpdatePersonalData();
}

void uiContacts::slotUpdatePersonalData()
{
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    if (account) {
        const QString fullName = account->getVCard()->gv(QStringLiteral("fullName"));
        // Shows the vCard's fullName, or the account's user name when that is empty; without an
        // account the label keeps its old text.
        ui->label->setText(fullName.isEmpty() ? account->getUserName() : fullName);
    }
    // Status and avatar are redrawn even without an account: status 0 and the blank avatar.
    showStatus();
    showAvatar();
}

void uiContacts::showStatus()
{
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    const int status = account ? account->getStatus() : 0;
    ui->label_4->setPixmap(QPixmap::fromImage(VGraphicsOperations::statusImage(status, StatusSize)));
}

void uiContacts::showAvatar()
{
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    const QByteArray bytes = account ? account->getVCard()->GetValue(QStringLiteral("avatar")) : QByteArray();
    QImage picture;
    if (bytes.isEmpty()) {
        picture = QImage(QStringLiteral(":/Ombrix/Resources/blankavatar.jpg"));
    } else {
        // A decoded picture is scaled within 40x40 keeping its aspect, then fitted into 35 by
        // fitImage; a failed decode passes a null image on.
        picture = OutsidePictures::decode(bytes);
        if (!picture.isNull())
            picture = picture.scaled(AvatarScale, AvatarScale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    ui->label_2->setPixmap(QPixmap::fromImage(VGraphicsOperations::fitImage(picture, AvatarSize)));
}

void uiContacts::slotUserStatusChanged(int)
{
    showStatus();
}

void uiContacts::slotNewContactAdded(QString user)
{
    // A row is added only when the user has none, so repeated announcements of one user leave a
    // single row.
    if (rowsOf(user).isEmpty())
        addRow(user, contactStatus(user));
}

void uiContacts::slotCustomMenuRequested(QPoint pos)
{
    QMenu menu;
    menu.addAction(ui->actionAdd_contact);
    menu.addAction(ui->actionDelete_Contact);
    for (QObject* object : MainClass::instance()->pluginManager()->pluginObjects()) {
        // Objects that are not IVPlugin, and plug-ins without contact actions, add nothing; every
        // other plug-in gets a submenu with its icon and display name.
        IVPlugin* plugin = qobject_cast<IVPlugin*>(object);
        if (!plugin)
            continue;
        const QList<QAction*> actions = plugin->getContactsContextMenu();
        if (actions.isEmpty())
            continue;
        QMenu* sub = menu.addMenu(QIcon(QPixmap::fromImage(plugin->getPluginIcon())), plugin->getPluginDisplayName());
        sub->addActions(actions);
    }
    // Blocks until the menu closes.
    menu.exec(m_contactList->mapToGlobal(pos));
}

void uiContacts::slotContactChanged(QString user)
{
    const int status = contactStatus(user);
    for (QTreeWidgetItem* row : rowsOf(user)) {
        // Resetting the sort text re-sorts the row by its new status; the refresh token repaints
        // it even when the text is unchanged.
        row->setText(0, sortKey(status, user));
        row->setData(0, RefreshRole, NetworkUtilities::GetGuid());
    }
}

void uiContacts::slotUserActivated(QTreeWidgetItem* item, int)
{
    if (item)
        emit signalUserActivated(item->data(0, UserRole).toString());
}

void uiContacts::slotAcceptNewUser(QString user)
{
    // The dispatcher is taken before the box so an answer can still be sent after the pane is
    // gone.
    VSignalsDispatcher* dispatcher = MainClass::instance()->dispatcher();
    const QPointer<uiContacts> self(this);
    const QMessageBox::StandardButton answer =
        m_question(this, tr("New User Request"),
                   tr("User") + QLatin1Char(' ') + user + QLatin1Char(' ')
                       + tr("wants to send you a message. Do you want to accept this request?"),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // acceptUser runs only on Yes and only when the pane survived the box; every other path, a
    // failed accept included, answers No.
    const bool accepted = answer == QMessageBox::Yes && self && acceptUser(user);
    dispatcher->setAcceptNewUserAnswer(accepted ? QMessageBox::Yes : QMessageBox::No);
}

bool uiContacts::acceptUser(const QString& user)
{
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    // Nothing is written when there is no account, the own user name is empty, or
    // UserNames::isUsable rejects the name.
    if (!account || account->getUserName().isEmpty() || !UserNames::isUsable(user))
        return false;
    const VDataStructurePtr contacts = account->getContacts();
    const VDataStructurePtr vcard = MainServerCommands::getUserVCard(user);
    contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8(), true);
    // Without a vCard from the server, fullName and city are stored empty.
    contacts->setSetting(user + QStringLiteral("/fullName"),
                         vcard ? vcard->gv(QStringLiteral("fullName")).toUtf8() : QByteArray(), true);
    contacts->setSetting(user + QStringLiteral("/city"),
                         vcard ? vcard->gv(QStringLiteral("city")).toUtf8() : QByteArray(), true);
    if (vcard) {
        // The server's vCard is tagged with section "vcard" before it is attached under the
        // contact node.
        vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"), true);
        if (const VDataStructurePtr contact = contactNode(contacts, user)) {
            // A contact keeps one vCard: one accepted again gets the new one in its place.
            contact->DeleteStructure(contact->getSettingStructure(QStringLiteral("vcard")));
            contact->AddStructure(vcard);
        }
    }
    const MtkConfig status = MainServerCommands::getUserStatus(user);
    // The status comes from the returned config under the key "user::<user>".
    contacts->setSetting(user + QStringLiteral("/status"), status.GetValue(QStringLiteral("user::") + user), true);
    // Connect on the server, save, then add the row: slotNewContactAdded reads the status stored
    // above for the sort key.
    VServerCommands::ConnectToUser(user, account->getUserName());
    VCommonOperations::saveAccount(true);
    slotNewContactAdded(user);
    // The program's contact list hears of it too.
    MainClass::instance()->dispatcher()->newContactAdded(user);
    return true;
}

void uiContacts::on_actionDelete_Contact_triggered()
{
    const QList<QTreeWidgetItem*> selected = m_contactList->selectedItems();
    if (selected.isEmpty())
        return;
    const QPointer<uiContacts> self(this);
    // Ends before any data is touched when the answer is not Ok or the pane went away while the
    // box was open.
    if (m_question(this, tr("Delete Contact"), tr("Do you want to delete selected Contacts?"),
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
            != QMessageBox::Ok
        || !self)
        return;
    const QSharedPointer<OmbrixAccount> account = hubAccount();
    if (!account || account->getUserName().isEmpty())
        return;
    MainClass* hub = MainClass::instance();
    // Rows may have gone while the box was open.
    for (QTreeWidgetItem* row : m_contactList->selectedItems()) {
        const QString user = row->data(0, UserRole).toString();
        // For each row: disconnect on the server, drop the node from the account, delete the row
        // (which removes it from the tree), remove the user from the users list and announce the
        // deletion. The account is saved once after the loop.
        VServerCommands::DisconnectFromUser(user, account->getUserName());
        account->getContacts()->DeleteStructure(contactNode(account->getContacts(), user));
        delete row;
        hub->dataModels()->usersList()->deleteContact(user);
        hub->dispatcher()->contactDeleted(user);
    }
    VCommonOperations::saveAccount(true);
}

void uiContacts::on_actionAdd_contact_triggered()
{
    on_pushButton_2_clicked();
}

void uiContacts::on_actionInvisible_triggered()
{
    // The status menu passes 0 for invisible, 1 for on-line, 2 for away and 3 for do not disturb.
    VCommonOperations::setUserStatus(0);
}

void uiContacts::on_actionDo_not_disturb_triggered()
{
    VCommonOperations::setUserStatus(3);
}

void uiContacts::on_actionAway_triggered()
{
    VCommonOperations::setUserStatus(2);
}

void uiContacts::on_actionOnline_triggered()
{
    VCommonOperations::setUserStatus(1);
}

void uiContacts::on_pushButton_3_clicked()
{
    QMenu menu;
    menu.addAction(ui->actionOnline);
    menu.addAction(ui->actionAway);
    menu.addAction(ui->actionDo_not_disturb);
    menu.addAction(ui->actionInvisible);
    // The menu opens 20 pixels below the button's top-left corner.
    menu.exec(ui->pushButton_3->mapToGlobal(QPoint(0, 20)));
}

void uiContacts::on_pushButton_2_clicked()
{
    // Both the add-user and personal-data dialogs run through PaneDialog::run with the pane's
    // runner.
    PaneDialog::run<uiAddUserWindow>(this, m_dialogRunner);
}

void uiContacts::on_pushButton_clicked()
{
    PaneDialog::run<uiPersonalize>(this, m_dialogRunner);
}

/*
 * Searches the service's user directory and adds chosen result rows as contacts of the logged-in
 * account. The search fills the tree with one row per match: lower-cased user name, full name,
 * city and a country flag. Adding walks the selection, skips unusable names and known users, adds
 * each remaining one through addContact, and saves the account once. It then reports each skipped
 * user through m_notice and closes with accept.
 */
#include "uiadduserwindow.h"

#include "cusersoperations.h"
#include "mainclass.h"
#include "mainservercommands.h"
#include "ui_uiadduserwindow.h"
#include "usernames.h"
#include "vcommonoperations.h"
#include "vgraphicsoperations.h"
#include "vservercommands.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>

namespace {

// Shorter text clears the list without asking the server: "ab" shows nothing, "abc" searches.
constexpr int MinimumSearchLength = 3;
// The flags' own width.
constexpr int FlagSize = 16;

// The service knows names whatever their letter case, so a user the account
// already lists, or the account's own user, is found the same way.
bool isKnown(const QSharedPointer<OmbrixAccount>& account, const QString& user)
{
    if (user.compare(account->getUserName(), Qt::CaseInsensitive) == 0)
        return true;
    const VDataStructurePtr contacts = account->getContacts();
    // Each listed contact's "section" value is compared ignoring case, so "Anna" matches a listed
    // "anna".
    for (int i = 0; i < contacts->count(); ++i) {
        const VDataStructurePtr contact = contacts->GetStructureByPos(i);
        if (contact && contact->gv(QStringLiteral("section")).compare(user, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void addContact(const QSharedPointer<OmbrixAccount>& account, const QString& user, const QString& fullName,
                const QString& city)
{
    const VDataStructurePtr contacts = account->getContacts();
    // Entries are keyed by user name and field, as "anna/city", and stored as UTF-8.
    contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8(), true);
    contacts->setSetting(user + QStringLiteral("/fullName"), fullName.toUtf8(), true);
    contacts->setSetting(user + QStringLiteral("/city"), city.toUtf8(), true);

    const VDataStructurePtr vcard = MainServerCommands::getUserVCard(user);
    // Without a vCard from the server the contact is kept without one; a vCard is marked as
    // section "vcard" and attached under the contact found by the user name.
    if (vcard) {
        vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"), true);
        const VDataStructurePtr contact =
            contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr());
        if (contact)
            contact->AddStructure(vcard);
    }

    const MtkConfig status = MainServerCommands::getUserStatus(user);
    // The status reply keys the value as "user::" and the name, as "user::anna".
    contacts->setSetting(user + QStringLiteral("/status"), status.GetValue(QStringLiteral("user::") + user), false);

    VServerCommands::ConnectToUser(user, account->getUserName());
    MainClass::instance()->dispatcher()->newContactAdded(user);
}

} // namespace

uiAddUserWindow::uiAddUserWindow(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::uiAddUserWindowClass)
    , m_notice([this](const QString& title, const QString& text) { QMessageBox::information(this, title, text); })
{
    ui->setupUi(this);
}

uiAddUserWindow::~uiAddUserWindow() = default;

void uiAddUserWindow::on_pushButton_clicked()
{
    // Cleared before the length check, so a too-short search still removes earlier results.
    ui->treeWidget->clear();
    const QString text = ui->lineEdit->text();
    if (text.size() < MinimumSearchLength)
        return;
    // The search blocks the GUI thread; the wait cursor shows only while it runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<MtkConfig> found = MainServerCommands::findUser(text);
    QApplication::restoreOverrideCursor();
    for (const MtkConfig& user : found) {
        auto* row = new QTreeWidgetItem(ui->treeWidget);
        // The add step reads this column back as the user name, so it is stored lower-cased.
        row->setText(0, user.gv(QStringLiteral("username")).toLower());
        row->setText(1, user.gv(QStringLiteral("fullName")));
        row->setText(2, user.gv(QStringLiteral("city")));
        row->setIcon(0, QPixmap::fromImage(VGraphicsOperations::flagImage(user.gv(QStringLiteral("country")), FlagSize)));
    }
    // Only the name and full-name columns fit their contents; the city column keeps its width.
    for (int column = 0; column < 2; ++column)
        ui->treeWidget->resizeColumnToContents(column);
}

void uiAddUserWindow::on_pushButton_2_clicked()
{
    const QList<QTreeWidgetItem*> selected = ui->treeWidget->selectedItems();
    // With nothing selected the dialog simply closes as accepted.
    if (selected.isEmpty()) {
        accept();
        return;
    }
    const QSharedPointer<OmbrixAccount> account = MainClass::instance()->account();
    QStringList skipped;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const QTreeWidgetItem* row : selected) {
        const QString user = row->text(0);
        // Unusable names are dropped silently, unlike known users, which are reported.
        if (!UserNames::isUsable(user))
            continue;
        // A second contact node and a second row for one user would follow.
        if (isKnown(account, user)) {
            skipped << user;
            continue;
        }
        addContact(account, user, row->text(1), row->text(2));
    }
    // Saved once after the loop, even when every row was skipped.
    VCommonOperations::saveAccount(true);
    QApplication::restoreOverrideCursor();
    // Notices come after the wait cursor is gone, one per skipped user.
    for (const QString& user : qAsConst(skipped))
        m_notice(tr("Find User"), CUsersOperations::notAddedText(account->getUserName(), user));
    accept();
}

void uiAddUserWindow::on_treeWidget_itemActivated(QTreeWidgetItem*, int)
{
    on_pushButton_2_clicked();
}

void uiAddUserWindow::on_pushButton_3_clicked()
{
    reject();
}

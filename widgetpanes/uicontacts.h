#ifndef UICONTACTS_H
#define UICONTACTS_H

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class uiContactsClass;
}

class ContactList;
class QContactItemDelegate;
class QTreeWidgetItem;

// A widget contact list: the own avatar, name and status above a tree of
// the logged-in account's contacts, painted by QContactItemDelegate, with a
// context menu that carries the plug-ins' contact actions. Whoever hosts the
// pane connects the host's events to its slots; the server calls it makes
// block the GUI thread while they run.
class uiContacts : public QWidget
{
    Q_OBJECT

public:
    // Asks a question with a box whose parent is the pane; the chosen button.
    using Question = std::function<QMessageBox::StandardButton(
        QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
        QMessageBox::StandardButton defaultButton)>;
    // Runs a modal dialog (the add-user and personal-data dialogs) to its end.
    using DialogRunner = std::function<void(QDialog* dialog)>;

    explicit uiContacts(QWidget* parent = nullptr);
    ~uiContacts() override;

    void setQuestion(Question question);
    void setDialogRunner(DialogRunner runner);

    // One row per contact of the account, in the account's order; a user
    // listed already is listed again.
    void fillContacts();
    QStringList selectedUsers() const;
    void setUploadProgress(const QString& user, int percent);
    void setDownloadProgress(const QString& user, int percent);
    void refreshContact(const QString& user);

    ContactList* contactList() const { return m_contactList; }

signals:
    void signalUserActivated(QString user);

public slots:
    void slotUserLoggedIn();
    void slotUpdatePersonalData();
    void slotUserStatusChanged(int status);
    void slotNewContactAdded(QString user);
    void slotCustomMenuRequested(QPoint pos);
    void slotContactChanged(QString user);
    void slotUserActivated(QTreeWidgetItem* item, int column);
    // Answers the dispatcher's new-user question on every path, also when
    // the box is closed or the pane goes away while it is open.
    void slotAcceptNewUser(QString user);
    void on_actionDelete_Contact_triggered();
    void on_actionAdd_contact_triggered();
    void on_actionInvisible_triggered();
    void on_actionDo_not_disturb_triggered();
    void on_actionAway_triggered();
    void on_actionOnline_triggered();
    void on_pushButton_3_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();

private:
    void addRow(const QString& user, int status);
    QList<QTreeWidgetItem*> rowsOf(const QString& user) const;
    void setRowsData(const QString& user, int role, const QVariant& value);
    void showStatus();
    void showAvatar();
    // False without a logged-in account.
    bool acceptUser(const QString& user);

    std::unique_ptr<Ui::uiContactsClass> ui;
    ContactList* m_contactList;
    QContactItemDelegate* m_delegate;
    Question m_question;
    DialogRunner m_dialogRunner;
};

#endif

#ifndef UIADDUSERWINDOW_H
#define UIADDUSERWINDOW_H

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class uiAddUserWindowClass;
}

class QTreeWidgetItem;

// "Find User": searches the service's user directory and adds the selected
// users to the logged-in account's contacts, each with its entries, vCard,
// status, the service's contact link and the new-contact event, then saves
// the account once. The server calls block the dialog while they run. The
// own user and users already listed are not added again, and the user is told.
class uiAddUserWindow : public QDialog
{
    Q_OBJECT

public:
    // Shows a message to the user; replaceable so that tests read it.
    using Notice = std::function<void(const QString& title, const QString& text)>;

    explicit uiAddUserWindow(QWidget* parent = nullptr);
    ~uiAddUserWindow() override;

    void setNotice(Notice notice) { m_notice = std::move(notice); }

public slots:
    // Adds every selected row, not only the activated one.
    void on_treeWidget_itemActivated(QTreeWidgetItem* item, int column);
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    // Searches for 3 characters or more; fewer only clear the list.
    void on_pushButton_clicked();

private:
    std::unique_ptr<Ui::uiAddUserWindowClass> ui;
    Notice m_notice;
};

#endif

#ifndef SETTINGSDIALOG_H
#define SETTINGSDIALOG_H

#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>

namespace Ui {
class SettingsDialogClass;
}

class QListWidget;
class QListWidgetItem;
class QStackedWidget;

// The settings: an icon list of pages on the left, the chosen page on the
// right, and "Close". The main window adds the program's own page first and
// then each plug-in's.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Pages appear in the order they are added; the dialog takes page.
    void addPage(QWidget* page, QIcon icon, QString text);

public slots:
    // Shows the page of current's row, or of previous's when the list has
    // no current item any more.
    void changePage(QListWidgetItem* current, QListWidgetItem* previous);

private:
    std::unique_ptr<Ui::SettingsDialogClass> ui;
    QListWidget* contentsWidget;
    QStackedWidget* pagesWidget;
};

#endif

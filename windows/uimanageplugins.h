#ifndef UIMANAGEPLUGINS_H
#define UIMANAGEPLUGINS_H

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class uiManagePluginsClass;
}

// "Plugins": the service's plug-in catalogue for this platform, ticked where
// a plug-in is loaded. OK downloads the newly ticked ones into the storage
// "update" folder and names the unticked loaded ones in "pluginstoremove";
// both take effect at the next start, which the dialog tells the user, with
// the plug-ins that could not be downloaded.
class uiManagePlugins : public QDialog
{
    Q_OBJECT

public:
    // Shows a message to the user; replaceable so that tests read it.
    using Notice = std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;

    explicit uiManagePlugins(QWidget* parent = nullptr);
    ~uiManagePlugins() override;

    // Fills the list from the service; called before exec().
    void loadPluginList();

    void setNotice(Notice notice) { m_notice = std::move(notice); }

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::uiManagePluginsClass> ui;
    Notice m_notice;
};

#endif

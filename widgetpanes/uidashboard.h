#ifndef UIDASHBOARD_H
#define UIDASHBOARD_H

#include "vpluginuiplug.h"

#include <QMap>
#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class uiDashBoardClass;
}

class CDeclarativeView;
class QAction;
class QDialog;
class QStackedWidget;
class QToolBar;

// A dashboard of the plug-ins' operations beside the user's own profile
// card: a tree of operations by category, a tool bar, and a page area that
// shows either a QML page or the operation's own widget.
class uiDashBoard : public QWidget
{
    Q_OBJECT

public:
    // Runs the personal-data dialog to its end.
    using DialogRunner = std::function<void(QDialog* dialog)>;

    explicit uiDashBoard(QWidget* parent = nullptr);
    ~uiDashBoard() override;

    void setDialogRunner(DialogRunner runner);

    // One category of the tree, and tool-bar actions for the records that
    // ask for one; nothing for an empty list.
    void addOperations(const QString& category, const QList<VPluginUIPlug>& records);

    CDeclarativeView* qmlView() const { return m_qmlView; }
    QStackedWidget* pages() const { return m_pages; }
    QToolBar* toolBar() const { return m_toolBar; }

public slots:
    void on_treeWidget_clicked(QModelIndex index);
    void on_pushButton_clicked();
    void loadProfile();
    void slotActionTriggered();

private:
    void showOperation(const QString& name);
    void setFrameTitle(const QString& title);

    QToolBar* m_toolBar;
    CDeclarativeView* m_qmlView;
    QStackedWidget* m_pages;
    QMap<QString, QWidget*> m_widgetPages;
    QMap<QAction*, QString> m_actionOperations;
    QMap<QString, QString> m_frameTitles;
    QMap<QString, VPluginUIPlug> m_records;
    bool m_defaultPageShown = false;
    std::unique_ptr<Ui::uiDashBoardClass> ui;
    DialogRunner m_dialogRunner;
};

#endif

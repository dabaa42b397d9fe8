#ifndef UIUSERPROFILEVIEW_H
#define UIUSERPROFILEVIEW_H

#include "vpluginuiplug.h"

#include <QMap>
#include <QModelIndex>
#include <QWidget>

#include <memory>

namespace Ui {
class uiUserProfileViewClass;
}

class QStackedWidget;
class QToolBar;

// One contact's card (avatar, name, status, city, flag) beside the pages
// that plug-ins offer for a contact, reached through a tree and a tool bar.
// Showing a page tells the plug-ins which page shows for which contact; the
// card follows edits of the contact it shows.
class uiUserProfileView : public QWidget
{
    Q_OBJECT

public:
    explicit uiUserProfileView(QWidget* parent = nullptr);
    ~uiUserProfileView() override;

    // A user who is not among the contacts leaves the card as it was.
    void showUser(QString user);
    // One page with its own tool-bar action; it becomes current.
    void addPage(QString name, QImage icon, QWidget* page);
    // A category of plug-in pages. A record without a page widget (a QML
    // page) gets its tree item and action, which show nothing.
    void addPluginPages(QString category, QList<VPluginUIPlug> records);
    void showPage(QString name);

    QString shownUser() const { return m_userName; }
    QStackedWidget* pages() const { return m_pages; }
    QToolBar* toolBar() const { return m_toolBar; }

public slots:
    void slotActionTriggered();
    void slotUserEdited(QString user);
    void on_treeWidget_clicked(QModelIndex index);

private:
    void showChosenPage(const QString& name);
    void showCurrent(QWidget* page, const QString& title);

    QStackedWidget* m_pages;
    QMap<QString, QWidget*> m_pagesByName;
    QMap<QObject*, QString> m_actionPages;
    QMap<QString, QString> m_frameTitles;
    QToolBar* m_toolBar;
    QString m_userName;
    bool m_defaultPageShown = false;
    std::unique_ptr<Ui::uiUserProfileViewClass> ui;
};

#endif

#ifndef MAINCONTAINER_H
#define MAINCONTAINER_H

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class CDeclarativeView;
class QSplitter;
class QWebView;
class uiContainerView;

namespace Ui {
class MainContainerClass;
}

// The pane a logged-in user sees: a header with the own avatar, name and
// status button, the "Dashboard" button and the transfer arrows; an
// advertisement strip (AdvertisementPage), hidden until an advertisement
// arrives and again when its page does not answer with one; and a splitter
// with the QML left panel beside the view host. It follows the event hub to
// switch between the dashboard, plug-in pages and other users' views, tells
// the plug-ins whose view is shown, fills the info panel with the viewed
// user's vCard and counts new activities on the "Dashboard" button.
//
// Page switches, asked for by the event hub or by a page, run one at a time
// through the view host's PageSwitchQueue: one asked for during another
// (a page's Component.onCompleted, a handler) follows it, the last one
// asked for winning.
//
// GUI thread only, except showAd and hideAd, which any thread may call.
class MainContainer : public QWidget
{
    Q_OBJECT

public:
    explicit MainContainer(QWidget* parent = nullptr);
    ~MainContainer() override;

    void showAd(QString url);
    void hideAd();
    // Loads the left panel; the window calls it, then showDashboard, after a login.
    void loadToolbar();
    void changeUserView(QString user);

    QWebView* advertisementView() const { return m_adView; }
    QSplitter* splitter() const { return m_splitter; }
    CDeclarativeView* toolbarView() const { return m_toolbarView; }
    uiContainerView* viewHost() const { return m_viewHost; }
    QString currentUser() const { return m_currentUser; }
    int activityCount() const { return m_activityCount; }

    static const char InfoPanelSource[];
    static const char ToolbarSource[];

signals:
    void signalShowAd(QString url);
    void signalHideAd();

public slots:
    void slotLinkClicked(QUrl url);
    void slotshowAd(QString url);
    void slothideAd();
    void refreshMainProfile();
    void slotUpdateUserStatus(int status);
    void slotChangeUserView(QString user);
    void showDashboard();
    void setUploadProgress(QString user, int percent);
    void setDownloadProgress(QString user, int percent);
    void showStatusMenu();
    void setStatusOnline();
    void setStatusAway();
    void setStatusOffline();
    void switchUserView(QString page, QMap<QString, QVariant> arguments, bool ownView);
    void slotSetActivityText();
    void slotClearActivityButtonText();
    void slotShowWidget(QString page);
    void slotLoadWidget(QString mainSource, QString infoSource);
    void slotSetTotalDirtyDocumentsCount(int count);
    void slotShowDasboardClicked();

private:
    QString ownUserName() const;
    // The dashboard's switch, inside a running switch.
    void showOwnDashboard();
    // Every plug-in leaves another user's view: the header and the plug-in
    // strip show the own ones again; the current user stays.
    void returnPluginsToOwnView();
    void setPluginsUser(const QString& user);
    void slotAdLoadFinished(bool worthShowing);

    QWebView* m_adView;
    QSplitter* m_splitter;
    CDeclarativeView* m_toolbarView;
    uiContainerView* m_viewHost;
    QString m_currentUser;
    int m_activityCount;
    Ui::MainContainerClass* ui;
};

#endif

#ifndef UILOGINWIDGET_H
#define UILOGINWIDGET_H

#include <QFuture>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

namespace Ui {
class uiLoginWidgetClass;
}

class LoginPageBridge;
class QFrame;
class QWebView;
class SessionFlow;

// The page shown while nobody is logged in: user name and password with
// remember-me, the automatic login after start, "Lost password" in the
// desktop's browser and the service's registration page in a web view.
// Exactly one of its three frames is shown: entering (loginframe), logging
// in (frame_2) or registering (frame). Logging in goes through the window's
// session flow; the form follows every login of that flow, also one started
// elsewhere, and shows why a login failed on the entering frame.
// GUI thread only, apart from the short job behind backToLogin().
class uiLoginWidget : public QWidget
{
    Q_OBJECT

public:
    explicit uiLoginWidget(SessionFlow* session, QWidget* parent = nullptr);
    ~uiLoginWidget() override;

    // True when an account was opened. Empty values do nothing.
    bool login(QString user, QString password);
    // Once after start: logs in with the remembered values, or reports
    // signalUserLoginFailed() when there are none or they do not log in.
    void autoLogin();

signals:
    void signalUserLoggedIn();
    void signalUserLoginFailed();
    void signalBackToLogin();

public slots:
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_lineEdit_2_returnPressed();
    void on_lineEdit_returnPressed();
    void on_pushButton_clicked();
    void on_checkBox_stateChanged(int state);
    void on_backButtonClicked();
    void slotAddJavascipt();
    // Called by the registration page: returns at once, the page is closed
    // 100 ms later from the event loop. Calls made before that are one.
    void backToLogin();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showFrame(QFrame* frame);
    // The cursor where the user types first: the name, or the password when
    // the name is already there.
    void focusFirstField();
    void loginStarted();
    void loginFinished(bool loggedIn);
    void closeRegistrationPage();
    // Cuts the current bridge off its page and the form and deletes it soon.
    void retireBridge();

    QWebView* webView;
    std::unique_ptr<Ui::uiLoginWidgetClass> ui;
    SessionFlow* m_session;
    // What the registration page loaded now may call: backToLogin() and
    // nothing of the form; a new one for each load.
    LoginPageBridge* m_bridge;
    QFuture<void> m_backJob;
    std::atomic<bool> m_backPending{false};
    bool m_waitCursor = false;
    QPixmap m_background;
    QPixmap m_scaledBackground;
    QSize m_scaledFor;
};

#endif

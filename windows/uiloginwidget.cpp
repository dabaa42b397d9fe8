#include "uiloginwidget.h"

#include "buildconfig.h"
#include "commonresources.h"
#include "loginpagebridge.h"
#include "psettings.h"
#include "sessionflow.h"
#include "ui_uiloginwidget.h"
#include "waitmsec.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPainter>
#include <QSignalBlocker>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtConcurrent>

namespace {

const char RememberMeKey[] = "settings/rememberMe";
const char UserNameKey[] = "settings/username";
const char PasswordKey[] = "settings/password";

QVariant setting(const char* key)
{
    return PSettings::GetValue(QLatin1String(key));
}

// The form places its buttons by hand for a narrower font than this
// desktop's: widen a button to its text around the same centre.
void fitToText(QPushButton* button)
{
    const QRect placed = button->geometry();
    const int width = qMax(placed.width(), button->sizeHint().width());
    button->setGeometry(placed.center().x() - width / 2, placed.y(), width, placed.height());
}

} // namespace

uiLoginWidget::uiLoginWidget(SessionFlow* session, QWidget* parent)
    : QWidget(parent)
    , webView(nullptr)
    , ui(new Ui::uiLoginWidgetClass)
    , m_session(session)
    , m_bridge(nullptr)
{
    ensureCommonResources();
    ui->setupUi(this);
    for (QPushButton* button : {ui->pushButton, ui->pushButton_2, ui->pushButton_3})
        fitToText(button);
    m_background.load(QStringLiteral(":/ombrixstyle/Resources/podkladblue.jpg"));

    {
        // Showing the stored choice is not a new choice to store.
        const QSignalBlocker blocker(ui->checkBox);
        ui->checkBox->setChecked(setting(RememberMeKey).toBool());
    }
    const QString user = setting(UserNameKey).toString();
    if (!user.isEmpty())
        ui->lineEdit->setText(user);
    ui->loginMessage->hide();
    showFrame(ui->loginframe);

    connect(ui->pushButton_4, &QPushButton::clicked, this, &uiLoginWidget::on_backButtonClicked);
    connect(this, &uiLoginWidget::signalBackToLogin, this, &uiLoginWidget::on_backButtonClicked);
    connect(m_session, &SessionFlow::signalLoginStarted, this, &uiLoginWidget::loginStarted);
    connect(m_session, &SessionFlow::signalLoginFinished, this, &uiLoginWidget::loginFinished);
}

uiLoginWidget::~uiLoginWidget()
{
    // A pending backToLogin job emits on this object.
    m_backJob.waitForFinished();
    if (m_waitCursor)
        QApplication::restoreOverrideCursor();
    delete webView;
}

bool uiLoginWidget::login(QString user, QString password)
{
    // A login in progress owns the frames.
    if (m_session->state() != SessionFlow::State::LoggedOut)
        return false;
    if (user.isEmpty() || password.isEmpty()) {
        showFrame(ui->loginframe);
        return false;
    }
    return m_session->logIn(user, password);
}

void uiLoginWidget::autoLogin()
{
    if (!setting(RememberMeKey).toBool()) {
        emit signalUserLoginFailed();
        return;
    }
    const QString user = setting(UserNameKey).toString();
    const QString password = setting(PasswordKey).toString();
    if (user.isEmpty() || password.isEmpty()) {
        emit signalUserLoginFailed();
        return;
    }
    if (!login(user, password))
        emit signalUserLoginFailed();
}

void uiLoginWidget::loginStarted()
{
    ui->loginMessage->hide();
    closeRegistrationPage();
    showFrame(ui->frame_2);
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    // The frame and the cursor are on the screen before the service is
    // asked: a repaint paints and flushes at once, without an event loop.
    if (layout())
        layout()->activate();
    if (window()->isVisible())
        window()->repaint();
}

void uiLoginWidget::loginFinished(bool loggedIn)
{
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
    if (loggedIn) {
        emit signalUserLoggedIn();
        // The remembered password lives in the settings, not in a form that
        // shows again at log-out.
        ui->lineEdit_2->clear();
        showFrame(ui->loginframe);
        return;
    }
    showFrame(ui->loginframe);
    ui->loginMessage->setText(loginFailureText(m_session->lastLoginFailure()));
    ui->loginMessage->setVisible(!ui->loginMessage->text().isEmpty());
    focusFirstField();
}

void uiLoginWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // At start and after a log-out the focus was nowhere on this page.
    focusFirstField();
}

void uiLoginWidget::focusFirstField()
{
    if (!ui->loginframe->isVisible())
        return;
    (ui->lineEdit->text().isEmpty() ? ui->lineEdit : ui->lineEdit_2)->setFocus(Qt::OtherFocusReason);
}

void uiLoginWidget::on_pushButton_clicked()
{
    const QString user = ui->lineEdit->text();
    const QString password = ui->lineEdit_2->text();
    if (user.isEmpty() || password.isEmpty())
        return;
    if (ui->checkBox->isChecked()) {
        // The settings store keeps its file private to the user.
        PSettings::SetValue(QLatin1String(UserNameKey), user);
        PSettings::SetValue(QLatin1String(PasswordKey), password);
    }
    login(user, password);
}

void uiLoginWidget::on_lineEdit_returnPressed()
{
    on_pushButton_clicked();
}

void uiLoginWidget::on_lineEdit_2_returnPressed()
{
    on_pushButton_clicked();
}

void uiLoginWidget::on_checkBox_stateChanged(int state)
{
    if (state == Qt::Unchecked)
        PSettings::SetValue(QLatin1String(RememberMeKey), false);
    else if (state == Qt::Checked)
        PSettings::SetValue(QLatin1String(RememberMeKey), true);
}

void uiLoginWidget::on_pushButton_2_clicked()
{
    QDesktopServices::openUrl(BuildConfig::webPageUrl(QStringLiteral("/pages/lostpassword.aspx")));
}

void uiLoginWidget::on_pushButton_3_clicked()
{
    if (!webView) {
        webView = new QWebView;
        connect(webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
                &uiLoginWidget::slotAddJavascipt);
        ui->gridLayout_3->addWidget(webView, 0, 0);
        webView->load(BuildConfig::webPageUrl(QStringLiteral("/pages/registeruser.aspx")));
    }
    showFrame(ui->frame);
}

void uiLoginWidget::slotAddJavascipt()
{
    if (!webView)
        return;
    // Each load gets a bridge of its own: whatever an earlier load connected
    // to its bridge goes with it.
    retireBridge();
    m_bridge = new LoginPageBridge(this);
    connect(m_bridge, &LoginPageBridge::signalBackToLogin, this, &uiLoginWidget::backToLogin);
    webView->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("dovrecan"), m_bridge);
}

void uiLoginWidget::retireBridge()
{
    if (!m_bridge)
        return;
    LoginPageBridge* old = m_bridge;
    m_bridge = nullptr;
    old->disconnect();
    disconnect(old, nullptr, this, nullptr);
    // Later, not now: a call of the old page may still be on the stack. The
    // bridge ignores deleteLater, so it goes from a queued call.
    QMetaObject::invokeMethod(this, [old] { delete old; }, Qt::QueuedConnection);
}

void uiLoginWidget::backToLogin()
{
    // A page calling in a loop must not fill the pool with waiting jobs.
    if (m_backPending.exchange(true))
        return;
    m_backJob = QtConcurrent::run([this] {
        waitMsec(100);
        emit signalBackToLogin();
    });
}

void uiLoginWidget::on_backButtonClicked()
{
    m_backPending = false;
    closeRegistrationPage();
    showFrame(ui->loginframe);
}

void uiLoginWidget::closeRegistrationPage()
{
    if (!webView)
        return;
    disconnect(webView->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
               &uiLoginWidget::slotAddJavascipt);
    retireBridge();
    ui->gridLayout_3->removeWidget(webView);
    webView->hide();
    // Later, not now: the page's own script may still be on the stack.
    webView->deleteLater();
    webView = nullptr;
}

void uiLoginWidget::showFrame(QFrame* frame)
{
    // Hide before show, so the three never stand side by side.
    for (QFrame* each : {ui->loginframe, ui->frame_2, ui->frame}) {
        if (each != frame)
            each->hide();
    }
    frame->show();
}

void uiLoginWidget::paintEvent(QPaintEvent* event)
{
    if (!m_background.isNull()) {
        if (m_scaledFor != size()) {
            // Cover the whole form, cutting what falls outside, as a wallpaper does.
            m_scaledBackground = m_background.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_scaledFor = size();
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(0, 0, m_scaledBackground);
    }
    QWidget::paintEvent(event);
}

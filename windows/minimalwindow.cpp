/*
 * Stacks the login form and a session page (own picture, name, status, contact list and log-out
 * button) in one small main window, and moves between them by following signals. The session
 * flow's login and log-out signals drive the status-bar text and the enabling of the page and
 * menu. The login form's success signal fills the own name and status and shows the session page.
 * Closing the window quits through the session flow, a single-instance server brings the window up
 * for a later start, and an auto-login is queued for the event loop's first pass.
 */
#include "minimalwindow.h"

#include "contactrowsproxy.h"
#include "mainclass.h"
#include "sessionflow.h"
#include "singleinstance.h"
#include "uiloginwidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

MinimalWindow::MinimalWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_hub(MainClass::instance())
    , m_session(new SessionFlow(m_hub, this))
    , m_localServer(new SingleInstanceServer(this))
    , m_pages(new QStackedWidget(this))
    , m_contactRows(new ContactRowsProxy(this))
{
    setWindowTitle(tr("Dovrecan"));
    resize(560, 480);

    m_loginPage = new uiLoginWidget(m_session);
    // Must run before the connects below: it creates m_logoutButton, and connecting before then
    // would pass a null sender.
    m_sessionPage = buildSessionPage();
    m_pages->addWidget(m_loginPage);
    m_pages->addWidget(m_sessionPage);
    // The session page is shown only by slotUserLoggedIn, and slotLoggedOut returns here.
    m_pages->setCurrentWidget(m_loginPage);
    setCentralWidget(m_pages);

    QMenu* menu = menuBar()->addMenu(tr("&File"));
    m_logoutAction = menu->addAction(tr("Log out"));
    m_logoutAction->setObjectName(QStringLiteral("actionLog_out"));
    // Enabled by slotUserLoggedIn and disabled again as soon as log-out starts.
    m_logoutAction->setEnabled(false);
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("&Quit"));
    quit->setObjectName(QStringLiteral("actionQuit"));
    connect(quit, &QAction::triggered, this, &MinimalWindow::on_actionQuit_triggered);

    m_statusText = new QLabel(tr("Logged Out"), this);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    m_statusText->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(m_statusText, 1);

    // Log-out always goes through the dispatcher, where a server's
    // "Local::Logout" arrives too; the session flow takes it from there.
    VSignalsDispatcher* dispatcher = m_hub->dispatcher();
    connect(m_logoutAction, &QAction::triggered, dispatcher, &VSignalsDispatcher::logout);
    connect(m_logoutButton, &QPushButton::clicked, dispatcher, &VSignalsDispatcher::logout);
    connect(m_loginPage, &uiLoginWidget::signalUserLoggedIn, this, &MinimalWindow::slotUserLoggedIn);
    // A failed login brings the window up, so a failure during an auto-login shows the form even
    // when the window was minimized.
    connect(m_loginPage, &uiLoginWidget::signalUserLoginFailed, this, &MinimalWindow::ShowNormalWindow);
    connect(m_session, &SessionFlow::signalLoginStarted, this, &MinimalWindow::slotLoginStarted);
    connect(m_session, &SessionFlow::signalLoginFinished, this, &MinimalWindow::slotLoginFinished);
    connect(m_session, &SessionFlow::signalLogOutStarted, this, &MinimalWindow::slotLogOutStarted);
    connect(m_session, &SessionFlow::signalLoggedOut, this, &MinimalWindow::slotLoggedOut);
    connect(dispatcher, &VSignalsDispatcher::signalSetStatusText, this, &MinimalWindow::slotSetStatusText);
    connect(dispatcher, &VSignalsDispatcher::signalUserStatusChanged, this, &MinimalWindow::slotUserStatusChanged);

    connect(m_localServer, &SingleInstanceServer::signalShowWindow, this, &MinimalWindow::slotLocalServerWakeUp);
    // Without the server the window still works; a later start then simply runs too.
    m_localServer->listen();

    // Plug-ins are loaded once, before anybody logs in: login hands each one its start.
    m_hub->pluginManager()->loadPlugins();

    // Zero delay: the auto-login runs from the event loop, after the constructor has returned and
    // every connection above is in place to hear its signals.
    QTimer::singleShot(0, this, &MinimalWindow::autoLogin);
}

QWidget* MinimalWindow::buildSessionPage()
{
    auto* page = new QWidget;
    m_ownPicture = new QLabel(page);
    m_ownPicture->setObjectName(QStringLiteral("ownStatusPicture"));
    m_ownName = new QLabel(page);
    m_ownName->setObjectName(QStringLiteral("ownName"));
    QFont bold = m_ownName->font();
    bold.setBold(true);
    m_ownName->setFont(bold);
    m_ownStatus = new QLabel(page);
    m_ownStatus->setObjectName(QStringLiteral("ownStatus"));

    // The list shows the hub's users through the proxy; the view's icon size is the proxy's square
    // IconSize.
    m_contactRows->setSourceModel(m_hub->dataModels()->usersList());
    m_contacts = new QListView(page);
    m_contacts->setObjectName(QStringLiteral("contactList"));
    m_contacts->setModel(m_contactRows);
    m_contacts->setIconSize(QSize(ContactRowsProxy::IconSize, ContactRowsProxy::IconSize));
    m_contacts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_contacts->setUniformItemSizes(true);

    m_logoutButton = new QPushButton(tr("Log out"), page);
    m_logoutButton->setObjectName(QStringLiteral("logoutButton"));

    auto* own = new QHBoxLayout;
    own->addWidget(m_ownPicture);
    own->addWidget(m_ownName);
    own->addWidget(m_ownStatus, 1);
    own->addWidget(m_logoutButton);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(own);
    layout->addWidget(new QLabel(tr("Contacts"), page));
    layout->addWidget(m_contacts, 1);
    return page;
}

void MinimalWindow::autoLogin()
{
    m_loginPage->autoLogin();
}

void MinimalWindow::slotLoginStarted()
{
    m_statusText->setText(tr("Logging in..."));
}

void MinimalWindow::slotLoginFinished(bool loggedIn)
{
    // The form says why a login failed; the page changes with its signal.
    if (!loggedIn)
        m_statusText->setText(tr("Logged Out"));
}

void MinimalWindow::slotUserLoggedIn()
{
    const QSharedPointer<OmbrixAccount> account = m_hub->account();
    const QString name = account->getUserName();
    const QString fullName = QString::fromUtf8(account->getVCard()->GetValue(QStringLiteral("fullName")));
    // With full name "Full Name" and user "user1" this shows "Full Name (user1)"; an empty full
    // name, or one equal to "user1", shows "user1" alone.
    m_ownName->setText(fullName.isEmpty() || fullName == name
                           ? name
                           : fullName + QStringLiteral(" (") + name + QLatin1Char(')'));
    showOwnStatus(account->getStatus());
    // An off-line login has already said "Not Connected" and the loop is
    // reconnecting: only a login that reached the server is connected.
    if (!m_hub->isReconnecting())
        m_statusText->setText(tr("Connected"));
    m_logoutAction->setEnabled(true);
    // The page switches last, once its labels hold the new user.
    m_pages->setCurrentWidget(m_sessionPage);
}

void MinimalWindow::slotLogOutStarted()
{
    m_logoutAction->setEnabled(false);
    // The whole page is disabled while the session unloads so its button cannot ask for a second
    // log-out; slotLoggedOut enables it again.
    m_sessionPage->setEnabled(false);
    m_statusText->setText(tr("Loging Out"));
}

void MinimalWindow::slotLoggedOut()
{
    m_sessionPage->setEnabled(true);
    // Cleared so the next login does not briefly show the previous user's name, status or picture.
    m_ownName->clear();
    m_ownStatus->clear();
    m_ownPicture->clear();
    m_pages->setCurrentWidget(m_loginPage);
    m_statusText->setText(tr("Logged Out"));
}

void MinimalWindow::on_actionQuit_triggered()
{
    m_session->quit();
}

void MinimalWindow::closeEvent(QCloseEvent* event)
{
    // There is no tray to live on: closing the window is quitting, through
    // the path that logs out first.
    event->ignore();
    on_actionQuit_triggered();
}

void MinimalWindow::slotSetStatusText(const QString& text)
{
    // Texts of a session's reconnect loop still queued at log-out are stale.
    const SessionFlow::State state = m_session->state();
    if (state == SessionFlow::State::LoggedOut || state == SessionFlow::State::LoggingOut)
        return;
    m_statusText->setText(text);
}

void MinimalWindow::slotUserStatusChanged(int status)
{
    // Status changes arriving outside a session are dropped, so the labels cleared at log-out stay
    // empty.
    if (m_session->isLoggedIn())
        showOwnStatus(status);
}

void MinimalWindow::showOwnStatus(int status)
{
    // The picture comes from the proxy instance, the word from a static helper, both keyed by the
    // same status number.
    m_ownPicture->setPixmap(m_contactRows->statusPicture(status));
    m_ownStatus->setText(ContactRowsProxy::statusWord(status));
}

void MinimalWindow::ShowNormalWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void MinimalWindow::slotLocalServerWakeUp()
{
    ShowNormalWindow();
    // Emitted only after the window has been shown, raised and activated.
    emit signalShownForLaterStart();
}

/*
 * Stands in as the main window with a centred title label, a File menu whose Quit ends the event
 * loop, and a single-instance server. When a later start of the program calls in, the server's
 * wake-up brings this window forward and then emits signalShownForLaterStart.
 */
#include "placeholderwindow.h"

#include "singleinstance.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

PlaceholderWindow::PlaceholderWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_localServer(new SingleInstanceServer(this))
{
    setWindowTitle(tr("Dovrecan"));
    setMinimumSize(320, 200);
    auto* label = new QLabel(tr("Dovrecan"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);

    QMenu* menu = menuBar()->addMenu(tr("&File"));
    QAction* quit = menu->addAction(tr("&Quit"));
    // The object name lets code that looks the action up by name, such as findChild, find it.
    quit->setObjectName(QStringLiteral("actionQuit"));
    connect(quit, &QAction::triggered, this, &PlaceholderWindow::on_actionQuit_triggered);

    connect(m_localServer, &SingleInstanceServer::signalShowWindow, this,
            &PlaceholderWindow::slotLocalServerWakeUp);
    // Without the server the window still works; a later start then simply runs too.
    m_localServer->listen();
}

void PlaceholderWindow::ShowNormalWindow()
{
    // showNormal undoes a minimized or maximized state; raise and activateWindow then bring the
    // window in front and give it focus.
    showNormal();
    raise();
    activateWindow();
}

void PlaceholderWindow::on_actionQuit_triggered()
{
    QCoreApplication::quit();
}

void PlaceholderWindow::slotLocalServerWakeUp()
{
    ShowNormalWindow();
    // Emitted only after the window is shown, so a listener already finds it visible.
    emit signalShownForLaterStart();
}

#ifndef PLACEHOLDERWINDOW_H
#define PLACEHOLDERWINDOW_H

#include <QMainWindow>

class SingleInstanceServer;

// Minimal main window until the real one is built: answers later starts of
// the program and quits through its Quit action.
class PlaceholderWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);

    SingleInstanceServer* localServer() const { return m_localServer; }

signals:
    // A later start asked for the window and it was shown.
    void signalShownForLaterStart();

public slots:
    void ShowNormalWindow();
    void on_actionQuit_triggered();

private slots:
    void slotLocalServerWakeUp();

private:
    SingleInstanceServer* m_localServer;
};

#endif

#ifndef VAPPLICATION_H
#define VAPPLICATION_H

#include <QApplication>

// The application object. When the desktop session ends, the window must
// run its own quit path (save state, log out, stop threads), so the session
// manager's request is turned into signalQuitApp() and nothing else.
class VApplication : public QApplication
{
    Q_OBJECT
public:
    VApplication(int& argc, char** argv);

signals:
    void signalQuitApp();

private slots:
    void slotCommitDataRequest(QSessionManager& manager);
};

#endif

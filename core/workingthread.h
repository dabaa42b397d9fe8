#ifndef WORKINGTHREAD_H
#define WORKINGTHREAD_H

#include <QThread>

// A thread that only runs an event loop, for objects moved onto it.
class WorkingThread : public QThread
{
    Q_OBJECT

public:
    explicit WorkingThread(QObject* parent = nullptr)
        : QThread(parent)
    {
    }

    // Ends the event loop and waits for it: Qt aborts when a running
    // thread's object is destroyed.
    ~WorkingThread() override
    {
        quit();
        wait();
    }

protected:
    void run() override { exec(); }
};

#endif

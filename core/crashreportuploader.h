#ifndef CRASHREPORTUPLOADER_H
#define CRASHREPORTUPLOADER_H

#include <QByteArray>
#include <QFileInfoList>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>

// Sends the dumps that earlier runs left behind to the service's crash-report
// page, smallest first, and deletes each one the page accepts with "ok".
// Runs in a healthy process, at start, never inside a crashed one.
class CrashReportUploader : public QObject
{
    Q_OBJECT
public:
    // Bound on one post, so that a silent web server cannot hold the thread.
    static constexpr int PostWaitMs = 30000;

    CrashReportUploader(const QString& dumpsFolder, const QUrl& url, QObject* parent = nullptr);

    // "http://" + the build's web host + "/backend/crashreport.aspx".
    static QUrl defaultUrl();
    // "*.dmp" files, no hidden files or links, the smallest first.
    static QFileInfoList pendingDumps(const QString& dumpsFolder);
    // The form body for one dump.
    static QByteArray requestBody(const QByteArray& dump);

    // Posts every pending dump in turn on the calling thread, running a local
    // event loop per post; returns how many were accepted and deleted.
    int uploadAll();
    // Thread-safe: ends the current post and skips the rest.
    void stop();

signals:
    void signalFinished(int accepted);
    void signalAbortRequested();

public slots:
    void slotRun();

private:
    bool post(const QByteArray& body, QByteArray* answer);

    QString m_folder;
    QUrl m_url;
    std::atomic<bool> m_stop { false };
};

// Runs one CrashReportUploader on a thread of its own; the destructor stops
// and waits for it, so quitting never leaves the thread running.
class CrashReportUploadThread : public QObject
{
    Q_OBJECT
public:
    CrashReportUploadThread(const QString& dumpsFolder, const QUrl& url, QObject* parent = nullptr);
    ~CrashReportUploadThread() override;

    void start();
    // Ends a post in progress and waits for the thread.
    void stop();
    bool isRunning() const { return m_thread.isRunning(); }

signals:
    void signalFinished(int accepted);

private:
    QThread m_thread;
    CrashReportUploader* m_uploader;
};

#endif

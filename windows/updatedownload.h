#ifndef UPDATEDOWNLOAD_H
#define UPDATEDOWNLOAD_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Fetches a file into the update folder: a plug-in library or the program's
// installer. The plug-in manager loads what it finds there as code and start-up
// opens the installer, so a file reaches its place only after a complete 200
// answer: it is written as it arrives under a temporary name in the target's
// folder and renamed into place. At most ReadBufferBytes wait in memory and a
// body beyond MaxFileBytes, announced or not, is given up, so memory and disk
// stay bounded whatever the server sends. fetch runs an event loop in the
// caller's thread while it waits; a server that stops sending is given up
// after the transfer time-out. The object belongs to the thread that fetches;
// abort may be queued to it from any thread.
class UpdateDownload : public QObject
{
    Q_OBJECT

public:
    // Far above an installer or a plug-in, far below the machine's memory.
    static constexpr qint64 MaxFileBytes = 256 * 1024 * 1024;
    static constexpr qint64 ReadBufferBytes = 256 * 1024;

    explicit UpdateDownload(QObject* parent = nullptr);

    // True when target holds the whole body; otherwise nothing is left
    // behind and why (when given) says what went wrong.
    bool fetch(const QUrl& address, const QString& target, QString* why = nullptr);

    // Test injection point: how long a transfer may go without data
    // (30000 ms as built).
    static void setTransferTimeout(int ms);

signals:
    void progress(qint64 received, qint64 total);

public slots:
    // Ends the running fetch, and any later one of this object, with nothing written.
    void abort();

private:
    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
};

#endif

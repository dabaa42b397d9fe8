#ifndef CNETWORKREPLY_H
#define CNETWORKREPLY_H

#include <QBuffer>
#include <QByteArray>
#include <QMutex>
#include <QNetworkReply>
#include <QString>

class CQmlResourcesProvider;

// The answer to a request for one of the provider's schemes, produced in
// memory and announced as if it had been downloaded. It lives on the thread
// of the manager that made it (the QML image reader's): on that thread's
// first event-loop pass it asks the provider for the bytes, then
// announces the content length, metaDataChanged, downloadProgress, readyRead
// and finished, queued and in that order. A reply that produced nothing still
// completes with length 0 and reads no data. Once aborted, closed or being
// destroyed it announces nothing more.
class CNetworkReply : public QNetworkReply
{
    Q_OBJECT

public:
    // The provider must outlive the reply.
    CNetworkReply(const QNetworkRequest& request, const CQmlResourcesProvider* provider, QObject* parent);
    ~CNetworkReply() override;

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;

signals:
    void signalSetupFinished();

public slots:
    void slotSetupFinished(QString url, QByteArray data);
    void signalFinished();
    bool setup();

protected:
    qint64 readData(char* data, qint64 maxlen) override;

private:
    const CQmlResourcesProvider* m_provider;
    QString m_rest;
    QString m_scheme;
    QString m_urlText;
    // Guards the announcements against the destructor.
    QMutex m_mutex;
    bool m_done = false;
    QBuffer m_contentBuffer;
    QByteArray m_content;
};

#endif

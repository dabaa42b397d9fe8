/*
 * Serves one provider URL from memory. The constructor splits the URL into scheme and rest and
 * queues setup; setup fetches the bytes and passes them to slotSetupFinished. That slot fills the
 * buffer and queues the download signals, and readData and bytesAvailable then read from that
 * buffer. m_done, guarded by m_mutex, stops the announcements once the reply is closed, aborted or
 * destroyed.
 */
#include "cnetworkreply.h"

#include "cnetworkaccessmanager.h"
#include "cqmlresourcesprovider.h"

#include <QTimer>

CNetworkReply::CNetworkReply(const QNetworkRequest& request, const CQmlResourcesProvider* provider,
                             QObject* parent)
    : QNetworkReply(parent)
    , m_provider(provider)
{
    setOperation(QNetworkAccessManager::GetOperation);
    setRequest(request);
    setUrl(request.url());
    // Opened read-only at once, so the reply is a readable device before any data arrives.
    open(QIODevice::ReadOnly);
    m_urlText = request.url().toString();
    m_scheme = CNetworkAccessManager::schemeOf(m_urlText);
    // Everything after the first colon: "avatar:/bob/64" leaves "/bob/64". A URL without a colon
    // keeps its whole text as both scheme and rest.
    m_rest = m_scheme.size() == m_urlText.size() ? m_urlText : m_urlText.mid(m_scheme.size() + 1);
    // Deferred to the next event-loop pass, so the constructor returns before the provider is
    // asked for anything.
    QTimer::singleShot(0, this, SLOT(setup()));
}

CNetworkReply::~CNetworkReply()
{
    // Waits out an announcement in progress; the set flag then keeps a later slotSetupFinished
    // from announcing.
    m_mutex.lock();
    m_done = true;
    m_mutex.unlock();
}

bool CNetworkReply::setup()
{
    const QByteArray content = m_provider ? m_provider->getResource(m_scheme, m_rest) : QByteArray();
    slotSetupFinished(m_urlText, content);
    return false;
}

void CNetworkReply::slotSetupFinished(QString url, QByteArray data)
{
    // Data for any other URL is ignored.
    if (url != m_urlText)
        return;
    // Opened even when empty, so reads answer "no data" rather than fail.
    if (!m_contentBuffer.isOpen()) {
        m_content = data;
        m_contentBuffer.setData(m_content);
        m_contentBuffer.open(QIODevice::ReadWrite);
        m_contentBuffer.seek(0);
    }
    // If the lock stays held for 100 ms, the slot returns without announcing.
    if (!m_mutex.tryLock(100))
        return;
    if (!m_done) {
        const qint64 size = m_contentBuffer.size();
        setHeader(QNetworkRequest::ContentLengthHeader, QVariant(QByteArray::number(size, 10)));
        QMetaObject::invokeMethod(this, "metaDataChanged", Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, "downloadProgress", Qt::QueuedConnection, Q_ARG(qint64, size),
                                  Q_ARG(qint64, size));
        QMetaObject::invokeMethod(this, "readyRead", Qt::QueuedConnection);
        // Marked finished before the queued finished signal runs, so its listeners see isFinished
        // true.
        setFinished(true);
        QMetaObject::invokeMethod(this, "finished", Qt::QueuedConnection);
    }
    m_done = true;
    m_mutex.unlock();
}

void CNetworkReply::signalFinished()
{
}

qint64 CNetworkReply::readData(char* data, qint64 maxlen)
{
    if (!m_contentBuffer.isOpen())
        return 0;
    return m_contentBuffer.read(data, qMin(maxlen, m_contentBuffer.size()));
}

qint64 CNetworkReply::bytesAvailable() const
{
    // Adds the buffer's unread bytes to whatever the base device holds.
    return QNetworkReply::bytesAvailable() + (m_contentBuffer.isOpen() ? m_contentBuffer.bytesAvailable() : 0);
}

void CNetworkReply::abort()
{
    m_done = true;
}

void CNetworkReply::close()
{
    m_done = true;
    m_contentBuffer.close();
    QNetworkReply::close();
}

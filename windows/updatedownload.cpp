/*
 * Streams an HTTP or HTTPS body into a temporary file beside the target and renames it into place
 * only when every check passes. fetch sends a GET request that does not follow redirects, drains
 * the reply in ReadBufferBytes chunks on readyRead, counts the bytes against MaxFileBytes and
 * waits in a local event loop until the reply finishes. abort works through m_reply and m_aborted:
 * it cancels the running reply and makes any later fetch of the object fail at once.
 */
#include "updatedownload.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <atomic>

namespace {

// Shared by every instance; setTransferTimeout changes it for every later request.
std::atomic<int> g_transferTimeoutMs{30000};

} // namespace

UpdateDownload::UpdateDownload(QObject* parent)
    : QObject(parent)
{
}

void UpdateDownload::setTransferTimeout(int ms)
{
    g_transferTimeoutMs = ms;
}

void UpdateDownload::abort()
{
    m_aborted = true;
    if (m_reply)
        m_reply->abort();
}

bool UpdateDownload::fetch(const QUrl& address, const QString& target, QString* why)
{
    // Each failure logs and returns false, and the temporary file is removed when partial goes out
    // of scope.
    auto fail = [why, &address](const QString& reason) {
        qDebug() << "UpdateDownload:" << address.toString() << reason;
        if (why)
            *why = reason;
        return false;
    };
    if (m_aborted)
        return fail(QStringLiteral("given up"));
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return fail(QStringLiteral("not a web address"));

    // A hidden name in the target's folder: the rename stays on one file
    // system, and the plug-in manager refuses what is not a plug-in.
    const QFileInfo place(target);
    QDir().mkpath(place.absolutePath());
    QTemporaryFile partial(place.absolutePath() + QStringLiteral("/.XXXXXX.part"));
    if (!partial.open())
        return fail(QStringLiteral("no room for the download"));

    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(g_transferTimeoutMs);
    // A 3xx answer is not followed, so it ends in the "server answered" failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    reply->setReadBufferSize(ReadBufferBytes);
    m_reply = reply;
    bool written = true;
    bool tooLarge = false;
    qint64 received = 0;
    // Stops at the first short write or once the count passes MaxFileBytes, then aborts; the chunk
    // that crosses the limit is dropped, not written.
    auto drain = [&] {
        while (written && !tooLarge && reply->bytesAvailable() > 0) {
            const QByteArray data = reply->read(ReadBufferBytes);
            received += data.size();
            if (received > MaxFileBytes)
                tooLarge = true;
            else
                written = partial.write(data) == data.size();
        }
        if (!written || tooLarge)
            reply->abort();
    };
    // An announced length above the limit aborts before any body is read.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > MaxFileBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, reply, drain);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateDownload::progress);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would never quit the loop.
    if (!reply->isFinished())
        loop.exec();
    // Picks up bytes that arrived after the last readyRead.
    drain();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // The results are read before deleteLater frees the reply.
    m_reply.clear();
    reply->deleteLater();

    if (m_aborted)
        return fail(QStringLiteral("given up"));
    if (tooLarge)
        return fail(QStringLiteral("the file is larger than %1 bytes").arg(MaxFileBytes));
    if (!written)
        return fail(QStringLiteral("the file could not be written"));
    // Our own aborts were handled above, so a cancellation here is the transfer time-out.
    if (error == QNetworkReply::OperationCanceledError)
        return fail(QStringLiteral("the server stopped answering"));
    if (error != QNetworkReply::NoError)
        return fail(errorText);
    if (status != 200)
        return fail(QStringLiteral("the server answered %1").arg(status));
    if (!partial.flush())
        return fail(QStringLiteral("the file could not be written"));
    if (partial.size() == 0)
        return fail(QStringLiteral("the file is empty"));
    if (announced.isValid() && announced.toLongLong() != partial.size())
        return fail(QStringLiteral("the file came incomplete"));
    // QFile::rename does not replace an existing file, so a target already present makes this
    // fail.
    if (!partial.rename(target))
        return fail(QStringLiteral("the file could not be put in place"));
    // Keeps the file under its new name when partial is destroyed.
    partial.setAutoRemove(false);
    return true;
}

/*
 * Downloads one plug-in file with a blocking GET. The body streams into a temporary file in the
 * storage "downloading" folder as it arrives. The reply is then checked in turn for a network
 * error, status 200, a complete write, a non-empty size and the announced length, and only then is
 * the file renamed onto the target. Every failure goes through one lambda that logs the reason and
 * hands it back; the temporary file is deleted when it goes out of scope.
 */
#include "plugindownload.h"

#include "psettings.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <atomic>

namespace {

// Shared by all later fetches; it is read once for each request as that request is built.
std::atomic<int> g_transferTimeoutMs{30000};

} // namespace

void PluginDownload::setTransferTimeout(int ms)
{
    g_transferTimeoutMs = ms;
}

bool PluginDownload::fetch(const QUrl& address, const QString& target, QString* why)
{
    auto fail = [why, &address](const QString& reason) {
        qDebug() << "PluginDownload:" << address.toString() << reason;
        if (why)
            *why = reason;
        return false;
    };
    if (!address.isValid() || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return fail(QStringLiteral("not a web address"));

    // Outside the update folder: everything in there counts as a plug-in at
    // the next start, a half-written file too.
    QTemporaryFile partial(PSettings::GetStoragePath(QStringLiteral("/downloading")) + QStringLiteral("/XXXXXX.part"));
    // open creates the file with the XXXXXX replaced by a unique name; it fails when the folder is
    // missing or not writable.
    if (!partial.open())
        return fail(QStringLiteral("no room for the download"));

    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(g_transferTimeoutMs);
    // Redirects are not followed, so a 3xx answer ends the transfer and then fails the status
    // check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    bool written = true;
    // Data is written as it arrives rather than held in memory; written turns false at the first
    // short write and stays false.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray data = reply->readAll();
        written = written && partial.write(data) == data.size();
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already have finished, and exec would then wait for a signal that never comes.
    if (!reply->isFinished())
        loop.exec();
    // Whatever arrived after the last readyRead is still buffered and is written here.
    const QByteArray rest = reply->readAll();
    written = written && partial.write(rest) == rest.size();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    reply->deleteLater();

    // The transfer time-out aborts the reply, which then reports a cancelled operation.
    if (error == QNetworkReply::OperationCanceledError)
        return fail(QStringLiteral("the server stopped answering"));
    if (error != QNetworkReply::NoError)
        return fail(errorText);
    if (status != 200)
        return fail(QStringLiteral("the server answered %1").arg(status));
    if (!written || !partial.flush())
        return fail(QStringLiteral("the file could not be written"));
    if (partial.size() == 0)
        return fail(QStringLiteral("the file is empty"));
    // A missing Content-Length skips this check; an announced 4096 with 4000 bytes written fails
    // it.
    if (announced.isValid() && announced.toLongLong() != partial.size())
        return fail(QStringLiteral("the file came incomplete"));
    if (!partial.rename(target))
        return fail(QStringLiteral("the file could not be put in place"));
    // After the rename the temporary file is the target, so auto-removal must be off or the
    // destructor would delete the finished plug-in.
    partial.setAutoRemove(false);
    return true;
}

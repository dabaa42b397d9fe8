#include "updatedownload.h"

#include "psettings.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>

#include <atomic>

namespace {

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

QString UpdateDownload::fileNamePart(const QString& address)
{
    const int slash = address.lastIndexOf(QLatin1Char('/'));
    const QString part = slash < 0 ? QString() : address.mid(slash);
    if (part.size() < 2 || part == QLatin1String("/.") || part == QLatin1String("/..")
        || part.contains(QLatin1Char('\\')))
        return QString();
    return part;
}

void UpdateDownload::abort()
{
    m_aborted = true;
    if (m_reply)
        m_reply->abort();
}

bool UpdateDownload::fetch(const QUrl& address, const QString& target, QString* why)
{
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

    // Outside the update folder: everything in there counts as a plug-in or
    // an installer at the next start, a half-written file too.
    QTemporaryFile partial(PSettings::GetStoragePath(QStringLiteral("/downloading")) + QStringLiteral("/XXXXXX.part"));
    if (!partial.open())
        return fail(QStringLiteral("no room for the download"));

    QNetworkAccessManager network;
    QNetworkRequest request(address);
    request.setTransferTimeout(g_transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    m_reply = reply;
    bool written = true;
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QByteArray data = reply->readAll();
        written = written && partial.write(data) == data.size();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateDownload::progress);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray rest = reply->readAll();
    written = written && partial.write(rest) == rest.size();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    m_reply.clear();
    reply->deleteLater();

    if (m_aborted)
        return fail(QStringLiteral("given up"));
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
    if (announced.isValid() && announced.toLongLong() != partial.size())
        return fail(QStringLiteral("the file came incomplete"));
    if (!partial.rename(target))
        return fail(QStringLiteral("the file could not be put in place"));
    partial.setAutoRemove(false);
    return true;
}

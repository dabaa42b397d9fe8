/*
 * Sends crash dumps left by earlier runs: uploadAll lists them, reads each, builds its body with
 * requestBody and hands it to post, which blocks in a local event loop bounded by a timer. stop()
 * sets a shared flag and signals the reply to abort. CrashReportUploadThread runs one pass of an
 * uploader on its own QThread and quits the thread when the pass reports its count.
 */
#include "crashreportuploader.h"

#include "buildconfig.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

CrashReportUploader::CrashReportUploader(const QString& dumpsFolder, const QUrl& url, QObject* parent)
    : QObject(parent)
    , m_folder(dumpsFolder)
    , m_url(url)
{
}

QUrl CrashReportUploader::defaultUrl()
{
    return QUrl(QStringLiteral("http://") + BuildConfig::webHost()
                + QStringLiteral("/backend/crashreport.aspx"));
}

QFileInfoList CrashReportUploader::pendingDumps(const QString& dumpsFolder)
{
    // QDir::Size puts the largest first.
    return QDir(dumpsFolder).entryInfoList(QStringList() << QStringLiteral("*.dmp"),
                                           QDir::Files | QDir::NoSymLinks,
                                           QDir::Size | QDir::Reversed);
}

QByteArray CrashReportUploader::requestBody(const QByteArray& dump)
{
    // The page takes the field unescaped except for "+", which a form
    // decoder would turn into a space.
    QByteArray encoded = dump.toBase64();
    // Only "+" is replaced, so a base64 text such as "ab+c" goes out as "ab{p}c".
    encoded.replace('+', "{p}");
    return QByteArray("dumpdata=") + encoded + QByteArray("&ver=") + BuildConfig::ClientVersionText
        + QByteArray("&platform=dovrecanwin32");
}

int CrashReportUploader::uploadAll()
{
    int accepted = 0;
    const QFileInfoList dumps = pendingDumps(m_folder);
    for (const QFileInfo& info : dumps) {
        // Checked before each file, so a stop between posts keeps the remaining dumps for a later
        // start.
        if (m_stop)
            break;
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug() << "CrashReportUploader: cannot read" << file.fileName();
            continue;
        }
        const QByteArray dump = file.readAll();
        file.close();

        QByteArray answer;
        if (!post(requestBody(dump), &answer))
            continue;
        // Only an exact "ok" body counts, and a dump is counted only if its deletion also
        // succeeds; otherwise it stays and is sent again next time.
        if (answer == "ok") {
            if (QFile::remove(info.absoluteFilePath()))
                ++accepted;
        } else {
            qDebug() << "CrashReportUploader: kept" << info.fileName() << "answer" << answer.left(64);
        }
    }
    return accepted;
}

bool CrashReportUploader::post(const QByteArray& body, QByteArray* answer)
{
    // Rewound so the upload reads from the first byte; the buffer must outlive the reply, which is
    // deleted before this returns.
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    buffer.seek(0);

    QNetworkAccessManager manager;
    // The form encoding that Qt would default to, named so Qt does not warn:
    // the request on the wire is the same.
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = manager.post(request, &buffer);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Queued from stop() on another thread; runs inside the local loop.
    connect(this, &CrashReportUploader::signalAbortRequested, reply, &QNetworkReply::abort);
    // A stop that came before the abort connection existed sent its signal to nobody, so the flag
    // is checked once here.
    if (m_stop)
        reply->abort();
    limit.start(PostWaitMs);
    // When the reply has already finished, for instance after the abort above, exec would wait for
    // a finished signal that was already sent.
    if (!reply->isFinished())
        loop.exec();
    limit.stop();

    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        *answer = reply->readAll();
    else
        qDebug() << "CrashReportUploader: post failed" << reply->errorString();
    // A timeout or stop arrives here as an error, so the dump is kept.
    delete reply;
    return ok;
}

void CrashReportUploader::stop()
{
    m_stop = true;
    emit signalAbortRequested();
}

void CrashReportUploader::slotRun()
{
    emit signalFinished(m_stop ? 0 : uploadAll());
}

CrashReportUploadThread::CrashReportUploadThread(const QString& dumpsFolder, const QUrl& url,
                                                 QObject* parent)
    : QObject(parent)
    , m_uploader(new CrashReportUploader(dumpsFolder, url))
{
    m_thread.setObjectName(QStringLiteral("CrashReportUpload"));
    m_uploader->moveToThread(&m_thread);
    connect(&m_thread, &QThread::started, m_uploader, &CrashReportUploader::slotRun);
    connect(m_uploader, &CrashReportUploader::signalFinished, this,
            &CrashReportUploadThread::signalFinished);
    // The work is one pass: the thread ends with it.
    connect(m_uploader, &CrashReportUploader::signalFinished, &m_thread, &QThread::quit,
            Qt::DirectConnection);
}

CrashReportUploadThread::~CrashReportUploadThread()
{
    stop();
    delete m_uploader;
}

void CrashReportUploadThread::start()
{
    m_thread.start();
}

void CrashReportUploadThread::stop()
{
    m_uploader->stop();
    m_thread.quit();
    m_thread.wait();
}

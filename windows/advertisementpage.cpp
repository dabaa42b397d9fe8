#include "advertisementpage.h"

#include <QDebug>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSettings>

namespace {

// Hands the page's requests on only for web addresses and inline data;
// anything else (files, resources of the program, other schemes) fails as an
// unknown protocol.
class WebOnlyAccess : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        const QUrl url = request.url();
        if (AdvertisementPage::isWebAddress(url) || url.scheme() == QLatin1String("data"))
            return QNetworkAccessManager::createRequest(op, request, data);
        qDebug() << "AdvertisementPage: request refused" << url.toString().left(200);
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl()), nullptr);
    }
};

} // namespace

AdvertisementPage::AdvertisementPage(QObject* parent)
    : QWebPage(parent)
{
    setNetworkAccessManager(new WebOnlyAccess(this));
    QWebSettings* page = settings();
    // QtWebKit 5.212 arms no script watchdog: shouldInterruptJavaScript is
    // never asked and an endless script would hold the window for good. A
    // banner needs no scripts.
    page->setAttribute(QWebSettings::JavascriptEnabled, false);
    page->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    page->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    page->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    page->setAttribute(QWebSettings::JavascriptCanCloseWindows, false);
    page->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    page->setAttribute(QWebSettings::PluginsEnabled, false);
    page->setAttribute(QWebSettings::JavaEnabled, false);
    page->setAttribute(QWebSettings::NotificationsEnabled, false);
    page->setAttribute(QWebSettings::HyperlinkAuditingEnabled, false);

    connect(networkAccessManager(), &QNetworkAccessManager::finished, this, &AdvertisementPage::replyFinished);
    connect(mainFrame(), &QWebFrame::loadStarted, this, [this] {
        m_document = mainFrame()->requestedUrl();
        m_documentStatus = 0;
    });
    connect(this, &QWebPage::loadFinished, this, [this](bool ok) {
        emit shown(ok && m_documentStatus >= 200 && m_documentStatus < 300);
    });
}

bool AdvertisementPage::isWebAddress(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool AdvertisementPage::event(QEvent* event)
{
    bool gesture = event->type() == QEvent::MouseButtonRelease;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        gesture = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    if (!gesture)
        return QWebPage::event(event);
    // The link's navigation is decided while the release is handled.
    m_userGesture = true;
    const bool handled = QWebPage::event(event);
    m_userGesture = false;
    return handled;
}

bool AdvertisementPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                                NavigationType type)
{
    const QUrl url = request.url();
    if (type == NavigationTypeLinkClicked) {
        // One address per click: a click handler's script cannot add more.
        if (m_userGesture && isWebAddress(url)) {
            m_userGesture = false;
            emit addressChosen(url);
        } else {
            qDebug() << "AdvertisementPage: link not followed" << url.toString().left(200);
        }
        return false;
    }
    if (!isWebAddress(url)) {
        qDebug() << "AdvertisementPage: navigation refused" << url.toString().left(200);
        return false;
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QWebPage* AdvertisementPage::createWindow(WebWindowType)
{
    return nullptr;
}

void AdvertisementPage::javaScriptAlert(QWebFrame*, const QString&)
{
}

bool AdvertisementPage::javaScriptConfirm(QWebFrame*, const QString&)
{
    return false;
}

bool AdvertisementPage::javaScriptPrompt(QWebFrame*, const QString&, const QString&, QString*)
{
    return false;
}

bool AdvertisementPage::shouldInterruptJavaScript()
{
    // Never a question: the page is not the user's to wait for. Only an
    // engine with a script watchdog asks.
    qDebug() << "AdvertisementPage: a script that ran too long was stopped";
    return true;
}

void AdvertisementPage::replyFinished(QNetworkReply* reply)
{
    if (reply->request().originatingObject() != mainFrame() || reply->url() != m_document)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status >= 300 && status < 400 && next.isValid())
        m_document = reply->url().resolved(next);
    else
        m_documentStatus = status;
}

#ifndef ADVERTISEMENTPAGE_H
#define ADVERTISEMENTPAGE_H

#include <QUrl>
#include <QWebPage>

class QNetworkReply;

// The advertisement strip's page: remote content the service chooses, shown
// in the main window. It loads web addresses only; what is local reaches
// neither files nor other addresses; it runs no scripts (this QtWebKit could
// not stop one that never ends), and should scripts run they open no
// windows, dialogs or other programs and are stopped when they run too long. An address leaves for the desktop only through the user's own
// click (or key) on a web link, one address per click, as addressChosen.
// shown tells, once a load ends, whether the page answered with a page
// (2xx) and is worth the strip's room. GUI thread only.
class AdvertisementPage : public QWebPage
{
    Q_OBJECT

public:
    explicit AdvertisementPage(QObject* parent = nullptr);

    // http and https: the only addresses the strip loads or hands on.
    static bool isWebAddress(const QUrl& url);

    bool event(QEvent* event) override;
    bool shouldInterruptJavaScript() override;

signals:
    void addressChosen(const QUrl& url);
    void shown(bool worthShowing);

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;
    QWebPage* createWindow(WebWindowType type) override;
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
    bool javaScriptConfirm(QWebFrame* frame, const QString& message) override;
    bool javaScriptPrompt(QWebFrame* frame, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    void replyFinished(QNetworkReply* reply);

    // Set only while the user's own click or key press is being handled.
    bool m_userGesture = false;
    // The main document's address (after redirects) and its answer.
    QUrl m_document;
    int m_documentStatus = 0;
};

#endif

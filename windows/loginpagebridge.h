#ifndef LOGINPAGEBRIDGE_H
#define LOGINPAGEBRIDGE_H

#include <QObject>

// The object the registration page sees as "dovrecan". The page is remote
// content and may call every public slot of what it is given, those QObject
// brings included: this object offers backToLogin() and refuses to be
// deleted by the page, so nothing the page calls can take the form away.
class LoginPageBridge : public QObject
{
    Q_OBJECT

public:
    explicit LoginPageBridge(QObject* parent = nullptr);

public slots:
    void backToLogin();

signals:
    void signalBackToLogin();

protected:
    // Ignores deleteLater(); the owner deletes it.
    bool event(QEvent* event) override;
};

#endif

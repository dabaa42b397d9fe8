#ifndef CUSERSOPERATIONS_H
#define CUSERSOPERATIONS_H

#include "mtkconfig.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>

class CDataModels;
class CDeclarativeView;
class OmbrixAccount;
class VSignalsDispatcher;

// The QML pages' way into the client, published as "usersOperations": adding,
// deleting and following users, the own personal data and privacy switches,
// opening pages and users' views, and calling functions of the view host's
// pages. QML calls it on the GUI thread. deleteUser, the two adds,
// updatePersonalData, loadWidget and switchUserView hand their work to jobs
// on the global thread pool that nobody waits for; they report only through
// the event hub. The rest run on the GUI thread, server calls included.
//
// What they change and tell outside the account comes from their
// environment, handed over once by the owner. The message boxes, the file
// picker and the link opener are replaceable, so tests answer and capture
// them.
class CUsersOperations : public QObject
{
    Q_OBJECT

public:
    // Asked whenever an operation runs, on the GUI thread or a job's pool
    // thread; an empty source does nothing and answers null.
    struct Environment
    {
        std::function<QSharedPointer<OmbrixAccount>()> account;
        std::function<VSignalsDispatcher*()> dispatcher;
        // The models the operations trim and reload; they outlive the operations.
        CDataModels* models = nullptr;
        // Stores the account and sends it to the server; blocks.
        std::function<void()> saveAccount;
        // Uploads the own vCard and tells the users who see it.
        std::function<void()> announceOwnVCard;
        // Queues a record for a user through the server until it is taken.
        std::function<void(const QString& user, const MtkConfig& record)> queueForUser;
        // The root object of the page shown now.
        std::function<QObject*()> pageRoot;
        // The view host's info panel, null until it is handed over.
        std::function<CDeclarativeView*()> infoPanel;
    };

    // True for OK; the box offers OK and Cancel with Cancel the default.
    using Question = std::function<bool(const QString& title, const QString& text)>;
    using Notice = std::function<void(const QString& title, const QString& text)>;
    // An image file's path, empty when cancelled.
    using FilePicker = std::function<QString(const QString& caption, const QString& folder, const QString& filter)>;
    using Opener = std::function<bool(const QUrl& url)>;

    explicit CUsersOperations(Environment environment, QObject* parent = nullptr);

    void setQuestion(Question question) { m_question = std::move(question); }
    void setNotice(Notice notice) { m_notice = std::move(notice); }

    // Why user, the own user or a contact already, is not added again.
    static QString notAddedText(const QString& ownName, const QString& user);
    void setFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    Q_INVOKABLE void deleteUser(QString user);
    Q_INVOKABLE void addUser();
    Q_INVOKABLE void editPersonalData();
    Q_INVOKABLE void addContact(QString user);
    Q_INVOKABLE void setUser(QString user);
    Q_INVOKABLE void showWidget(QString name);
    Q_INVOKABLE void loadWidget(QString mainSource, QString infoSource);
    Q_INVOKABLE bool addUserToContacts(QString user, QString fullName, QString city);
    Q_INVOKABLE QString openFileDialog();
    Q_INVOKABLE void updatePersonalData(QVariant data);
    Q_INVOKABLE void activateLink(QString link);
    Q_INVOKABLE void showDashBoard();
    Q_INVOKABLE QString getUsername();
    Q_INVOKABLE QVariant getUserInfo(QString user);
    Q_INVOKABLE void switchUserView(QString user, QString params, bool flag);
    Q_INVOKABLE bool followUser(QString user);
    Q_INVOKABLE bool stopFollowUser(QString user);
    Q_INVOKABLE bool removeUserFromFollowers(QString user);
    Q_INVOKABLE bool setPrivacySettings(QString key, bool value);
    Q_INVOKABLE bool getPrivacySettings(QString key);
    Q_INVOKABLE void savePrivacySettings();

    // Call a function of the page view's root object with the arguments as
    // QVariants; a missing function or no page does nothing.
    Q_INVOKABLE void invokeQmlCommand(QString method);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                      QVariant a5);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                      QVariant a5, QVariant a6);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                      QVariant a5, QVariant a6, QVariant a7);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                      QVariant a5, QVariant a6, QVariant a7, QVariant a8);
    Q_INVOKABLE void invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                      QVariant a5, QVariant a6, QVariant a7, QVariant a8, QVariant a9);

    // The same for the info panel's root object; before the view host has
    // handed its info panel over, nothing happens.
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                             QVariant a5);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                             QVariant a5, QVariant a6);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                             QVariant a5, QVariant a6, QVariant a7);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                             QVariant a5, QVariant a6, QVariant a7, QVariant a8);
    Q_INVOKABLE void invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                             QVariant a5, QVariant a6, QVariant a7, QVariant a8, QVariant a9);

    // The key/value map of a view switch: "|"-separated, empty parts
    // dropped, a last key without a value dropped.
    static QMap<QString, QVariant> parseViewParameters(const QString& params);

private:
    void deleteJob(QString user);
    void contactJob(QString user, QString fullName, QString city);
    void personalDataJob(QVariant data);
    void loadWidgetJob(QString mainSource, QString infoSource);
    void switchUserViewJob(QString user, QString params, bool flag);

    void announceAddedContact();
    void announceNotAdded(const QString& reason);
    void invokePage(const QString& method, const QVariantList& arguments);
    void invokeInfoPanel(const QString& method, const QVariantList& arguments);

    QSharedPointer<OmbrixAccount> loggedInAccount() const;
    // The account, or null with a debug line naming what could not be done.
    QSharedPointer<OmbrixAccount> accountFor(const char* operation) const;
    QString ownName() const;
    // Null when the environment has none.
    VSignalsDispatcher* dispatcher() const;
    void saveAccount() const;
    void announceOwnVCard() const;

    Environment m_environment;
    Question m_question;
    Notice m_notice;
    FilePicker m_filePicker;
    Opener m_opener;
};

#endif

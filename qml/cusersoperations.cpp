/*
 * Carries out the QML pages' user operations against the logged-in account. It reaches the
 * account, event hub, models and the save and announce hooks only through the Environment
 * callbacks; each callback is asked anew per call, and each function hook is checked before use.
 * Deleting, adding contacts, saving personal data, loading pages and switching views start a
 * private job on the global thread pool, and the public method returns at once. Those jobs report
 * through the dispatcher and saveAccount. Following, unfollowing and removing followers run on the
 * calling thread and then reload the matching model. Confirmations and notices go through the
 * replaceable question and notice hooks, and page function calls go through invokeOn with up to
 * nine QVariant arguments.
 */
#include "cusersoperations.h"

#include "cdatamodels.h"
#include "cdeclarativeview.h"
#include "cqmlresourcesprovider.h"
#include "mainservercommands.h"
#include "ombrixaccount.h"
#include "psettings.h"
#include "usernames.h"
#include "vdatastructure.h"
#include "vservercommands.h"
#include "vsignalsdispatcher.h"
#include "waitmsec.h"

#include <QBuffer>
#include <QDate>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QTimer>
#include <QtConcurrent>

namespace {

// Finds the contact's own structure: the child of the contacts tree whose "section" value equals
// user. It is null when there is no account, no contacts tree or no such child.
VDataStructurePtr contactNode(const QSharedPointer<OmbrixAccount>& account, const QString& user)
{
    const VDataStructurePtr contacts = account ? account->getContacts() : VDataStructurePtr();
    return contacts ? contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr())
                    : VDataStructurePtr();
}

// A picture file chosen on the page, as a path or a "file:" URL.
QImage pictureFromSource(const QString& source)
{
    const QUrl url(source);
    return QImage(url.isLocalFile() ? url.toLocalFile() : source);
}

// Calls a function of a QML root object by name, passing every argument as a QVariant, which is
// the type QML's untyped function parameters take.
void invokeOn(QObject* target, const QString& method, const QVariantList& arguments)
{
    if (!target) {
        qDebug() << "no QML page to call" << method << "on";
        return;
    }
    // Unfilled slots stay default-constructed with no type name, which invokeMethod treats as the
    // end of the argument list; arguments past the ninth are dropped.
    QGenericArgument argument[9];
    for (int i = 0; i < arguments.size() && i < 9; ++i)
        argument[i] = Q_ARG(QVariant, arguments.at(i));
    // Fails, and only logs, when no function of that name takes that many arguments, e.g. calling
    // a one-parameter function with two.
    if (!QMetaObject::invokeMethod(target, method.toLatin1().constData(), argument[0], argument[1], argument[2],
                                   argument[3], argument[4], argument[5], argument[6], argument[7], argument[8]))
        qDebug() << "the QML page has no function" << method << "of" << arguments.size() << "arguments";
}

} // namespace

// The default hooks show modal Qt dialogs with no parent window; tests replace them through the
// setters.
CUsersOperations::CUsersOperations(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_question([](const QString& title, const QString& text) {
          // Any answer other than OK, Cancel included, counts as no.
          return QMessageBox::question(nullptr, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                       QMessageBox::Cancel)
              == QMessageBox::Ok;
      })
    , m_notice([](const QString& title, const QString& text) {
          QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
      })
    , m_filePicker([](const QString& caption, const QString& folder, const QString& filter) {
          return QFileDialog::getOpenFileName(nullptr, caption, folder, filter);
      })
    , m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

// Asked on every call, so a logout between two calls is seen; null when the environment has no
// account source or that source answers null.
QSharedPointer<OmbrixAccount> CUsersOperations::loggedInAccount() const
{
    return m_environment.account ? m_environment.account() : QSharedPointer<OmbrixAccount>();
}

QSharedPointer<OmbrixAccount> CUsersOperations::accountFor(const char* operation) const
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account)
        qDebug() << "no account to" << operation;
    return account;
}

// Empty when there is no account; savePrivacySettings relies on that to skip saving.
QString CUsersOperations::ownName() const
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    return account ? account->getUserName() : QString();
}

VSignalsDispatcher* CUsersOperations::dispatcher() const
{
    return m_environment.dispatcher ? m_environment.dispatcher() : nullptr;
}

// Does nothing when the hook is empty. The hook blocks, which is why the follow operations run it
// on the pool.
void CUsersOperations::saveAccount() const
{
    if (m_environment.saveAccount)
        m_environment.saveAccount();
}

void CUsersOperations::announceOwnVCard() const
{
    if (m_environment.announceOwnVCard)
        m_environment.announceOwnVCard();
}

// Confirms on the GUI thread, then hands the deletion to a pool job and returns without waiting;
// Cancel changes nothing.
void CUsersOperations::deleteUser(QString user)
{
    if (!m_question(tr("Delete Contact"), tr("Do you want to delete this Contact?")))
        return;
    QtConcurrent::run(this, &CUsersOperations::deleteJob, user);
}

// Runs on a pool thread after a 100 ms pause and takes the account only then, so if there is no
// account by then, nothing is changed.
void CUsersOperations::deleteJob(QString user)
{
    waitMsec(100);
    const QSharedPointer<OmbrixAccount> account = accountFor("delete a contact");
    if (!account)
        return;
    // The list row goes first, then the server connection, then the stored contact, then the
    // event; the save comes last, so the saved account no longer holds the contact.
    m_environment.models->usersList()->deleteContact(user);
    VServerCommands::DisconnectFromUser(user, account->getUserName());
    account->getContacts()->DeleteStructure(contactNode(account, user));
    if (VSignalsDispatcher* events = dispatcher())
        events->contactDeleted(user);
    saveAccount();
}

void CUsersOperations::addUser()
{
    showWidget(QStringLiteral("findusers"));
}

void CUsersOperations::editPersonalData()
{
    showWidget(QStringLiteral("editprofile"));
}

// Refuses silently: an unusable name, the own name in exactly the same case, or an existing
// contact just returns. Unlike addUserToContacts, "Anna" and "anna" count as different names here.
void CUsersOperations::addContact(QString user)
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account || !UserNames::isUsable(user) || user == account->getUserName() || account->checkUserExist(user))
        return;
    const VDataStructurePtr contacts = account->getContacts();
    // The name and an empty city are written at once; the job fills full name and city from the
    // vCard when the server returns one.
    contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8(), true);
    contacts->setSetting(user + QStringLiteral("/city"), QByteArray(), true);
    QtConcurrent::run(this, &CUsersOperations::contactJob, user, QString(), QString());
    announceAddedContact();
}

// Answers true once the contact is written and its job started. It answers false with no message
// for an unusable name or no account, and false with a notice for the own name or an existing
// contact.
bool CUsersOperations::addUserToContacts(QString user, QString fullName, QString city)
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    if (!account || !UserNames::isUsable(user))
        return false;
    // The own name in any letter case: the server knows names regardless of case.
    if (user.compare(account->getUserName(), Qt::CaseInsensitive) == 0 || account->checkUserExist(user)) {
        announceNotAdded(notAddedText(account->getUserName(), user));
        return false;
    }
    const VDataStructurePtr contacts = account->getContacts();
    contacts->setSetting(user + QStringLiteral("/username"), user.toUtf8(), true);
    // The caller's full name and city are stored now and stay if the server has no vCard;
    // otherwise contactJob overwrites them.
    contacts->setSetting(user + QStringLiteral("/fullName"), fullName.toUtf8(), true);
    contacts->setSetting(user + QStringLiteral("/city"), city.toUtf8(), true);
    QtConcurrent::run(this, &CUsersOperations::contactJob, user, fullName, city);
    announceAddedContact();
    return true;
}

// Shown once the QML call has returned: the job's row arrives meanwhile, and
// a box's nested event loop must not run model changes under the calling
// delegate.
void CUsersOperations::announceAddedContact()
{
    // The lambda is bound to this, so the notice is dropped if the operations object is destroyed
    // before the event loop runs it.
    QTimer::singleShot(0, this, [this] {
        m_notice(tr("Adding User"),
                 tr("User has been added to your contacts. User will be visible in your Contact List soon"));
    });
}

// Decides by name alone. With own name "Anna", user "ANNA" gives the self text, and user "bob"
// gives "bob is already one of your contacts.".
QString CUsersOperations::notAddedText(const QString& ownName, const QString& user)
{
    return user.compare(ownName, Qt::CaseInsensitive) == 0 ? tr("You cannot add yourself to your contacts.")
                                                           : tr("%1 is already one of your contacts.").arg(user);
}

void CUsersOperations::announceNotAdded(const QString& reason)
{
    // Deferred like announceAddedContact; reason is captured by value, so the caller's string need
    // not live on.
    QTimer::singleShot(0, this, [this, reason] { m_notice(tr("Adding User"), reason); });
}

// On a pool thread, fetches the contact's vCard and status from the server and attaches the vCard
// under the contact. It then connects to the user, tells the event hub and saves.
void CUsersOperations::contactJob(QString user, QString fullName, QString city)
{
    Q_UNUSED(fullName)
    Q_UNUSED(city)
    // The user may have logged out since the contact was added.
    const QSharedPointer<OmbrixAccount> account = accountFor("add a contact");
    if (!account)
        return;
    const VDataStructurePtr contacts = account->getContacts();
    const VDataStructurePtr vcard = MainServerCommands::getUserVCard(user);
    if (vcard) {
        // Tagged with section "vcard" before being attached, the same key getUserInfo reads it
        // back by.
        vcard->sv(QStringLiteral("section"), QStringLiteral("vcard"), true);
        // When no node for the contact is found, the fetched vCard is not stored and the names
        // stay as written.
        if (const VDataStructurePtr contact = contactNode(account, user)) {
            contact->AddStructure(vcard);
            contacts->setSetting(user + QStringLiteral("/fullName"), vcard->gv(QStringLiteral("fullName")).toUtf8(),
                                 true);
            contacts->setSetting(user + QStringLiteral("/city"), vcard->gv(QStringLiteral("city")).toUtf8(), true);
        }
    }
    const MtkConfig status = MainServerCommands::getUserStatus(user);
    // The status reply keys each user as "user::" plus the name, e.g. "user::bob" for bob.
    contacts->setSetting(user + QStringLiteral("/status"), status[QStringLiteral("user::") + user], false);
    // Connects whether or not a vCard came back.
    VServerCommands::ConnectToUser(user, account->getUserName());
    if (VSignalsDispatcher* events = dispatcher())
        events->newContactAdded(user);
    saveAccount();
}

// An empty name is passed on as is; showDashBoard sends one before showing the dashboard.
void CUsersOperations::setUser(QString user)
{
    if (VSignalsDispatcher* events = dispatcher())
        events->userActivated(user);
}

void CUsersOperations::showWidget(QString name)
{
    if (VSignalsDispatcher* events = dispatcher())
        events->showWidget(name);
}

// Returns at once; the dispatcher's loadWidget is then called from a pool thread, not the GUI
// thread.
void CUsersOperations::loadWidget(QString mainSource, QString infoSource)
{
    QtConcurrent::run(this, &CUsersOperations::loadWidgetJob, mainSource, infoSource);
}

void CUsersOperations::loadWidgetJob(QString mainSource, QString infoSource)
{
    if (VSignalsDispatcher* events = dispatcher())
        events->loadWidget(mainSource, infoSource);
}

// Starts in the folder last used and stores the picked file's folder for next time, e.g.
// /home/u/pics/a.png stores /home/u/pics. A cancelled dialog returns empty and keeps the stored
// folder.
QString CUsersOperations::openFileDialog()
{
    const QString folder = PSettings::GetValue(QStringLiteral("lastopendirectory")).toString();
    const QString file = m_filePicker(tr("Open File"), folder, tr("Images (*.png *.xpm *.jpg)"));
    if (!file.isEmpty())
        PSettings::SetValue(QStringLiteral("lastopendirectory"), QFileInfo(file).absolutePath());
    return file;
}

void CUsersOperations::updatePersonalData(QVariant data)
{
    // The modal notice is shown and closed before the job is even started, so it appears also when
    // the job then finds no account.
    m_notice(tr("Saving Account"), tr("Your Account has been saved"));
    QtConcurrent::run(this, &CUsersOperations::personalDataJob, data);
}

// A list shorter than six entries leaves the missing ones as stored.
void CUsersOperations::personalDataJob(QVariant data)
{
    // Entries by position: 0 full name, 1 gender as a number (empty clears it), 2 city, 3 country,
    // 4 age, 5 avatar source. A source starting with "avatar:" is taken as the picture already
    // stored and left alone.
    const QStringList list = data.toStringList();
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    // The account must also have a name; without one nothing is written.
    const bool haveAccount = account && !account->getUserName().isEmpty();

    QByteArray avatar;
    // The picture is scaled to fit 200 by 200 keeping its shape, e.g. 400x300 becomes 200x150, and
    // is stored as PNG bytes. A file that does not load keeps the stored avatar.
    if (list.size() > 5 && !list.at(5).startsWith(QLatin1String("avatar:"))) {
        const QImage picture = pictureFromSource(list.at(5));
        if (picture.isNull())
            qDebug() << "the new avatar does not load, the stored one stays:" << list.at(5);
        else if (haveAccount)
            avatar = CQmlResourcesProvider::toPng(
                picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (!haveAccount)
        return;
    if (list.size() < 6)
        qDebug() << "personal data with" << list.size() << "of 6 entries: the others stay as stored";

    const VDataStructurePtr vcard = account->getVCard();
    if (list.size() > 0)
        vcard->sv(QStringLiteral("fullName"), list.at(0), true);
    if (list.size() > 1) {
        if (list.at(1).isEmpty())
            vcard->sv(QStringLiteral("gender"), QString(), true);
        else
            vcard->SetValue(QStringLiteral("gender"), list.at(1).toInt(), true);
    }
    if (list.size() > 2)
        vcard->sv(QStringLiteral("city"), list.at(2), true);
    if (list.size() > 3)
        vcard->sv(QStringLiteral("country"), list.at(3), true);
    if (list.size() > 4) {
        // An age is stored as a birth year: 30 gives the current year minus 30, which getUserInfo
        // turns back into 30 within the same year. Empty clears it; text that is not a decimal
        // number leaves it.
        bool number = false;
        const int age = list.at(4).toInt(&number, 10);
        if (list.at(4).isEmpty())
            vcard->sv(QStringLiteral("birthdate"), QString(), true);
        else if (number)
            vcard->sv(QStringLiteral("birthdate"), QString::number(QDate::currentDate().addYears(-age).year()), true);
        else
            qDebug() << "age is not a number, the birth date stays:" << list.at(4);
    }
    // Empty when no new picture was given or it did not load, so the stored avatar stays.
    if (!avatar.isEmpty())
        vcard->SetValue(QStringLiteral("avatar"), avatar, true);

    // Saved and announced first, then the privacy settings go to the server, then the event tells
    // the pages.
    saveAccount();
    announceOwnVCard();
    MainServerCommands::updatePrivacySettings(account->getUserName(), account->serializePrivacySettings());
    if (VSignalsDispatcher* events = dispatcher())
        events->personalDataChanged();
}

void CUsersOperations::activateLink(QString link)
{
    // The opener's answer, whether the link opened, is dropped.
    m_opener(QUrl(link));
}

void CUsersOperations::showDashBoard()
{
    setUser(QString());
    if (VSignalsDispatcher* events = dispatcher())
        events->showDashboard();
}

QString CUsersOperations::getUsername()
{
    return ownName();
}

// Answers six strings: user, full name, country, city, gender, age. Country comes before city, the
// reverse of personalDataJob's input. With no vCard, the answer is an empty list.
QVariant CUsersOperations::getUserInfo(QString user)
{
    const VDataStructurePtr contact = contactNode(loggedInAccount(), user);
    // A contact's stored vCard is used; for anyone else it is fetched from the server during the
    // call.
    const VDataStructurePtr vcard =
        contact ? contact->getSettingStructure(QStringLiteral("vcard")) : MainServerCommands::getUserVCard(user);
    if (!vcard)
        return QStringList();
    QString age = vcard->gv(QStringLiteral("birthdate"));
    // The stored birth year becomes an age: a year thirty years back gives "30".
    if (!age.isEmpty())
        age = QString::number(QDate::currentDate().year() - age.toInt(nullptr, 10));
    QString fullName = vcard->gv(QStringLiteral("fullName"));
    // Falls back to the user name, so the second entry is empty only when user is.
    if (fullName.isEmpty())
        fullName = user;
    return QStringList{user,
                       fullName,
                       vcard->gv(QStringLiteral("country")),
                       vcard->gv(QStringLiteral("city")),
                       vcard->gv(QStringLiteral("gender")),
                       age};
}

void CUsersOperations::switchUserView(QString user, QString params, bool flag)
{
    // Returns at once; the job waits 100 ms on a pool thread and then passes the parsed parameters
    // to the dispatcher.
    QtConcurrent::run(this, &CUsersOperations::switchUserViewJob, user, params, flag);
}

QMap<QString, QVariant> CUsersOperations::parseViewParameters(const QString& params)
{
    // Example: "a|1|b|2|c" gives {a: "1", b: "2"} with a debug line for c, and a repeated key
    // keeps its last value.
    const QStringList parts = params.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.size() % 2 != 0)
        qDebug() << "view parameters end in a key without a value, dropped:" << parts.last();
    QMap<QString, QVariant> map;
    // Pairs by position after empty parts are dropped, so an empty value shifts the pairing:
    // "a||b|2" gives {a: "b"} and drops 2.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        map.insert(parts.at(i), parts.at(i + 1));
    return map;
}

void CUsersOperations::switchUserViewJob(QString user, QString params, bool flag)
{
    waitMsec(100);
    if (VSignalsDispatcher* events = dispatcher())
        events->switchUserView(user, parseViewParameters(params), flag);
}

bool CUsersOperations::followUser(QString user)
{
    // Answers false for an unusable name or no account, true otherwise. The blocking save runs on
    // the pool, while the notice and the model reload stay on the calling thread.
    if (!UserNames::isUsable(user))
        return false;
    const QSharedPointer<OmbrixAccount> account = accountFor("follow a user");
    if (!account)
        return false;
    account->followUser(user);
    VServerCommands::ConnectToUser(user, account->getUserName());
    QtConcurrent::run([this] { saveAccount(); });
    m_notice(tr("Follow user"), tr("User has been added to your list of people you follow."));
    // Rebuilt from the account, which already lists the new user.
    m_environment.models->youFollow()->load();
    return true;
}

bool CUsersOperations::stopFollowUser(QString user)
{
    // Cancel answers true with nothing changed; false comes only when there is no account after
    // the question.
    if (!m_question(tr("Stop Following User"), tr("Do you want to stop following selected user?")))
        return true;
    // Taken after the question: the user may have logged out meanwhile.
    const QSharedPointer<OmbrixAccount> account = accountFor("stop following a user");
    if (!account)
        return false;
    account->stopFollowUser(user);
    VServerCommands::DisconnectFromUser(user, account->getUserName());
    QtConcurrent::run([this] { saveAccount(); });
    m_notice(tr("Follow User"), tr("User has been removed from your list of people you follow."));
    m_environment.models->youFollow()->load();
    return true;
}

bool CUsersOperations::removeUserFromFollowers(QString user)
{
    // Cancel answers true with nothing changed. Otherwise it disconnects on the server and queues
    // a "Local::RemoveUserFromFollowers" record naming the own user, for the removed follower. It
    // then reloads the followers list for the own user.
    if (!m_question(tr("Remove User from Followers"), tr("Do you want to remove selected User from Followers?")))
        return true;
    const QSharedPointer<OmbrixAccount> account = accountFor("remove a follower");
    if (!account)
        return false;
    const QString own = account->getUserName();
    // Here the own user is the one followed, hence the reverse order.
    VServerCommands::DisconnectFromUser(own, user);
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QStringLiteral("Local::RemoveUserFromFollowers"), true);
    record.sv(QStringLiteral("username"), own, true);
    // Without a queue hook the record is built but not sent.
    if (m_environment.queueForUser)
        m_environment.queueForUser(user, VServerCommands::prepareExchangeCommand(user, record, account));
    m_environment.models->followers()->load(own);
    return true;
}

// Changes only the in-memory account and always answers true; nothing is stored until
// savePrivacySettings runs.
bool CUsersOperations::setPrivacySettings(QString key, bool value)
{
    if (const QSharedPointer<OmbrixAccount> account = loggedInAccount())
        account->setAccountPrivacy(key, value);
    return true;
}

bool CUsersOperations::getPrivacySettings(QString key)
{
    const QSharedPointer<OmbrixAccount> account = loggedInAccount();
    // False also when there is no account.
    return account && account->getAccountPrivacy(key);
}

void CUsersOperations::savePrivacySettings()
{
    // Saves and announces on the calling thread, blocking it; nothing happens without an own name.
    if (ownName().isEmpty())
        return;
    saveAccount();
    announceOwnVCard();
}

void CUsersOperations::invokePage(const QString& method, const QVariantList& arguments)
{
    // The page root is asked at call time, so calls reach the page shown now; with no hook,
    // invokeOn only logs.
    invokeOn(m_environment.pageRoot ? m_environment.pageRoot() : nullptr, method, arguments);
}

void CUsersOperations::invokeInfoPanel(const QString& method, const QVariantList& arguments)
{
    // Asks the panel for its root at each call; before the panel is handed over only a debug line
    // results.
    CDeclarativeView* panel = m_environment.infoPanel ? m_environment.infoPanel() : nullptr;
    if (!panel) {
        qDebug() << "no info panel yet to call" << method << "on";
        return;
    }
    invokeOn(panel->pageRootObject(), method, arguments);
}

// These overloads only pack zero to nine arguments into a list, so QML can call with any count up
// to nine.
void CUsersOperations::invokeQmlCommand(QString method)
{
    invokePage(method, {});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1)
{
    invokePage(method, {a1});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2)
{
    invokePage(method, {a1, a2});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3)
{
    invokePage(method, {a1, a2, a3});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4)
{
    invokePage(method, {a1, a2, a3, a4});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                        QVariant a5)
{
    invokePage(method, {a1, a2, a3, a4, a5});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                        QVariant a5, QVariant a6)
{
    invokePage(method, {a1, a2, a3, a4, a5, a6});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                        QVariant a5, QVariant a6, QVariant a7)
{
    invokePage(method, {a1, a2, a3, a4, a5, a6, a7});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                        QVariant a5, QVariant a6, QVariant a7, QVariant a8)
{
    invokePage(method, {a1, a2, a3, a4, a5, a6, a7, a8});
}

void CUsersOperations::invokeQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                        QVariant a5, QVariant a6, QVariant a7, QVariant a8, QVariant a9)
{
    invokePage(method, {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}

// Packs zero to nine arguments for the info panel, like invokeQmlCommand does for the page.
void CUsersOperations::invokeToolbarQmlCommand(QString method)
{
    invokeInfoPanel(method, {});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1)
{
    invokeInfoPanel(method, {a1});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2)
{
    invokeInfoPanel(method, {a1, a2});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3)
{
    invokeInfoPanel(method, {a1, a2, a3});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4)
{
    invokeInfoPanel(method, {a1, a2, a3, a4});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                               QVariant a5)
{
    invokeInfoPanel(method, {a1, a2, a3, a4, a5});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                               QVariant a5, QVariant a6)
{
    invokeInfoPanel(method, {a1, a2, a3, a4, a5, a6});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                               QVariant a5, QVariant a6, QVariant a7)
{
    invokeInfoPanel(method, {a1, a2, a3, a4, a5, a6, a7});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                               QVariant a5, QVariant a6, QVariant a7, QVariant a8)
{
    invokeInfoPanel(method, {a1, a2, a3, a4, a5, a6, a7, a8});
}

void CUsersOperations::invokeToolbarQmlCommand(QString method, QVariant a1, QVariant a2, QVariant a3, QVariant a4,
                                               QVariant a5, QVariant a6, QVariant a7, QVariant a8, QVariant a9)
{
    invokeInfoPanel(method, {a1, a2, a3, a4, a5, a6, a7, a8, a9});
}

/*
 * Holds one user's followers as rows whose text is the add time in epoch seconds. load fills them
 * from the follower stream as far as privacy allows, filterResults swaps rows between the model
 * and a held-back list, and add and remove edit both. Each entry point called off the model's
 * thread queues itself there and returns.
 */
#include "cfollowers.h"

#include "followersstream.h"
#include "ombrixaccount.h"

#include <QMap>
#include <QStandardItem>

namespace {

const QString EveryoneCanSeeMyFollowers = QStringLiteral("everyonecanseemyfollowers");
const QString ContactsCanSeeMyFollowers = QStringLiteral("contactscanseemyfollowers");
const QString ShowProfileInOtherUsers = QStringLiteral("showprofileinotherusers");

// The text is the key of every sort in this file; the name and the date go into the roles the page
// binds to.
QStandardItem* followerRow(const QString& user, const QDateTime& date)
{
    QStandardItem* item = new QStandardItem(QString::number(date.toSecsSinceEpoch()));
    item->setData(user, CFollowers::UserNameRole);
    item->setData(date, CFollowers::AddDateRole);
    return item;
}

// Case-insensitive substring test; an empty filter matches every name, so filterResults("") shows
// all rows again.
bool matches(const QString& text, const QString& filter)
{
    return filter.isEmpty() || text.toLower().contains(filter.toLower());
}

} // namespace

CFollowers::CFollowers(const CModelEnvironment& environment, QObject* parent)
    : CListModel({{CFollowers::UserNameRole, "username"}, {CFollowers::AddDateRole, "addDate"}}, parent)
    , m_environment(environment)
{
}

CFollowers::~CFollowers()
{
    dropHeldBack();
}

void CFollowers::dropHeldBack()
{
    qDeleteAll(m_heldBack);
    m_heldBack.clear();
}

void CFollowers::load(QString user)
{
    if (deferToOwnThread([this, user] { load(user); }))
        return;
    // Rows held back from the previous list belong to whoever was shown then;
    // kept, a later filter would show them among this user's followers.
    dropHeldBack();

    const QSharedPointer<OmbrixAccount> account = m_environment.account();
    const QString own = account ? account->getUserName() : QString();
    const bool ownList = !own.isEmpty() && user == own;
    const CPrivacySettings privacy = m_environment.privacy();
    privacy.sync(QStringList{user});

    // Visible when it is the account's own list, when the user shows followers to everyone, or,
    // when shown to contacts only, when the account's setting "accepted/" plus the user is "1".
    bool visible = ownList || privacy.get(user, EveryoneCanSeeMyFollowers);
    if (!visible && privacy.get(user, ContactsCanSeeMyFollowers))
        visible = account && account->getSetting(QStringLiteral("accepted/") + user) == "1";
    // A hidden list reads as an empty stream, which ends in no rows.
    const QByteArray stream = visible ? m_environment.followers(user) : QByteArray();

    // A later pair of the same name replaces the earlier date.
    QMap<QString, QDateTime> dates;
    QStringList names;
    // For example, (anna, t1) then (anna, t2) leaves one row for anna with t2, while names still
    // lists anna twice.
    for (const FollowersStream::Follower& follower : FollowersStream::read(stream)) {
        dates.insert(follower.first, follower.second);
        names.append(follower.first);
    }
    if (!names.isEmpty())
        privacy.sync(names);

    QList<QStandardItem*> rows;
    for (auto it = dates.constBegin(); it != dates.constEnd(); ++it) {
        if (ownList || privacy.get(it.key(), ShowProfileInOtherUsers))
            rows.append(followerRow(it.key(), it.value()));
    }
    replaceRows(rows, Qt::DescendingOrder);
}

void CFollowers::filterResults(QString filter)
{
    if (deferToOwnThread([this, filter] { filterResults(filter); }))
        return;
    // Every shown row moves to m_heldBack first, so nothing is lost when the filter narrows; the
    // matching rows are then taken back out.
    resetRows([&] {
        for (int i = rowCount() - 1; i >= 0; --i)
            m_heldBack.append(takeRow(i).value(0));
        QList<QStandardItem*> shown;
        for (int i = m_heldBack.size() - 1; i >= 0; --i) {
            if (matches(m_heldBack.at(i)->data(UserNameRole).toString(), filter))
                shown.append(m_heldBack.takeAt(i));
        }
        // No match leaves the model empty.
        if (shown.isEmpty())
            return;
        invisibleRootItem()->appendRows(shown);
        sort(0, Qt::AscendingOrder);
    });
}

void CFollowers::addFollower(QString user, QDateTime date)
{
    if (deferToOwnThread([this, user, date] { addFollower(user, date); }))
        return;
    appendRow(followerRow(user, date));
    sort(0, Qt::DescendingOrder);
}

void CFollowers::removeFollower(QString user)
{
    if (deferToOwnThread([this, user] { removeFollower(user); }))
        return;
    // Walks backwards so removeRow does not shift rows still to be checked; every row with that
    // name goes.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (item(i)->data(UserNameRole).toString() == user)
            removeRow(i);
    }
    // A removed follower must not come back with the next filter either.
    for (int i = m_heldBack.size() - 1; i >= 0; --i) {
        if (m_heldBack.at(i)->data(UserNameRole).toString() == user)
            delete m_heldBack.takeAt(i);
    }
}

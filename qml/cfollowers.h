#ifndef CFOLLOWERS_H
#define CFOLLOWERS_H

#include "clistmodel.h"
#include "cmodelenvironment.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QStandardItem;

// The users who follow a given user ("friendsModel"), newest first after a
// load; a filter hides rows and a later filter can bring them back.
class CFollowers : public CListModel
{
    Q_OBJECT

public:
    enum Roles { UserNameRole = 33, AddDateRole = 34 };

    explicit CFollowers(const CModelEnvironment& environment, QObject* parent = nullptr);
    ~CFollowers() override;

    // Rebuilds the rows with the followers of user, as far as that user's
    // and each follower's privacy settings let the logged-in account see them.
    // The followers page calls it when it is shown.
    Q_INVOKABLE void load(QString user);
    Q_INVOKABLE void filterResults(QString filter);

    void addFollower(QString user, QDateTime date);
    void removeFollower(QString user);

    // Rows the last filter did not show.
    int heldBackCount() const { return m_heldBack.size(); }

private:
    void dropHeldBack();

    CModelEnvironment m_environment;
    QList<QStandardItem*> m_heldBack;
};

#endif

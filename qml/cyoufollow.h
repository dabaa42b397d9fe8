#ifndef CYOUFOLLOW_H
#define CYOUFOLLOW_H

#include "clistmodel.h"
#include "cmodelenvironment.h"

#include <QString>

// The users the logged-in account follows ("peopleYouFollowModel"), by name.
class CYouFollow : public CListModel
{
    Q_OBJECT

public:
    enum Roles { UserNameRole = 33 };

    explicit CYouFollow(const CModelEnvironment& environment, QObject* parent = nullptr);

    // Usable from any thread: the rows are rebuilt on the model's thread.
    void load();
    Q_INVOKABLE void filterResults(QString filter);

private:
    CModelEnvironment m_environment;
};

#endif

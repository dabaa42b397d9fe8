#ifndef CUSERREQUESTSDATAMODEL_H
#define CUSERREQUESTSDATAMODEL_H

#include "clistmodel.h"

#include <QString>

class CUserRequestDetailsDataModel;

// Pending contact requests from the local database ("contactReqestsModel"),
// newest first.
class CUserRequestsDataModel : public CListModel
{
    Q_OBJECT

public:
    enum Roles { UserNameRole = Qt::DisplayRole, UpdateTimeRole = 33, RequestTypeRole = 34 };

    // The pause before the rows are read again after a removal; the caller
    // does not wait for it.
    static constexpr int ReloadDelayMs = 100;

    explicit CUserRequestsDataModel(QObject* parent = nullptr);

    // Reloaded with the requests after each load of this model.
    void setDetails(CUserRequestDetailsDataModel* details);

    Q_INVOKABLE void removeUser(QString user);
    Q_INVOKABLE void acceptContactRequest(QString user, int type);
    Q_INVOKABLE void denyAllRequests();

    // Rebuilds the request rows, then the message rows.
    void load();
    // Stores a request and its message and reloads; from any thread, the
    // work then running on the model's thread.
    bool addRequest(QString user, QString message, int type);

private:
    void reloadLater();

    CUserRequestDetailsDataModel* m_details = nullptr;
};

#endif

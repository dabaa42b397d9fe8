#ifndef CUSERREQUESTDETAILSDATAMODEL_H
#define CUSERREQUESTDETAILSDATAMODEL_H

#include "clistmodel.h"

#include <QString>
#include <QVariant>

class CMainPluginsList;

// The messages that came with the pending requests
// ("contactReqestsDetailsModel"), by user name.
class CUserRequestDetailsDataModel : public CListModel
{
    Q_OBJECT

public:
    enum Roles { UserNameRole = Qt::DisplayRole, MessageRole = 33, RequestTypeRole = 34 };

    // The page name under which the number of messages is reported.
    static QString countName() { return QStringLiteral("vestibule"); }

    explicit CUserRequestDetailsDataModel(QObject* parent = nullptr);

    // Where the number of messages goes after each load.
    void setMainPluginsList(CMainPluginsList* list);

    // The first row's user name and request type (decimal); invalid when
    // there are no rows.
    Q_INVOKABLE QVariant getFirstData();

    void load();

private:
    CMainPluginsList* m_mainPluginsList = nullptr;
};

#endif

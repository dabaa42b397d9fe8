#ifndef GROUPUSERSDATAMODEL_H
#define GROUPUSERSDATAMODEL_H

#include <QStandardItemModel>
#include <QString>

// The members of the group selected last, one row per user name
// ("username"), in ascending code-point order. Published to QML as
// "groupUsersModel"; it keeps its rows until the next reload, also when the
// group is renamed or deleted meanwhile.
class groupUsersDataModel : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int UsernameRole = 33;

    explicit groupUsersDataModel(QObject* parent = nullptr);

    void reload(const QString& groupName);
};

#endif

#ifndef GROUPDATAMODEL_H
#define GROUPDATAMODEL_H

#include <QStandardItemModel>

// The account's contact groups, one row per group name ("name"), in
// ascending code-point order of the names. Published to QML as "groupModel".
class GroupDataModel : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int NameRole = 33;

    explicit GroupDataModel(QObject* parent = nullptr);

    // Refills the rows from the host's account as it is now; without an
    // account the list ends empty.
    void reload();
};

#endif

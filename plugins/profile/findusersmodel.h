#ifndef FINDUSERSMODEL_H
#define FINDUSERSMODEL_H

#include <QStandardItemModel>
#include <QString>

// The users the main server found for the last search, published to QML as
// "findUsersModel": one row per user, named in lower case, in ascending order
// of that name. The rows stay until the next search, across log-out.
class FindUsersModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        FullNameRole = 33,
        UsernameRole,
        CityRole,
        CountryRole
    };

    explicit FindUsersModel(QObject* parent = nullptr);

    // Empties the list, then asks the main server for users matching the
    // text as typed, unless it is shorter than two characters. Blocks the
    // GUI thread until the server answers or the request times out; a
    // refusal or no answer leaves the list empty.
    Q_INVOKABLE void findContacts(QString searchtext);
};

#endif

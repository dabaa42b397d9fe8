#ifndef VPROFILEOPERATIONS_H
#define VPROFILEOPERATIONS_H

#include <QObject>

// Stands beside the profile tables' set-up; it has no operations of its own.
class VProfileOperations : public QObject
{
    Q_OBJECT

public:
    explicit VProfileOperations(QObject* parent = nullptr);
};

// Creates the plug-in's tables "profilegroups" and "profileelements" in the
// logged-in user's database file, through Qt's default connection (not the
// host's "cnn"), unless "profilegroups" is there already. Failures are
// silent. GUI thread only: the default connection lives there.
void createProfileTables();

#endif

#ifndef FILEACCESS_H
#define FILEACCESS_H

#include <QString>

// The account file and the database hold the user's keys and requests: the
// file is kept readable and writable by its owner only. Failures print and
// the caller goes on.
void grantUsersAccess(const QString& path);

#endif

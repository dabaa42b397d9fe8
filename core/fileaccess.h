#ifndef FILEACCESS_H
#define FILEACCESS_H

#include <QByteArray>
#include <QString>

// The account file and the database hold the user's keys and requests: the
// file is kept readable and writable by its owner only. Failures print and
// the caller goes on.
void grantUsersAccess(const QString& path);

// Replaces the file in one step, readable and writable by its owner only
// from its first byte: a crash while writing leaves the old file or the new
// one, never none and never half of one. On failure *error says why.
bool writePrivateFile(const QString& path, const QByteArray& content, QString* error = nullptr);

// A copy of the file beside it, private like the file should have been.
bool copyPrivateFile(const QString& path, const QString& copy);

#endif

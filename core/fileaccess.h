#ifndef FILEACCESS_H
#define FILEACCESS_H

#include <QByteArray>
#include <QList>
#include <QString>

// The account file and the database hold the user's keys and requests: the
// file is kept readable and writable by its owner only. Failures print and
// the caller goes on.
void grantUsersAccess(const QString& path);

// Replaces the file in one step, readable and writable by its owner only
// from its first byte: a crash while writing leaves the old file or the new
// one, never none and never half of one. On failure *error says why.
bool writePrivateFile(const QString& path, const QByteArray& content, QString* error = nullptr);

// As writePrivateFile, but the new file takes the old one's place before it
// reaches the disk: a process killed from then on leaves it whole, and
// syncFile(path) afterwards waits for the disk (the rename too), off the caller's path.
// The content comes in pieces, written one after the other.
bool placePrivateFile(const QString& path, const QList<QByteArray>& content, QString* error = nullptr);
// Waits until the file's content, and its name in its folder, are on the disk.
bool syncFile(const QString& path);

// A copy of the file beside it, private like the file should have been.
bool copyPrivateFile(const QString& path, const QString& copy);

#endif

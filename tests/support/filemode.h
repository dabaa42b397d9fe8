#ifndef FILEMODE_H
#define FILEMODE_H

#include <QFile>
#include <QString>

#include <sys/stat.h>

// A file's or folder's permission bits in octal, as a shell shows them
// ("600", "700"), so that a failed comparison reads at a glance; empty when
// the path does not exist.
inline QString fileMode(const QString& path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QString();
    return QString::number(info.st_mode & 07777, 8);
}

#endif

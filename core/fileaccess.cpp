#include "fileaccess.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

void grantUsersAccess(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFile::setPermissions(absolute, QFile::ReadOwner | QFile::WriteOwner))
        std::printf("SetNamedSecurityInfo Error %u\n", static_cast<unsigned>(QFile(absolute).error()));
}

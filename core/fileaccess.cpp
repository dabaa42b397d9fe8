#include "fileaccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {
const QFile::Permissions OwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
} // namespace

void grantUsersAccess(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFile::setPermissions(absolute, OwnerOnly))
        std::printf("SetNamedSecurityInfo Error %u\n", static_cast<unsigned>(QFile(absolute).error()));
}

bool writePrivateFile(const QString& path, const QByteArray& content, QString* error)
{
    QSaveFile file(path);
    const auto fail = [&file, error] {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // On the temporary file, before any content: a new file would otherwise
    // take the default mode, and a replaced one keeps whatever it had.
    if (!file.setPermissions(OwnerOnly) || file.write(content) != content.size()) {
        fail();
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail();
    return true;
}

bool copyPrivateFile(const QString& path, const QString& copy)
{
    QFile::remove(copy);
    // The copy takes the file's mode; a file left open by an earlier client
    // must not pass that on.
    return QFile::copy(path, copy) && QFile::setPermissions(copy, OwnerOnly);
}

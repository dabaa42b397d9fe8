#include "fileaccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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

bool placePrivateFile(const QString& path, const QList<QByteArray>& content, QString* error)
{
    // A temporary file is private from its first byte.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    const auto fail = [&file, error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!file.open())
        return fail(file.errorString());
    for (const QByteArray& piece : content) {
        if (file.write(piece) != piece.size())
            return fail(file.errorString());
    }
    if (!file.flush())
        return fail(file.errorString());
    file.close();
    // The POSIX rename replaces the old file in one step.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    return true;
}

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    if (!synced)
        return false;
    // The rename that put the file in place is an entry of its folder: a
    // power cut before the folder reaches the disk would bring the old file back.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool placed = ::fsync(folder) == 0;
    ::close(folder);
    return placed;
}

bool copyPrivateFile(const QString& path, const QString& copy)
{
    QFile::remove(copy);
    // The copy takes the file's mode; a file left open by an earlier client
    // must not pass that on.
    return QFile::copy(path, copy) && QFile::setPermissions(copy, OwnerOnly);
}

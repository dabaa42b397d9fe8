#ifndef USERNAMES_H
#define USERNAMES_H

#include "mondrel_global.h"

#include <QString>

// User names that other users and the service send become contact-tree paths
// ("bob/status"), folder and file names (the per-user storage and database)
// and entries of the comma-separated lists sent to the server. The program
// and the plug-in take a name from outside only when it is usable as all of
// these.
namespace UserNames {

// Longest name in UTF-8 bytes: a file name of it with a suffix still fits.
constexpr int MaxBytes = 200;

// Not empty or blank; no "/", "\", "," or control character (NUL included);
// not "." and no ".."; valid UTF-16; at most MaxBytes in UTF-8.
MONDREL_EXPORT bool isUsable(const QString& name);

} // namespace UserNames

#endif

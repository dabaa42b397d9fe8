#ifndef COMMANDRECORD_H
#define COMMANDRECORD_H

#include "mtkconfig.h"

#include <QString>
#include <QStringList>

// A record with a fresh "ID" and this "command". keys: "key=value" each; a
// key with "=" and nothing after it is present and empty.
inline MtkConfig commandRecord(const QString& command, const QStringList& keys = QStringList())
{
    MtkConfig r;
    r.SetID();
    r.sv(QStringLiteral("command"), command);
    for (const QString& pair : keys) {
        const int equals = pair.indexOf(QLatin1Char('='));
        r.sv(pair.left(equals), pair.mid(equals + 1));
    }
    return r;
}

#endif

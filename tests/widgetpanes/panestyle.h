#ifndef PANESTYLE_H
#define PANESTYLE_H

#include "commonresources.h"
#include "qombrixstyle.h"

#include <QApplication>
#include <QFile>

// The program's own look, as its start applies it, so that screenshots show
// the panes as a user sees them.
inline void applyProgramStyle()
{
    ensureCommonResources();
    QFile sheet(QStringLiteral(":/ombrixstyle/Resources/ombrixstyle.stt"));
    if (sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    QApplication::setStyle(new QOmbrixStyle);
}

#endif

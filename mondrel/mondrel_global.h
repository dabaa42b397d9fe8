/*
 * Exports the library's symbols when MONDREL_LIBRARY is defined, imports them otherwise.
 */
#ifndef MONDREL_GLOBAL_H
#define MONDREL_GLOBAL_H

#include <QtCore/qglobal.h>

#if defined(MONDREL_LIBRARY)
#define MONDREL_EXPORT Q_DECL_EXPORT
#else
#define MONDREL_EXPORT Q_DECL_IMPORT
#endif

#endif

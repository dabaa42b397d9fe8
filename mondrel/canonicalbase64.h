#ifndef CANONICALBASE64_H
#define CANONICALBASE64_H

#include "mondrel_global.h"

#include <QByteArray>

// Base64 accepted only in the one form QByteArray::toBase64() writes it: the
// standard alphabet, groups of four, "=" padding at the end only, and zero in
// the bits padding leaves unused. Any other text is refused, so a changed
// character never decodes to the same bytes. One pass, no re-encoding.
namespace CanonicalBase64 {

// The bytes text stands for in *out; false (out emptied) when text is not in
// that form. The empty text is the empty byte array.
MONDREL_EXPORT bool decode(const QByteArray& text, QByteArray* out);

} // namespace CanonicalBase64

#endif

#ifndef TRANSLATION_H
#define TRANSLATION_H

#include <QString>

class QTranslator;

namespace Translation {

// The part of a locale name that selects the translation: from its fourth
// character on, lower-cased ("pl_PL" gives "pl"); names shorter than four
// characters give an empty suffix.
QString localeSuffix(const QString& localeName);

// The compiled-in translation file for a suffix.
QString translationFile(const QString& suffix);

// Loads the translation that localeName selects into translator and
// installs it either way; returns whether a translation was loaded. An empty
// suffix loads nothing and the program runs untranslated.
bool install(QTranslator& translator, const QString& localeName);

} // namespace Translation

#endif

#include "translation.h"

#include "commonresources.h"

#include <QCoreApplication>
#include <QTranslator>

namespace {

// Qt labels the standard buttons of message boxes and input dialogs itself;
// listed here, the ones our dialogs show are in our one translation file.
[[maybe_unused]] const char* const standardButtonTexts[] = {
    QT_TRANSLATE_NOOP("QPlatformTheme", "OK"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "Cancel"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&Yes"),
    QT_TRANSLATE_NOOP("QPlatformTheme", "&No"),
};

} // namespace

namespace Translation {

QString localeSuffix(const QString& localeName)
{
    if (localeName.size() < 4)
        return QString();
    return localeName.mid(3).toLower();
}

QString translationFile(const QString& suffix)
{
    return QStringLiteral(":/Ombrix/Resources/dovrecantr_") + suffix + QStringLiteral(".qm");
}

bool install(QTranslator& translator, const QString& localeName)
{
    ensureCommonResources();
    const QString suffix = localeSuffix(localeName);
    bool loaded = false;
    if (!suffix.isEmpty())
        loaded = translator.load(translationFile(suffix), QCoreApplication::applicationDirPath());
    QCoreApplication::installTranslator(&translator);
    return loaded;
}

} // namespace Translation

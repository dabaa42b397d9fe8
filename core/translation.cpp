#include "translation.h"

#include "commonresources.h"

#include <QCoreApplication>
#include <QTranslator>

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

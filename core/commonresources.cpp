#include "commonresources.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static bool initCommonResources()
{
    Q_INIT_RESOURCE(countriesandstatus);
    return true;
}

void ensureCommonResources()
{
    static const bool done = initCommonResources();
    Q_UNUSED(done)
}

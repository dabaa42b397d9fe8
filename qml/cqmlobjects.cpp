#include "cqmlobjects.h"

CQmlObjects::CQmlObjects(QObject* parent)
    : QObject(parent)
{
}

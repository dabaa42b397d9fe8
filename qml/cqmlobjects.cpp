/*
 * Builds the users-operations member from the environment it is given.
 */
#include "cqmlobjects.h"

CQmlObjects::CQmlObjects(CUsersOperations::Environment operations, QObject* parent)
    : QObject(parent)
    , m_usersOperations(std::move(operations))
{
}

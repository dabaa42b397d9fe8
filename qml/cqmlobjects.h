#ifndef CQMLOBJECTS_H
#define CQMLOBJECTS_H

#include "cusersoperations.h"

#include <QObject>

// The hub's QML context objects other than the models. Its one member, the
// "usersOperations" object, joins it with the QML pages' operations.
class CQmlObjects : public QObject
{
    Q_OBJECT

public:
    explicit CQmlObjects(CUsersOperations::Environment operations, QObject* parent = nullptr);

    CUsersOperations* usersOperations() { return &m_usersOperations; }

private:
    CUsersOperations m_usersOperations;
};

#endif

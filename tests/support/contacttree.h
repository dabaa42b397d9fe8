#ifndef CONTACTTREE_H
#define CONTACTTREE_H

#include "vdatastructure.h"

#include <QString>

// How many "vcard" nodes the contact of that name holds in a contact tree;
// -1 when there is no such contact.
inline int vcardNodeCount(const VDataStructurePtr& contacts, const QString& user)
{
    const VDataStructurePtr contact =
        contacts->GetStructureByValue(QStringLiteral("section"), user, false, VDataStructurePtr());
    if (!contact)
        return -1;
    int count = 0;
    for (int i = 0; i < contact->count(); ++i)
        count += contact->GetStructureByPos(i)->gv(QStringLiteral("section")) == QLatin1String("vcard") ? 1 : 0;
    return count;
}

#endif

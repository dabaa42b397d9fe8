#ifndef CONTACTNAMES_H
#define CONTACTNAMES_H

#include "vdatastructure.h"

#include <QString>
#include <QVector>

// What the contact list shows and searches of each contact node, kept beside
// the contact tree and read again only from a node written since: a keystroke
// in the search field compares kept names instead of reading every record.
class ContactNames
{
public:
    struct Entry
    {
        VDataStructurePtr node;
        quint64 revision = 0;
        QString userName;
        // The full name, or the user name when that is empty.
        QString displayName;
        int status = 0;
        QString foldedUserName;
        QString foldedDisplayName;

        // needle lower-cased; an empty one matches every contact.
        bool matches(const QString& needle) const;
    };

    // One entry per child of contacts, in their order, brought up to date.
    const QVector<Entry>& refresh(const VDataStructurePtr& contacts);
    void clear();

private:
    QVector<Entry> m_entries;
};

#endif

/*
 * Keeps one Entry per contact node and refreshes it in place. refresh walks the children under a
 * single tree lock and rereads a record only when the node or its revision changed. It stores
 * lower-cased copies of the names so that matches can compare without folding each time.
 */
#include "contactnames.h"

bool ContactNames::Entry::matches(const QString& needle) const
{
    return needle.isEmpty() || foldedDisplayName.contains(needle) || foldedUserName.contains(needle);
}

const QVector<ContactNames::Entry>& ContactNames::refresh(const VDataStructurePtr& contacts)
{
    if (!contacts) {
        clear();
        return m_entries;
    }
    const QList<VDataStructurePtr> nodes = contacts->children();
    // Resizing keeps existing entries at their indexes, so a node still at the same position with
    // the same revision costs no record read. Entries past the new count are dropped.
    m_entries.resize(nodes.size());
    // One lock for the walk, not one per node read.
    const VDataStructure::TreeLock lock(contacts);
    for (int i = 0; i < nodes.size(); ++i) {
        Entry& entry = m_entries[i];
        const VDataStructurePtr& node = nodes.at(i);
        const quint64 revision = node->revision();
        if (entry.node == node && entry.revision == revision)
            continue;
        const MtkConfig record = node->record();
        entry.node = node;
        entry.revision = revision;
        entry.userName = record.gv(QStringLiteral("username"));
        entry.displayName = record.gv(QStringLiteral("fullName"));
        // An empty fullName falls back to the user name, so display and search never see an empty
        // name where a user name exists.
        if (entry.displayName.isEmpty())
            entry.displayName = entry.userName;
        // A status that is not a number reads 0.
        entry.status = record.gv(QStringLiteral("status")).toInt(nullptr, 10);
        entry.foldedUserName = entry.userName.toLower();
        entry.foldedDisplayName = entry.displayName.toLower();
    }
    return m_entries;
}

void ContactNames::clear()
{
    m_entries.clear();
}

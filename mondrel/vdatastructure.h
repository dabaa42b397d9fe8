#ifndef VDATASTRUCTURE_H
#define VDATASTRUCTURE_H

#include "mondrel_global.h"
#include "mtkconfig.h"

#include <QByteArray>
#include <QEnableSharedFromThis>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

#include <memory>

class QRecursiveMutex;
class VDataStructure;
typedef QSharedPointer<VDataStructure> VDataStructurePtr;

// A tree of records. Each node holds one record and ordered children; a node
// is named by its record's "section". Nodes leave the tree as shared handles
// that stay valid after the node is removed. All nodes of one tree share one
// recursive lock, so a tree may be read and changed from several threads.
//
// Paths are "/"-separated: every component but the last names a child by its
// "section", the last is a key in the record of the node reached.
//
// A node with many children finds one by "section" through an index kept
// beside them, so a look-up by name or a path costs a hash look-up, not a
// walk over the children.
class MONDREL_EXPORT VDataStructure : public QEnableSharedFromThis<VDataStructure>
{
    struct Shared;

public:
    static constexpr int MaxDepth = 64;
    static constexpr int MaxNodes = 200000;

    // Holds the lock of node's tree across several calls, so that a batch of
    // reads and writes takes it once and no other thread interleaves. Never
    // emit a signal or call out while holding it.
    class MONDREL_EXPORT TreeLock
    {
    public:
        explicit TreeLock(const VDataStructurePtr& node);
        ~TreeLock();
        TreeLock(const TreeLock&) = delete;
        TreeLock& operator=(const TreeLock&) = delete;

    private:
        QSharedPointer<Shared> m_shared;
    };

    VDataStructure();
    ~VDataStructure();
    VDataStructure(const VDataStructure&) = delete;
    VDataStructure& operator=(const VDataStructure&) = delete;

    static VDataStructurePtr create();
    // A deep copy with a lock of its own.
    VDataStructurePtr clone() const;

    // The node's own record.
    int size() const;
    void sv(const QString& key, const QString& text, bool flag = true);
    QString gv(const QString& key) const;
    void SetValue(const QString& key, const QByteArray& value, bool flag = true);
    void SetValue(const QString& key, const QString& value, bool flag = true);
    void SetValue(const QString& key, const char* value, bool flag = true);
    void SetValue(const QString& key, int value, bool flag = true);
    QByteArray GetValue(const QString& key) const;
    QByteArray GetValue(int position) const;
    QString GetKey(int position) const;
    bool CheckKeyExist(const QString& key) const;
    void RemoveKey(const QString& key);
    MtkConfig record() const;
    void setRecord(const MtkConfig& record);
    // Changes with every write to this node's record, so that a copy taken
    // earlier can tell whether it is still current.
    quint64 revision() const;

    // Children.
    int count() const;
    VDataStructurePtr GetStructureByPos(int position) const;
    // Every child, in order, under one lock.
    QList<VDataStructurePtr> children() const;
    // The first child whose record has key == value; with deep, the whole
    // subtree depth first; with start, only nodes after start in that order.
    VDataStructurePtr GetStructureByValue(const QString& key, const QString& value,
                                          bool deep = false,
                                          const VDataStructurePtr& start = VDataStructurePtr()) const;
    // Adds a deep copy of node as the last child and returns the copy.
    VDataStructurePtr AddStructure(const VDataStructurePtr& node);
    VDataStructurePtr AddStructure(const VDataStructure& node);
    // Removes node wherever it sits below this one; null or foreign: false.
    bool DeleteStructure(const VDataStructurePtr& node);
    void clearStructures();

    QByteArray getSetting(const QString& path) const;
    // Creates the nodes along the path that are missing; the flag never
    // decides whether the value is stored.
    void setSetting(const QString& path, const QByteArray& value, bool flag = true);
    // The node reached by every component of path, or null.
    VDataStructurePtr getSettingStructure(const QString& path) const;

    QString SerializeStructure() const;
    QByteArray SerializeStructureBinary() const;
    // Null on bad input.
    static VDataStructurePtr DeserializeStructure(const QString& text);
    static VDataStructurePtr DeserializeStructureBinary(const QByteArray& data);

    // Same records and children, recursively.
    bool equals(const VDataStructure& other) const;

private:
    struct Locker;
    struct ChildIndex;
    VDataStructurePtr deepCopy(const QSharedPointer<Shared>& shared) const;
    VDataStructurePtr findChild(const QString& section) const;
    void appendChild(const VDataStructurePtr& child);
    // Called after every write to the record.
    void recordWritten(const QString& key);
    void recordWritten(bool renamed);
    VDataStructurePtr walk(const QStringList& components, int n, bool create);
    bool removeBelow(const VDataStructure* node);
    void writeText(QByteArray& out, int depth) const;
    void writeBinary(QDataStream& out) const;

    QSharedPointer<Shared> m_shared;
    MtkConfig m_record;
    quint64 m_revision = 0;
    QList<VDataStructurePtr> m_children;
    // Built on the first look-up by name once there are enough children.
    mutable std::unique_ptr<ChildIndex> m_index;
};

Q_DECLARE_METATYPE(VDataStructurePtr)

#endif

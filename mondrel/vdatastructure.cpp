/*
 * Implements a tree of nodes, each with an MtkConfig record and an ordered list of child pointers;
 * all nodes of one tree share one recursive mutex and a count of writes to their "section" key.
 * Public methods take that mutex through Locker, while the private helpers (walk, findChild,
 * appendChild, removeBelow, deepCopy and the writers) expect it to be held already. Children are
 * found by their "section" value: by a linear scan below 16 children, otherwise through a lazily
 * built hash that the shared count invalidates. Slash-separated setting paths walk, or create,
 * such children. Trees round-trip through a Base64 text form and a QDataStream binary form, and
 * both parsers are iterative and bounded in node count, depth and size.
 */
#include "vdatastructure.h"

#include "boundedreader.h"
#include "textkeys.h"

#include <QDataStream>
#include <QDebug>
#include <QHash>
#include <QIODevice>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QStringList>

namespace {

// The record key whose value names a node for findChild, walk and the child index.
const QString SectionKey = QStringLiteral("section");
// Below this many children a walk over them is as quick as a look-up.
const int IndexedChildren = 16;
// 'VDS1'
const quint32 BinaryMagic = 0x56445331u;
const char TextHeader[] = "vds1";
// Closes the text: without it a cut at a line break would still parse.
const char TextTrailer[] = "end";

// Registering the pointer type lets it travel in QVariant and through queued signal connections.
void registerTypes()
{
    qRegisterMetaType<VDataStructurePtr>("VDataStructurePtr");
}

} // namespace

// Runs registerTypes when the library is loaded, before any caller needs the type.
Q_CONSTRUCTOR_FUNCTION(registerTypes)

// What every node of one tree shares: the lock, and a count of the writes to
// any node's "section", which tells a child index whether it still holds.
struct VDataStructure::Shared
{
    // Recursive so that a thread holding a TreeLock can still call the public methods, each of
    // which locks again.
    QRecursiveMutex mutex;
    // Raised by recordWritten(true) on any node of the tree. Because the count is tree-wide, a
    // rename anywhere makes every node's index stale.
    quint64 sectionWrites = 0;
};

struct VDataStructure::ChildIndex
{
    // The first child of each name, as a walk over the children finds it.
    QHash<QByteArray, VDataStructurePtr> bySection;
    // The tree's sectionWrites at build time. findChild rebuilds the index when the two differ,
    // and appendChild stops updating it.
    quint64 sectionWrites = 0;
};

struct VDataStructure::Locker
{
    explicit Locker(const VDataStructure* node)
        : shared(node->m_shared)
        , locker(&shared->mutex)
    {
    }
    // Held by value: a node removed meanwhile must not free the mutex under us.
    QSharedPointer<Shared> shared;
    // Declared after shared, so it locks after the pointer is copied and unlocks before that
    // pointer is released.
    QMutexLocker locker;
};

// A null node gives a TreeLock that locks nothing. Otherwise the mutex stays held across calls
// until destruction, and the Shared object is kept alive for that time.
VDataStructure::TreeLock::TreeLock(const VDataStructurePtr& node)
    : m_shared(node ? node->m_shared : QSharedPointer<Shared>())
{
    if (m_shared)
        m_shared->mutex.lock();
}

VDataStructure::TreeLock::~TreeLock()
{
    if (m_shared)
        m_shared->mutex.unlock();
}

// A standalone node has its own Shared. A node joined to a tree has m_shared replaced by the
// tree's.
VDataStructure::VDataStructure()
    : m_shared(new Shared)
{
}

VDataStructure::~VDataStructure() = default;

VDataStructurePtr VDataStructure::create()
{
    return VDataStructurePtr(new VDataStructure);
}

// Copies under this node's lock into a fresh Shared, so the copy is a separate tree with its own
// mutex and count. Revision and child index are not carried over.
VDataStructurePtr VDataStructure::clone() const
{
    Locker l(this);
    return deepCopy(QSharedPointer<Shared>(new Shared));
}

// Recursion depth equals tree depth. The caller holds the source's lock, and every copied node
// joins the given Shared.
VDataStructurePtr VDataStructure::deepCopy(const QSharedPointer<Shared>& shared) const
{
    VDataStructurePtr copy(new VDataStructure);
    copy->m_shared = shared;
    copy->m_record = m_record;
    copy->m_children.reserve(m_children.size());
    for (const VDataStructurePtr& child : m_children)
        copy->m_children.append(child->deepCopy(shared));
    return copy;
}

void VDataStructure::recordWritten(const QString& key)
{
    recordWritten(key == SectionKey);
}

// Every write raises the node's revision. Writing or removing "section" also raises the tree-wide
// count.
void VDataStructure::recordWritten(bool renamed)
{
    ++m_revision;
    if (renamed)
        ++m_shared->sectionWrites;
}

quint64 VDataStructure::revision() const
{
    Locker l(this);
    return m_revision;
}

int VDataStructure::size() const
{
    Locker l(this);
    return m_record.size();
}

void VDataStructure::sv(const QString& key, const QString& text, bool flag)
{
    Locker l(this);
    m_record.sv(key, text, flag);
    recordWritten(key);
}

QString VDataStructure::gv(const QString& key) const
{
    Locker l(this);
    return m_record.gv(key);
}

void VDataStructure::SetValue(const QString& key, const QByteArray& value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
    recordWritten(key);
}

void VDataStructure::SetValue(const QString& key, const QString& value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
    recordWritten(key);
}

void VDataStructure::SetValue(const QString& key, const char* value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
    recordWritten(key);
}

void VDataStructure::SetValue(const QString& key, int value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
    recordWritten(key);
}

QByteArray VDataStructure::GetValue(const QString& key) const
{
    Locker l(this);
    return m_record.GetValue(key);
}

QByteArray VDataStructure::GetValue(int position) const
{
    Locker l(this);
    return m_record.GetValue(position);
}

QString VDataStructure::GetKey(int position) const
{
    Locker l(this);
    return m_record.GetKey(position);
}

bool VDataStructure::CheckKeyExist(const QString& key) const
{
    Locker l(this);
    return m_record.CheckKeyExist(key);
}

void VDataStructure::RemoveKey(const QString& key)
{
    Locker l(this);
    m_record.RemoveKey(key);
    recordWritten(key);
}

MtkConfig VDataStructure::record() const
{
    Locker l(this);
    return m_record;
}

void VDataStructure::setRecord(const MtkConfig& record)
{
    Locker l(this);
    // Counts as a rename only when "section" appears, disappears or changes value. Replacing a
    // record with one of the same section leaves the indexes valid.
    const bool renamed = m_record.CheckKeyExist(SectionKey) != record.CheckKeyExist(SectionKey)
        || m_record.GetValue(SectionKey) != record.GetValue(SectionKey);
    m_record = record;
    recordWritten(renamed);
}

int VDataStructure::count() const
{
    Locker l(this);
    return m_children.size();
}

VDataStructurePtr VDataStructure::GetStructureByPos(int position) const
{
    Locker l(this);
    if (position < 0 || position >= m_children.size())
        return VDataStructurePtr();
    return m_children.at(position);
}

QList<VDataStructurePtr> VDataStructure::children() const
{
    Locker l(this);
    return m_children;
}

// A shallow "section" search without a start uses findChild. Every other search is depth-first in
// child order, comparing the stored bytes with the UTF-8 form of value. With a start, only nodes
// visited after it match, and start itself never does. Without deep, only direct children are
// visited, so a start that is not a direct child is never reached and nothing matches.
VDataStructurePtr VDataStructure::GetStructureByValue(const QString& key, const QString& value,
                                                      bool deep, const VDataStructurePtr& start) const
{
    Locker l(this);
    if (key == SectionKey && !deep && start.isNull())
        return findChild(value);
    const QByteArray wanted = value.toUtf8();
    bool passedStart = start.isNull();
    // Depth-first, pre-order; an explicit stack keeps deep trees off the call stack.
    QList<VDataStructurePtr> stack;
    // Children are pushed in reverse, so takeLast visits the first child first.
    for (int i = m_children.size() - 1; i >= 0; --i)
        stack.append(m_children.at(i));
    while (!stack.isEmpty()) {
        const VDataStructurePtr node = stack.takeLast();
        if (passedStart) {
            if (node->m_record.CheckKeyExist(key) && node->m_record.GetValue(key) == wanted)
                return node;
        } else if (node == start) {
            // Start's own subtree is still pushed when deep, so its descendants are the first
            // candidates.
            passedStart = true;
        }
        if (deep) {
            for (int i = node->m_children.size() - 1; i >= 0; --i)
                stack.append(node->m_children.at(i));
        }
    }
    return VDataStructurePtr();
}

VDataStructurePtr VDataStructure::AddStructure(const VDataStructurePtr& node)
{
    if (node.isNull())
        return VDataStructurePtr();
    return AddStructure(*node);
}

// The source is copied under its own lock and appended under ours; the two locks are taken one
// after the other, never together. The copy joins this tree's Shared, and the copy is what is
// returned, so later edits must go through the returned pointer.
VDataStructurePtr VDataStructure::AddStructure(const VDataStructure& node)
{
    if (&node == this) {
        // Copy first: adding a tree to itself must not copy the copy.
        const VDataStructurePtr snapshot = clone();
        return AddStructure(*snapshot);
    }
    VDataStructurePtr copy;
    {
        Locker source(&node);
        copy = node.deepCopy(m_shared);
    }
    Locker l(this);
    appendChild(copy);
    return copy;
}

bool VDataStructure::DeleteStructure(const VDataStructurePtr& node)
{
    if (node.isNull())
        return false;
    Locker l(this);
    // The node is matched by identity, not by content.
    return removeBelow(node.data());
}

// Searches the whole subtree, depth-first, for the exact pointer and removes only its first
// occurrence. Only that parent's index is reset. This node itself is never compared, so passing
// this returns false.
bool VDataStructure::removeBelow(const VDataStructure* node)
{
    QList<VDataStructure*> stack{this};
    while (!stack.isEmpty()) {
        VDataStructure* current = stack.takeLast();
        for (int i = 0; i < current->m_children.size(); ++i) {
            if (current->m_children.at(i).data() == node) {
                current->m_children.removeAt(i);
                // The next child of the same name, if any, takes its place.
                current->m_index.reset();
                return true;
            }
            stack.append(current->m_children.at(i).data());
        }
    }
    return false;
}

void VDataStructure::clearStructures()
{
    Locker l(this);
    // Dropping the children makes the index useless, so it is reset as well.
    m_children.clear();
    m_index.reset();
}

// Expects the lock to be held. Example: with 20 children and two named "a" at positions 3 and 9,
// the backward build inserts 9 first and then 3, so 3 is returned, the same child a scan would
// find.
VDataStructurePtr VDataStructure::findChild(const QString& section) const
{
    // Most nodes have no children: nothing to convert the name for.
    if (m_children.isEmpty())
        return VDataStructurePtr();
    const QByteArray wanted = section.toUtf8();
    if (m_children.size() < IndexedChildren) {
        for (const VDataStructurePtr& child : m_children) {
            if (child->m_record.CheckKeyExist(SectionKey) && child->m_record.GetValue(SectionKey) == wanted)
                return child;
        }
        return VDataStructurePtr();
    }
    // The index is built lazily even in const calls, and only once the children reach
    // IndexedChildren.
    if (!m_index || m_index->sectionWrites != m_shared->sectionWrites) {
        m_index.reset(new ChildIndex);
        m_index->sectionWrites = m_shared->sectionWrites;
        m_index->bySection.reserve(m_children.size());
        // Backwards: insert() keeps the last one given, and the first child
        // of a name is the one a walk finds.
        for (int i = m_children.size() - 1; i >= 0; --i) {
            const VDataStructurePtr& child = m_children.at(i);
            if (child->m_record.CheckKeyExist(SectionKey))
                m_index->bySection.insert(child->m_record.GetValue(SectionKey), child);
        }
    }
    return m_index->bySection.value(wanted);
}

// Keeps an index that is still valid up to date. A name already present is left alone so the
// earlier child stays first, and a stale index is left for findChild to rebuild.
void VDataStructure::appendChild(const VDataStructurePtr& child)
{
    m_children.append(child);
    if (!m_index || m_index->sectionWrites != m_shared->sectionWrites || !child->m_record.CheckKeyExist(SectionKey))
        return;
    const QByteArray section = child->m_record.GetValue(SectionKey);
    if (!m_index->bySection.contains(section))
        m_index->bySection.insert(section, child);
}

// Follows the first n components; returns null for "this" itself when n == 0,
// so callers handle that case.
VDataStructurePtr VDataStructure::walk(const QStringList& components, int n, bool create)
{
    VDataStructurePtr current;
    VDataStructure* node = this;
    for (int i = 0; i < n; ++i) {
        // A missing child is created with its "section" set to the component and joined to this
        // tree.
        VDataStructurePtr next = node->findChild(components.at(i));
        if (next.isNull()) {
            if (!create)
                return VDataStructurePtr();
            next = VDataStructurePtr(new VDataStructure);
            next->m_shared = m_shared;
            next->m_record.sv(SectionKey, components.at(i));
            node->appendChild(next);
        }
        current = next;
        node = current.data();
    }
    return current;
}

// "a/b/c" walks a then b without creating nodes and reads key c, while a path without "/" reads
// this node's own record. A missing node gives an empty array.
QByteArray VDataStructure::getSetting(const QString& path) const
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1)
        return m_record.GetValue(path);
    const VDataStructurePtr node = const_cast<VDataStructure*>(this)->walk(parts, parts.size() - 1, false);
    return node.isNull() ? QByteArray() : node->m_record.GetValue(parts.last());
}

// Missing nodes along the path are created. The depth checked is the number of path parts minus
// one, so "a/b/c" has depth 2.
void VDataStructure::setSetting(const QString& path, const QByteArray& value, bool flag)
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1) {
        m_record.SetValue(path, value, flag);
        recordWritten(path);
        return;
    }
    // A tree deeper than the parser takes would save but never load again.
    if (parts.size() - 1 > MaxDepth) {
        qDebug() << "VDataStructure: refusing a setting nested deeper than" << MaxDepth << ":" << path.left(200);
        return;
    }
    const VDataStructurePtr node = walk(parts, parts.size() - 1, true);
    // The node is not null here: walk created every missing step and followed at least one.
    node->m_record.SetValue(parts.last(), value, flag);
    node->recordWritten(parts.last());
}

VDataStructurePtr VDataStructure::getSettingStructure(const QString& path) const
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
    // Every part names a child, so the path never reads a key. A missing step gives null.
    return const_cast<VDataStructure*>(this)->walk(parts, parts.size(), false);
}

// Text form: a header line, then per node (pre-order) "N <depth>" and one
// "K <key>:<value>" line per entry, both Base64, so the text is pure ASCII;
// an "end" line closes it.
QString VDataStructure::SerializeStructure() const
{
    Locker l(this);
    QByteArray out(TextHeader);
    out += '\n';
    writeText(out, 0);
    out += TextTrailer;
    out += '\n';
    return QString::fromLatin1(out);
}

void VDataStructure::writeText(QByteArray& out, int depth) const
{
    // Example: a root with one key and one child gives "vds1", "N 0", "K …:…", "N 1", then the
    // child's keys, and finally "end".
    out += "N " + QByteArray::number(depth) + '\n';
    for (int i = 0; i < m_record.size(); ++i)
        out += "K " + TextKeys::encode(m_record.GetKey(i)).toBase64() + ':' + m_record.GetValue(i).toBase64() + '\n';
    for (const VDataStructurePtr& child : m_children)
        child->writeText(out, depth + 1);
}

VDataStructurePtr VDataStructure::DeserializeStructure(const QString& text)
{
    // Allows the Base64 growth of a MaxSerializedSize payload (3 bytes to 4 characters) plus 1024
    // characters.
    if (text.size() > MtkConfig::MaxSerializedSize / 3 * 4 + 1024) {
        qDebug() << "VDataStructure: refusing a text tree of" << text.size() << "characters";
        return VDataStructurePtr();
    }
    const QList<QByteArray> lines = text.toLatin1().split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != TextHeader) {
        qDebug() << "VDataStructure: text is not a tree";
        return VDataStructurePtr();
    }
    VDataStructurePtr root;
    QList<VDataStructurePtr> path; // path.at(d) is the open node at depth d
    int nodes = 0;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        auto bad = [i](const char* why) {
            qDebug() << "VDataStructure: damaged text tree at line" << i + 1 << ":" << why;
            return VDataStructurePtr();
        };
        if (ended)
            return bad("text continues after its end");
        if (line == TextTrailer) {
            ended = true;
        } else if (line.startsWith("N ")) {
            bool ok = false;
            const int depth = line.mid(2).toInt(&ok);
            // A node may be at most one level deeper than the last open node. For example, after
            // nodes at depths 0 and 1 the path has size 2, so 0 to 2 pass here, and 888 then
            // refuses 0.
            if (!ok || depth < 0 || depth > MaxDepth || depth > path.size())
                return bad("bad depth");
            if (root.isNull() ? depth != 0 : depth == 0)
                return bad("more than one root");
            if (++nodes > MaxNodes)
                return bad("too many nodes");
            VDataStructurePtr node(new VDataStructure);
            if (root.isNull()) {
                root = node;
            } else {
                // The node joins the root's Shared, and the path is cut back to its parent before
                // the node is appended.
                node->m_shared = root->m_shared;
                path.at(depth - 1)->m_children.append(node);
            }
            path = path.mid(0, depth);
            path.append(node);
        } else if (line.startsWith("K ")) {
            if (path.isEmpty())
                return bad("entry before any node");
            const int colon = line.indexOf(':', 2);
            if (colon < 0)
                return bad("entry without separator");
            const auto key = QByteArray::fromBase64Encoding(line.mid(2, colon - 2), QByteArray::AbortOnBase64DecodingErrors);
            const auto value = QByteArray::fromBase64Encoding(line.mid(colon + 1), QByteArray::AbortOnBase64DecodingErrors);
            // Decoding aborts on any invalid Base64 character, and a key longer than the record
            // allows is refused.
            if (!key || !value || key.decoded.size() > MtkConfig::MaxKeyLength)
                return bad("bad Base64");
            MtkConfig& record = path.last()->m_record;
            if (record.size() >= MtkConfig::MaxKeys)
                return bad("too many keys");
            record.SetValue(TextKeys::decode(key.decoded), value.decoded);
        } else {
            return bad("unknown line");
        }
    }
    if (!ended) {
        qDebug() << "VDataStructure: text tree cut short";
        return VDataStructurePtr();
    }
    // A header directly followed by "end" is accepted but yields null.
    if (root.isNull())
        qDebug() << "VDataStructure: text tree without a node";
    return root;
}

QByteArray VDataStructure::SerializeStructureBinary() const
{
    Locker l(this);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Fixing the stream version keeps the bytes the same whichever Qt version writes them. The
    // layout is the magic, then for each node in pre-order its key count, its key/value pairs and
    // its child count.
    s.setVersion(QDataStream::Qt_4_6);
    s << BinaryMagic;
    writeBinary(s);
    return out;
}

void VDataStructure::writeBinary(QDataStream& out) const
{
    out << static_cast<quint32>(m_record.size());
    for (int i = 0; i < m_record.size(); ++i)
        out << m_record.GetKey(i) << m_record.GetValue(i);
    out << static_cast<quint32>(m_children.size());
    for (const VDataStructurePtr& child : m_children)
        child->writeBinary(out);
}

VDataStructurePtr VDataStructure::DeserializeStructureBinary(const QByteArray& data)
{
    if (data.size() > MtkConfig::MaxSerializedSize) {
        qDebug() << "VDataStructure: refusing a binary tree of" << data.size() << "bytes";
        return VDataStructurePtr();
    }
    BoundedReader r(data);
    if (r.readU32() != BinaryMagic || !r.ok()) {
        qDebug() << "VDataStructure: bytes are not a binary tree";
        return VDataStructurePtr();
    }
    // Iterative so that hostile nesting cannot exhaust the stack.
    struct Open { VDataStructurePtr node; quint32 childrenLeft; };
    VDataStructurePtr root(new VDataStructure);
    QList<Open> stack;
    int nodes = 0;
    VDataStructurePtr current = root;
    while (r.ok()) {
        if (++nodes > MaxNodes) {
            r.fail(QStringLiteral("too many nodes"));
            break;
        }
        const quint32 keys = r.readU32();
        // Each key/value pair costs at least 8 bytes (two 32-bit length prefixes), so a count
        // above remaining/8 cannot be real and is refused before the loop.
        if (!r.ok() || keys > static_cast<quint32>(MtkConfig::MaxKeys) || keys > static_cast<quint32>(r.remaining() / 8)) {
            r.fail(QStringLiteral("implausible key count %1").arg(keys));
            break;
        }
        for (quint32 i = 0; i < keys && r.ok(); ++i) {
            const QString key = r.readString(MtkConfig::MaxKeyLength);
            const QByteArray value = r.readBytes(MtkConfig::MaxSerializedSize);
            if (r.ok())
                current->m_record.SetValue(key, value);
        }
        const quint32 children = r.readU32();
        // Each child needs at least its own key count and child count, so a count beyond what the
        // remaining bytes could hold is refused.
        if (!r.ok() || children > static_cast<quint32>(r.remaining() / 8 + 1)) {
            r.fail(QStringLiteral("implausible child count %1").arg(children));
            break;
        }
        // Example: a root with 2 children, both leaves. The root pushes [root:2] and creates c1
        // (root:1). c1 pushes c1:0, is popped, and c2 is created (root:0). c2 pushes c2:0,
        // everything is popped, and the loop ends.
        stack.append(Open{current, children});
        // The stack holds the chain from the root to the current node, pushed before the climb, so
        // a size above MaxDepth + 1 means the current node is deeper than MaxDepth.
        if (stack.size() > MaxDepth + 1) {
            r.fail(QStringLiteral("nesting deeper than %1").arg(MaxDepth));
            break;
        }
        // Climb to the nearest node that still expects a child.
        while (!stack.isEmpty() && stack.last().childrenLeft == 0)
            stack.removeLast();
        if (stack.isEmpty())
            break;
        --stack.last().childrenLeft;
        VDataStructurePtr child(new VDataStructure);
        child->m_shared = root->m_shared;
        stack.last().node->m_children.append(child);
        current = child;
    }
    // The data must end exactly where the tree does. Trailing bytes make the whole input invalid.
    if (!r.ok() || !r.atEnd()) {
        qDebug() << "VDataStructure: damaged binary tree:" << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
        return VDataStructurePtr();
    }
    return root;
}

// Compares records and children pairwise in order, recursing to the tree's depth. Each accessor
// takes its own lock, and revisions are not compared.
bool VDataStructure::equals(const VDataStructure& other) const
{
    const MtkConfig mine = record();
    if (mine != other.record() || count() != other.count())
        return false;
    for (int i = 0; i < count(); ++i) {
        const VDataStructurePtr a = GetStructureByPos(i);
        const VDataStructurePtr b = other.GetStructureByPos(i);
        if (a.isNull() || b.isNull() || !a->equals(*b))
            return false;
    }
    return true;
}

#include "vdatastructure.h"

#include "boundedreader.h"
#include "textkeys.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QStringList>

namespace {

const QString SectionKey = QStringLiteral("section");
// 'VDS1'
const quint32 BinaryMagic = 0x56445331u;
const char TextHeader[] = "vds1";
// Closes the text: without it a cut at a line break would still parse.
const char TextTrailer[] = "end";

void registerTypes()
{
    qRegisterMetaType<VDataStructurePtr>("VDataStructurePtr");
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerTypes)

struct VDataStructure::Locker
{
    explicit Locker(const VDataStructure* node)
        : lock(node->m_lock)
        , locker(lock.data())
    {
    }
    // Held by value: a node removed meanwhile must not free the mutex under us.
    QSharedPointer<QRecursiveMutex> lock;
    QMutexLocker locker;
};

VDataStructure::VDataStructure()
    : m_lock(new QRecursiveMutex)
{
}

VDataStructure::~VDataStructure() = default;

VDataStructurePtr VDataStructure::create()
{
    return VDataStructurePtr(new VDataStructure);
}

VDataStructurePtr VDataStructure::clone() const
{
    Locker l(this);
    return deepCopy(QSharedPointer<QRecursiveMutex>(new QRecursiveMutex));
}

VDataStructurePtr VDataStructure::deepCopy(const QSharedPointer<QRecursiveMutex>& lock) const
{
    VDataStructurePtr copy(new VDataStructure);
    copy->m_lock = lock;
    copy->m_record = m_record;
    for (const VDataStructurePtr& child : m_children)
        copy->m_children.append(child->deepCopy(lock));
    return copy;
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
}

void VDataStructure::SetValue(const QString& key, const QString& value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
}

void VDataStructure::SetValue(const QString& key, const char* value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
}

void VDataStructure::SetValue(const QString& key, int value, bool flag)
{
    Locker l(this);
    m_record.SetValue(key, value, flag);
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
}

MtkConfig VDataStructure::record() const
{
    Locker l(this);
    return m_record;
}

void VDataStructure::setRecord(const MtkConfig& record)
{
    Locker l(this);
    m_record = record;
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

VDataStructurePtr VDataStructure::GetStructureByValue(const QString& key, const QString& value,
                                                      bool deep, const VDataStructurePtr& start) const
{
    Locker l(this);
    const QByteArray wanted = value.toUtf8();
    bool passedStart = start.isNull();
    // Depth-first, pre-order; an explicit stack keeps deep trees off the call stack.
    QList<VDataStructurePtr> stack;
    for (int i = m_children.size() - 1; i >= 0; --i)
        stack.append(m_children.at(i));
    while (!stack.isEmpty()) {
        const VDataStructurePtr node = stack.takeLast();
        if (passedStart) {
            if (node->m_record.CheckKeyExist(key) && node->m_record.GetValue(key) == wanted)
                return node;
        } else if (node == start) {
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
        copy = node.deepCopy(m_lock);
    }
    Locker l(this);
    m_children.append(copy);
    return copy;
}

bool VDataStructure::DeleteStructure(const VDataStructurePtr& node)
{
    if (node.isNull())
        return false;
    Locker l(this);
    return removeBelow(node.data());
}

bool VDataStructure::removeBelow(const VDataStructure* node)
{
    QList<VDataStructure*> stack{this};
    while (!stack.isEmpty()) {
        VDataStructure* current = stack.takeLast();
        for (int i = 0; i < current->m_children.size(); ++i) {
            if (current->m_children.at(i).data() == node) {
                current->m_children.removeAt(i);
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
    m_children.clear();
}

VDataStructurePtr VDataStructure::findChild(const QString& section) const
{
    const QByteArray wanted = section.toUtf8();
    for (const VDataStructurePtr& child : m_children) {
        if (child->m_record.CheckKeyExist(SectionKey) && child->m_record.GetValue(SectionKey) == wanted)
            return child;
    }
    return VDataStructurePtr();
}

// Follows the first n components; returns null for "this" itself when n == 0,
// so callers handle that case.
VDataStructurePtr VDataStructure::walk(const QStringList& components, int n, bool create)
{
    VDataStructurePtr current;
    VDataStructure* node = this;
    for (int i = 0; i < n; ++i) {
        VDataStructurePtr next = node->findChild(components.at(i));
        if (next.isNull()) {
            if (!create)
                return VDataStructurePtr();
            next = VDataStructurePtr(new VDataStructure);
            next->m_lock = m_lock;
            next->m_record.sv(SectionKey, components.at(i));
            node->m_children.append(next);
        }
        current = next;
        node = current.data();
    }
    return current;
}

QByteArray VDataStructure::getSetting(const QString& path) const
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1)
        return m_record.GetValue(path);
    const VDataStructurePtr node = const_cast<VDataStructure*>(this)->walk(parts, parts.size() - 1, false);
    return node.isNull() ? QByteArray() : node->m_record.GetValue(parts.last());
}

void VDataStructure::setSetting(const QString& path, const QByteArray& value, bool flag)
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() == 1) {
        m_record.SetValue(path, value, flag);
        return;
    }
    // A tree deeper than the parser takes would save but never load again.
    if (parts.size() - 1 > MaxDepth) {
        qDebug() << "VDataStructure: refusing a setting nested deeper than" << MaxDepth << ":" << path.left(200);
        return;
    }
    const VDataStructurePtr node = walk(parts, parts.size() - 1, true);
    node->m_record.SetValue(parts.last(), value, flag);
}

VDataStructurePtr VDataStructure::getSettingStructure(const QString& path) const
{
    Locker l(this);
    const QStringList parts = path.split(QLatin1Char('/'));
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
    out += "N " + QByteArray::number(depth) + '\n';
    for (int i = 0; i < m_record.size(); ++i)
        out += "K " + TextKeys::encode(m_record.GetKey(i)).toBase64() + ':' + m_record.GetValue(i).toBase64() + '\n';
    for (const VDataStructurePtr& child : m_children)
        child->writeText(out, depth + 1);
}

VDataStructurePtr VDataStructure::DeserializeStructure(const QString& text)
{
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
                node->m_lock = root->m_lock;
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
    if (root.isNull())
        qDebug() << "VDataStructure: text tree without a node";
    return root;
}

QByteArray VDataStructure::SerializeStructureBinary() const
{
    Locker l(this);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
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
        if (!r.ok() || children > static_cast<quint32>(r.remaining() / 8 + 1)) {
            r.fail(QStringLiteral("implausible child count %1").arg(children));
            break;
        }
        stack.append(Open{current, children});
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
        child->m_lock = root->m_lock;
        stack.last().node->m_children.append(child);
        current = child;
    }
    if (!r.ok() || !r.atEnd()) {
        qDebug() << "VDataStructure: damaged binary tree:" << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
        return VDataStructurePtr();
    }
    return root;
}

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

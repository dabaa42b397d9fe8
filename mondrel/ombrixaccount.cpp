#include "ombrixaccount.h"

#include "boundedreader.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMutexLocker>
#include <QSet>

// The saved text is the content sealed (accountseal.h). The content is a
// Qt_4_6 stream: magic, user name, private key, public key, password value,
// the settings, contact and vCard trees in their binary form, the people
// followed, the privacy record and the groups.

namespace {

// 'OAC1'
const quint32 ContentMagic = 0x4F414331u;
const QString SectionKey = QStringLiteral("section");

// Names (user, followed, groups, members, privacy switches) share the record
// key limit, so whatever the account accepts it can read back.
constexpr int MaxNameChars = MtkConfig::MaxKeyLength;

bool validName(const QString& name)
{
    return !name.trimmed().isEmpty() && name.size() <= MaxNameChars;
}

struct Content
{
    QString userName;
    QByteArray privateKey;
    QByteArray publicKey;
    QByteArray passwordValue;
    VDataStructurePtr settings;
    VDataStructurePtr contacts;
    VDataStructurePtr vcard;
    QStringList following;
    MtkConfig privacy;
    QList<QPair<QString, QStringList>> groups;
};

// Reads a count whose entries take at least minEntrySize bytes each, so a
// count the remaining bytes cannot hold is refused before anything is allocated.
quint32 readCount(BoundedReader& r, int minEntrySize, const char* what)
{
    const quint32 n = r.readU32();
    if (r.ok() && n > static_cast<quint32>(r.remaining() / minEntrySize))
        r.fail(QStringLiteral("implausible %1 count %2").arg(QLatin1String(what)).arg(n));
    return r.ok() ? n : 0;
}

VDataStructurePtr readTree(BoundedReader& r, const char* what)
{
    // A view: the tree copies what it keeps, and the contacts' bytes run to megabytes.
    const QByteArray bytes = r.readBytesView(r.remaining());
    if (!r.ok())
        return VDataStructurePtr();
    VDataStructurePtr tree = VDataStructure::DeserializeStructureBinary(bytes);
    if (tree.isNull())
        r.fail(QStringLiteral("damaged %1 tree").arg(QLatin1String(what)));
    return tree;
}

// Reads names that must be valid and distinct.
QStringList readNames(BoundedReader& r, const char* what)
{
    QStringList names;
    QSet<QString> seen;
    const quint32 n = readCount(r, 4, what);
    for (quint32 i = 0; i < n && r.ok(); ++i) {
        const QString name = r.readString(MaxNameChars);
        if (!r.ok())
            break;
        if (!validName(name) || seen.contains(name)) {
            r.fail(QStringLiteral("bad or repeated name in %1").arg(QLatin1String(what)));
            break;
        }
        seen.insert(name);
        names.append(name);
    }
    return names;
}

bool parseContent(const QByteArray& bytes, Content* c)
{
    BoundedReader r(bytes);
    if (r.readU32() != ContentMagic || !r.ok()) {
        qDebug() << "OmbrixAccount: decrypted bytes are not account content";
        return false;
    }
    c->userName = r.readString(MaxNameChars);
    c->privateKey = r.readBytes(r.remaining());
    c->publicKey = r.readBytes(r.remaining());
    c->passwordValue = r.readBytes(r.remaining());
    c->settings = readTree(r, "settings");
    c->contacts = readTree(r, "contact");
    c->vcard = readTree(r, "vCard");
    c->following = readNames(r, "followed people");
    const QByteArray privacy = r.readBytes(r.remaining());
    if (r.ok() && !c->privacy.DeserializeConfigBinary(privacy))
        r.fail(QStringLiteral("damaged privacy record"));

    QSet<QString> groupNames;
    const quint32 groups = readCount(r, 8, "group");
    for (quint32 i = 0; i < groups && r.ok(); ++i) {
        const QString name = r.readString(MaxNameChars);
        const QStringList members = readNames(r, "group members");
        if (!r.ok())
            break;
        if (!validName(name) || groupNames.contains(name)) {
            r.fail(QStringLiteral("bad or repeated group name"));
            break;
        }
        groupNames.insert(name);
        c->groups.append(qMakePair(name, members));
    }
    if (!r.ok() || !r.atEnd()) {
        qDebug().noquote() << "OmbrixAccount: damaged account content:"
                           << (r.ok() ? QStringLiteral("trailing bytes") : r.error());
        return false;
    }
    return true;
}

} // namespace

OmbrixAccount::OmbrixAccount(QObject* parent)
    : QObject(parent)
{
    resetLocked();
}

OmbrixAccount::~OmbrixAccount() = default;

void OmbrixAccount::resetLocked()
{
    m_userName.clear();
    m_status = 0;
    m_values.clear();
    // Fresh trees rather than cleared ones: anyone still holding the old
    // handles keeps a consistent tree instead of watching it being emptied.
    m_settings = VDataStructure::create();
    m_contacts = VDataStructure::create();
    m_vcard = VDataStructure::create();
    m_privateKey.clear();
    m_publicKey.clear();
    m_passwordValue.clear();
    m_seal = AccountSeal();
    m_following.clear();
    m_privacy.clear();
    m_groups.clear();
}

bool OmbrixAccount::openAccount(const QString& text, const QString& password, bool)
{
    // The slow part (key derivation, decryption, parsing) runs unlocked so the
    // account's other users are not held up by it.
    QByteArray bytes;
    AccountSeal seal;
    Content content;
    const bool ok = AccountSeal::open(text, password, &bytes, &seal) && parseContent(bytes, &content);
    const QByteArray passwordValue = ok ? derivePasswordValue(content.userName, password) : QByteArray();

    QMutexLocker locker(&m_mutex);
    resetLocked();
    if (!ok)
        return false;
    if (!content.passwordValue.isEmpty() && content.passwordValue != passwordValue)
        qDebug() << "OmbrixAccount: stored password value was made for another name; derived afresh";
    m_userName = content.userName;
    m_privateKey = content.privateKey;
    m_publicKey = content.publicKey;
    m_passwordValue = passwordValue;
    m_settings = content.settings;
    m_contacts = content.contacts;
    m_vcard = content.vcard;
    m_following = content.following;
    m_privacy = content.privacy;
    m_groups = content.groups;
    m_seal = seal;
    return true;
}

QByteArray OmbrixAccount::contentLocked() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_6);
    s << ContentMagic << m_userName << m_privateKey << m_publicKey << m_passwordValue
      << m_settings->SerializeStructureBinary() << m_contacts->SerializeStructureBinary()
      << m_vcard->SerializeStructureBinary();
    s << static_cast<quint32>(m_following.size());
    for (const QString& user : m_following)
        s << user;
    s << m_privacy.SerializeConfigBinary();
    s << static_cast<quint32>(m_groups.size());
    for (const auto& group : m_groups) {
        s << group.first << static_cast<quint32>(group.second.size());
        for (const QString& member : group.second)
            s << member;
    }
    return out;
}

QString OmbrixAccount::saveAccount() const
{
    QByteArray content;
    AccountSeal seal;
    {
        QMutexLocker locker(&m_mutex);
        if (m_seal.isNull()) {
            qDebug() << "OmbrixAccount: no password set, account not saved";
            return QString();
        }
        content = contentLocked();
        seal = m_seal;
    }
    // Sealed unlocked: encryption of a large account takes a while.
    return seal.seal(content);
}

QString OmbrixAccount::getUserName() const
{
    QMutexLocker locker(&m_mutex);
    return m_userName;
}

void OmbrixAccount::setUserName(const QString& name)
{
    if (name.size() > MaxNameChars) {
        qDebug() << "OmbrixAccount: user name of" << name.size() << "characters refused";
        return;
    }
    QMutexLocker locker(&m_mutex);
    m_userName = name;
}

int OmbrixAccount::getStatus() const
{
    QMutexLocker locker(&m_mutex);
    return m_status;
}

void OmbrixAccount::setStatus(int status)
{
    QMutexLocker locker(&m_mutex);
    m_status = status;
}

MtkConfig OmbrixAccount::getValues() const
{
    QMutexLocker locker(&m_mutex);
    return m_values;
}

QString OmbrixAccount::getValue(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_values.gv(key);
}

void OmbrixAccount::setValue(const QString& key, const QString& value)
{
    QMutexLocker locker(&m_mutex);
    m_values.sv(key, value);
}

QByteArray OmbrixAccount::getSetting(const QString& path) const
{
    return getSettings()->getSetting(path);
}

void OmbrixAccount::setSetting(const QString& path, const QByteArray& value, bool flag)
{
    // Under the account's lock, so a concurrent openAccount cannot swap the
    // tree between our look-up and the write and lose the value.
    QMutexLocker locker(&m_mutex);
    m_settings->setSetting(path, value, flag);
}

VDataStructurePtr OmbrixAccount::getSettings() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings;
}

VDataStructurePtr OmbrixAccount::getContacts() const
{
    QMutexLocker locker(&m_mutex);
    return m_contacts;
}

VDataStructurePtr OmbrixAccount::getVCard() const
{
    QMutexLocker locker(&m_mutex);
    return m_vcard;
}

QByteArray OmbrixAccount::getPrivateKey() const
{
    QMutexLocker locker(&m_mutex);
    return m_privateKey;
}

QByteArray OmbrixAccount::getPublicKey() const
{
    QMutexLocker locker(&m_mutex);
    return m_publicKey;
}

void OmbrixAccount::setKeys(const QByteArray& privateKeyPem, const QByteArray& publicKeyPem)
{
    QMutexLocker locker(&m_mutex);
    m_privateKey = privateKeyPem;
    m_publicKey = publicKeyPem;
}

void OmbrixAccount::setPassword(const QString& password)
{
    if (password.isEmpty()) {
        qDebug() << "OmbrixAccount: empty password ignored";
        return;
    }
    const QString user = getUserName();
    // Derived unlocked: PBKDF2 is deliberately slow.
    const QByteArray value = derivePasswordValue(user, password);
    const AccountSeal seal = AccountSeal::make(password);

    QMutexLocker locker(&m_mutex);
    m_passwordValue = value;
    // A null seal too: keeping the old one would save the account under a
    // password the user no longer knows.
    if (seal.isNull())
        qDebug() << "OmbrixAccount: no key derivation available; the account cannot be saved";
    m_seal = seal;
}

QByteArray OmbrixAccount::getPasswordValue() const
{
    QMutexLocker locker(&m_mutex);
    return m_passwordValue;
}

QByteArray OmbrixAccount::derivePasswordValue(const QString& user, const QString& password)
{
    if (password.isEmpty())
        return QByteArray();
    // The prefix keeps this value apart from any other hash of the same text;
    // the zero bytes keep "ab" + "c" apart from "a" + "bc".
    QByteArray input("ombrix-password 1");
    input += '\0';
    input += user.toLower().toUtf8();
    input += '\0';
    input += password.toUtf8();
    // Hex, so that it survives being carried as text in a record.
    return QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex();
}

bool OmbrixAccount::checkUserExist(const QString& user) const
{
    if (user.isEmpty())
        return false;
    return !getContacts()->GetStructureByValue(SectionKey, user, false).isNull();
}

bool OmbrixAccount::followUser(const QString& user)
{
    if (!validName(user))
        return false;
    QMutexLocker locker(&m_mutex);
    if (m_following.contains(user))
        return false;
    m_following.append(user);
    return true;
}

bool OmbrixAccount::stopFollowUser(const QString& user)
{
    QMutexLocker locker(&m_mutex);
    return m_following.removeOne(user);
}

QStringList OmbrixAccount::getPeopleYouFollow() const
{
    QMutexLocker locker(&m_mutex);
    return m_following;
}

void OmbrixAccount::setAccountPrivacy(const QString& key, bool value)
{
    if (!validName(key)) {
        qDebug() << "OmbrixAccount: privacy switch without a usable name ignored";
        return;
    }
    QMutexLocker locker(&m_mutex);
    // The record's reader refuses more keys than this, so neither do we take them.
    if (!m_privacy.CheckKeyExist(key) && m_privacy.size() >= MtkConfig::MaxKeys) {
        qDebug() << "OmbrixAccount: too many privacy switches, ignored" << key;
        return;
    }
    m_privacy.SetValue(key, value ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
}

bool OmbrixAccount::getAccountPrivacy(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    return m_privacy.GetValue(key) == "1";
}

QByteArray OmbrixAccount::serializePrivacySettings() const
{
    VDataStructure tree;
    {
        QMutexLocker locker(&m_mutex);
        tree.setRecord(m_privacy);
    }
    return tree.SerializeStructureBinary();
}

int OmbrixAccount::groupIndexLocked(const QString& group) const
{
    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups.at(i).first == group)
            return i;
    }
    return -1;
}

QStringList OmbrixAccount::getGroups() const
{
    QMutexLocker locker(&m_mutex);
    QStringList names;
    names.reserve(m_groups.size());
    for (const auto& group : m_groups)
        names.append(group.first);
    return names;
}

QStringList OmbrixAccount::getGroupUsers(const QString& group) const
{
    QMutexLocker locker(&m_mutex);
    const int i = groupIndexLocked(group);
    return i < 0 ? QStringList() : m_groups.at(i).second;
}

bool OmbrixAccount::createGroup(const QString& group)
{
    if (!validName(group))
        return false;
    QMutexLocker locker(&m_mutex);
    if (groupIndexLocked(group) >= 0)
        return false;
    m_groups.append(qMakePair(group, QStringList()));
    return true;
}

bool OmbrixAccount::deleteGroup(const QString& group)
{
    QMutexLocker locker(&m_mutex);
    const int i = groupIndexLocked(group);
    if (i < 0)
        return false;
    m_groups.removeAt(i);
    return true;
}

bool OmbrixAccount::addUserToGroup(const QString& user, const QString& group)
{
    if (!validName(user))
        return false;
    QMutexLocker locker(&m_mutex);
    const int i = groupIndexLocked(group);
    if (i < 0 || m_groups.at(i).second.contains(user))
        return false;
    m_groups[i].second.append(user);
    return true;
}

bool OmbrixAccount::deleteUserFromGroup(const QString& user, const QString& group)
{
    QMutexLocker locker(&m_mutex);
    const int i = groupIndexLocked(group);
    return i >= 0 && m_groups[i].second.removeOne(user);
}

bool OmbrixAccount::changeGroupName(const QString& oldName, const QString& newName)
{
    if (!validName(newName))
        return false;
    QMutexLocker locker(&m_mutex);
    const int i = groupIndexLocked(oldName);
    if (i < 0 || groupIndexLocked(newName) >= 0)
        return false;
    m_groups[i].first = newName;
    return true;
}

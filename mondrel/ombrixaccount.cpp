#include "ombrixaccount.h"

#include "boundedreader.h"
#include "vcryptography.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QMutexLocker>
#include <QSet>
#include <QtCrypto>

// Saved text: the header line, then Base64 lines of the sealed blob
//   quint32 iterations, QByteArray salt, QByteArray iv, QByteArray ciphertext,
//   then 32 raw bytes of HMAC-SHA256 over the header and everything before it.
// The keys come from PBKDF2 over the password: the first half encrypts
// (AES-256-CBC), the second authenticates, so a wrong password or any changed
// character is refused before anything is decrypted.
//
// The decrypted content is a Qt_4_6 stream: magic, user name, private key,
// public key, password value, the settings, contact and vCard trees in their
// binary form, the people followed, the privacy record and the groups.

namespace {

const char TextHeader[] = "ombrix-account 1";
// 'OAC1'
const quint32 ContentMagic = 0x4F414331u;
const QString SectionKey = QStringLiteral("section");

// Each open and each setPassword pays for this; it only has to make guessing
// a stolen account file slow, not the login.
constexpr int SealIterations = 20000;
// A hostile text must not make us spin for minutes.
constexpr quint32 MinIterations = 1000;
constexpr quint32 MaxIterations = 1000000;
constexpr int SaltSize = 16;
constexpr int IvSize = 16;
constexpr int KeyPartSize = 32;
constexpr int MacSize = 32;
constexpr int Base64LineLength = 76;
// Names (user, followed, groups, members, privacy switches) share the record
// key limit, so whatever the account accepts it can read back.
constexpr int MaxNameChars = MtkConfig::MaxKeyLength;

bool sealingAvailable()
{
    return QCA::isSupported("pbkdf2(sha1),aes256-cbc-pkcs7,hmac(sha256)");
}

bool validName(const QString& name)
{
    return !name.trimmed().isEmpty() && name.size() <= MaxNameChars;
}

QByteArray deriveSealKey(const QString& password, const QByteArray& salt, int iterations)
{
    QCA::PBKDF2 kdf(QStringLiteral("sha1"));
    const QCA::SymmetricKey key = kdf.makeKey(QCA::SecureArray(password.toUtf8()), QCA::InitializationVector(salt),
                                              2 * KeyPartSize, iterations);
    const QByteArray bytes = key.toByteArray();
    return bytes.size() == 2 * KeyPartSize ? bytes : QByteArray();
}

QByteArray macOf(const QByteArray& sealKey, const QByteArray& data)
{
    QCA::MessageAuthenticationCode mac(QStringLiteral("hmac(sha256)"), QCA::SymmetricKey(sealKey.mid(KeyPartSize)));
    mac.update(data);
    return mac.final().toByteArray();
}

QByteArray runCipher(const QByteArray& sealKey, const QByteArray& iv, const QByteArray& data, QCA::Direction direction,
                     bool* ok)
{
    QCA::Cipher cipher(QStringLiteral("aes256"), QCA::Cipher::CBC, QCA::Cipher::PKCS7, direction,
                       QCA::SymmetricKey(sealKey.left(KeyPartSize)), QCA::InitializationVector(iv));
    QByteArray out = cipher.update(data).toByteArray();
    if (cipher.ok())
        out += cipher.final().toByteArray();
    *ok = cipher.ok();
    return *ok ? out : QByteArray();
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // No early exit: the time taken must not tell how much of a MAC was right.
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

QString seal(const QByteArray& content, const QByteArray& sealKey, const QByteArray& salt, int iterations)
{
    const QByteArray iv = VCryptography::GenerateRandom(IvSize);
    if (iv.size() != IvSize) {
        qDebug() << "OmbrixAccount: no random IV, account not saved";
        return QString();
    }
    bool ok = false;
    const QByteArray ciphertext = runCipher(sealKey, iv, content, QCA::Encode, &ok);
    if (!ok) {
        qDebug() << "OmbrixAccount: encryption failed, account not saved";
        return QString();
    }
    QByteArray blob;
    {
        QDataStream s(&blob, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_6);
        s << static_cast<quint32>(iterations) << salt << iv << ciphertext;
    }
    const QByteArray mac = macOf(sealKey, QByteArray(TextHeader) + blob);
    if (mac.size() != MacSize) {
        qDebug() << "OmbrixAccount: authentication failed, account not saved";
        return QString();
    }
    blob += mac;

    const QByteArray body = blob.toBase64();
    QByteArray text(TextHeader);
    text.reserve(text.size() + body.size() + body.size() / Base64LineLength + 2);
    text += '\n';
    for (int i = 0; i < body.size(); i += Base64LineLength) {
        text += body.mid(i, Base64LineLength);
        text += '\n';
    }
    if (text.size() > OmbrixAccount::MaxAccountTextSize) {
        // Better no text than one that openAccount would refuse.
        qDebug() << "OmbrixAccount: account text of" << text.size() << "bytes exceeds the limit, not saved";
        return QString();
    }
    return QString::fromLatin1(text);
}

struct Opened
{
    QByteArray content;
    QByteArray sealKey;
    QByteArray salt;
    int iterations = 0;
};

bool unseal(const QString& text, const QString& password, Opened* out)
{
    auto refuse = [](const QString& why) {
        qDebug().noquote() << "OmbrixAccount: cannot open account:" << why;
        return false;
    };
    if (text.isEmpty())
        return refuse(QStringLiteral("empty text"));
    if (text.size() > OmbrixAccount::MaxAccountTextSize)
        return refuse(QStringLiteral("text of %1 characters exceeds the limit").arg(text.size()));
    if (password.isEmpty())
        return refuse(QStringLiteral("no password"));
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return refuse(QStringLiteral("text is not ASCII"));
    }
    const QByteArray ascii = text.toLatin1();
    const int firstBreak = ascii.indexOf('\n');
    const QByteArray header = (firstBreak < 0 ? ascii : ascii.left(firstBreak)).trimmed();
    if (header != TextHeader)
        return refuse(QStringLiteral("not an account text"));

    QByteArray body;
    body.reserve(ascii.size());
    if (firstBreak >= 0) {
        for (const QByteArray& line : ascii.mid(firstBreak + 1).split('\n'))
            body += line.trimmed();
    }
    const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    // Requiring the canonical encoding also catches changes to Base64's
    // unused padding bits, which a decoder would otherwise ignore.
    if (!decoded || decoded.decoded.toBase64() != body)
        return refuse(QStringLiteral("damaged Base64"));
    const QByteArray& blob = decoded.decoded;
    if (blob.size() <= MacSize)
        return refuse(QStringLiteral("truncated text"));

    const QByteArray authenticated = blob.left(blob.size() - MacSize);
    BoundedReader r(authenticated);
    const quint32 iterations = r.readU32();
    const QByteArray salt = r.readBytes(SaltSize * 4);
    const QByteArray iv = r.readBytes(IvSize);
    const QByteArray ciphertext = r.readBytes(authenticated.size());
    if (!r.ok())
        return refuse(QStringLiteral("damaged seal: ") + r.error());
    if (!r.atEnd())
        return refuse(QStringLiteral("damaged seal: trailing bytes"));
    if (iterations < MinIterations || iterations > MaxIterations)
        return refuse(QStringLiteral("implausible iteration count %1").arg(iterations));
    if (salt.size() < 8 || iv.size() != IvSize || ciphertext.isEmpty() || ciphertext.size() % 16 != 0)
        return refuse(QStringLiteral("damaged seal parameters"));

    if (!sealingAvailable())
        return refuse(QStringLiteral("QCA offers no PBKDF2, AES-256 or HMAC-SHA256"));
    const QByteArray sealKey = deriveSealKey(password, salt, static_cast<int>(iterations));
    if (sealKey.isEmpty())
        return refuse(QStringLiteral("key derivation failed"));
    if (!sameBytes(macOf(sealKey, QByteArray(TextHeader) + authenticated), blob.right(MacSize)))
        return refuse(QStringLiteral("wrong password or damaged text"));
    bool ok = false;
    const QByteArray content = runCipher(sealKey, iv, ciphertext, QCA::Decode, &ok);
    if (!ok)
        return refuse(QStringLiteral("decryption failed"));

    out->content = content;
    out->sealKey = sealKey;
    out->salt = salt;
    out->iterations = static_cast<int>(iterations);
    return true;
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
    const QByteArray bytes = r.readBytes(r.remaining());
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
    m_sealSalt.clear();
    m_sealKey.clear();
    m_sealIterations = 0;
    m_following.clear();
    m_privacy.clear();
    m_groups.clear();
}

bool OmbrixAccount::openAccount(const QString& text, const QString& password, bool)
{
    // The slow part (key derivation, decryption, parsing) runs unlocked so the
    // account's other users are not held up by it.
    Opened opened;
    Content content;
    const bool ok = unseal(text, password, &opened) && parseContent(opened.content, &content);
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
    m_sealKey = opened.sealKey;
    m_sealSalt = opened.salt;
    m_sealIterations = opened.iterations;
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
    QByteArray sealKey;
    QByteArray salt;
    int iterations = 0;
    {
        QMutexLocker locker(&m_mutex);
        if (m_sealKey.isEmpty()) {
            qDebug() << "OmbrixAccount: no password set, account not saved";
            return QString();
        }
        content = contentLocked();
        sealKey = m_sealKey;
        salt = m_sealSalt;
        iterations = m_sealIterations;
    }
    if (!sealingAvailable()) {
        qDebug() << "OmbrixAccount: QCA offers no AES-256 or HMAC-SHA256, account not saved";
        return QString();
    }
    return seal(content, sealKey, salt, iterations);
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
    const QByteArray salt = VCryptography::GenerateRandom(SaltSize);
    QByteArray sealKey;
    if (salt.size() == SaltSize && sealingAvailable())
        sealKey = deriveSealKey(password, salt, SealIterations);

    QMutexLocker locker(&m_mutex);
    m_passwordValue = value;
    if (sealKey.isEmpty()) {
        // Keeping the old seal would save the account under a password the
        // user no longer knows.
        qDebug() << "OmbrixAccount: no key derivation available; the account cannot be saved";
        m_sealKey.clear();
        m_sealSalt.clear();
        m_sealIterations = 0;
        return;
    }
    m_sealKey = sealKey;
    m_sealSalt = salt;
    m_sealIterations = SealIterations;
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

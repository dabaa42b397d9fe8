#include "fixture.h"

#include "ombrixaccount.h"
#include "servicestore.h"
#include "vcryptography.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

const QString SectionKey = QStringLiteral("section");
// The vCard fields that a contact entry may override on top of the known user's card.
const QStringList VCardFields = {QStringLiteral("fullName"), QStringLiteral("gender"), QStringLiteral("city"),
                                 QStringLiteral("country"), QStringLiteral("birthdate"), QStringLiteral("email")};
// Used when a user spec has no "tcpport".
constexpr int DefaultTcpPort = 1500;

QString expand(const QString& text, const QString& webBase)
{
    return text.startsWith(QLatin1String("{web}")) ? webBase + text.mid(5) : text;
}

QByteArray solidAvatar(const QString& color)
{
    // A colour QColor cannot parse gives empty bytes, and those still become the "avatar" field.
    const QColor c(color);
    if (!c.isValid())
        return QByteArray();
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(c);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QDateTime readTime(const QJsonValue& value, const QDateTime& fallback)
{
    if (!value.isString())
        return fallback;
    // Only ISO 8601 text counts; a value of another type, or a string that does not parse, gives
    // the fallback. Parsed times are moved to UTC.
    const QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : fallback;
}

// A list entry given either as a bare name or as an object with "name".
QJsonObject entryObject(const QJsonValue& value)
{
    if (value.isString())
        return QJsonObject{{QStringLiteral("name"), value.toString()}};
    return value.toObject();
}

// The fields of a vCard as the fixture gives them; the avatar as PNG bytes.
QMap<QString, QByteArray> vcardFields(const QJsonObject& vcard)
{
    QMap<QString, QByteArray> fields;
    for (auto it = vcard.begin(); it != vcard.end(); ++it) {
        // "avatar" is Base64 PNG bytes, while "avatarColor" makes a 64 by 64 solid PNG under the
        // same "avatar" key. QJsonObject iterates its keys in sorted order, so when both are given
        // "avatarColor" comes later and wins.
        if (it.key() == QLatin1String("avatar"))
            fields.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
        else if (it.key() == QLatin1String("avatarColor"))
            fields.insert(QStringLiteral("avatar"), solidAvatar(it.value().toString()));
        else
            fields.insert(it.key(), it.value().toVariant().toString().toUtf8());
    }
    return fields;
}

// A user added in the first pass of load, with its spec kept for the second pass.
struct Pending
{
    StoredUser* user;
    QJsonObject spec;
};

// Sets the message only when the caller asked for one, and returns false so callers can return it
// directly.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

void addContact(const VDataStructurePtr& contacts, const QJsonObject& spec, const ServiceStore& store)
{
    const QString name = spec.value(QStringLiteral("name")).toString();
    QMap<QString, QByteArray> card;
    // A contact named after a fixture user starts from that user's vCard; the spec's own fields
    // then override it.
    if (const StoredUser* known = store.user(name)) {
        const MtkConfig record = known->vcard->record();
        for (int i = 0; i < record.size(); ++i)
            card.insert(record.GetKey(i), record.GetValue(i));
    }
    for (const QString& field : VCardFields) {
        if (spec.contains(field))
            card.insert(field, spec.value(field).toVariant().toString().toUtf8());
    }
    // The node keeps name, username, full name, city and status at its top level, with the whole
    // card as a child section named "vcard".
    VDataStructure node;
    node.sv(SectionKey, name);
    node.sv(QStringLiteral("username"), name);
    node.SetValue(QStringLiteral("fullName"), card.value(QStringLiteral("fullName")));
    node.SetValue(QStringLiteral("city"), card.value(QStringLiteral("city")));
    // A contact's status defaults to 0.
    node.sv(QStringLiteral("status"), QString::number(spec.value(QStringLiteral("status")).toInt(0)));
    VDataStructure vcard;
    vcard.sv(SectionKey, QStringLiteral("vcard"));
    for (auto it = card.begin(); it != card.end(); ++it) {
        // A card key equal to "section" is skipped so it cannot rename the child section.
        if (it.key() != SectionKey)
            vcard.SetValue(it.key(), it.value());
    }
    node.AddStructure(vcard);
    contacts->AddStructure(node);
}

bool buildAccount(StoredUser* user, const QJsonObject& spec, const ServiceStore& store, QString* error)
{
    const QString password = spec.value(QStringLiteral("password")).toString();
    OmbrixAccount account;
    account.setUserName(user->name);
    account.setKeys(user->privateKey, user->publicKey);
    account.setPassword(password);
    const int port = spec.value(QStringLiteral("tcpport")).toInt(DefaultTcpPort);
    account.setSetting(QStringLiteral("servers/tcpport"), QByteArray::number(port));
    account.setSetting(QStringLiteral("settings/common/userStatus"), QByteArray::number(user->status));
    const QJsonObject settings = spec.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        account.setSetting(it.key(), it.value().toVariant().toString().toUtf8());

    const MtkConfig card = user->vcard->record();
    for (int i = 0; i < card.size(); ++i)
        account.getVCard()->SetValue(card.GetKey(i), card.GetValue(i));

    for (const QJsonValue& value : spec.value(QStringLiteral("contacts")).toArray()) {
        const QJsonObject contact = entryObject(value);
        const QString name = contact.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            return fail(error, QStringLiteral("user %1: a contact without a name").arg(user->name));
        addContact(account.getContacts(), contact, store);
        // Each contact is also marked accepted under "accepted/<name>".
        account.setSetting(QStringLiteral("accepted/") + name, "1");
    }
    for (const QJsonValue& value : spec.value(QStringLiteral("follows")).toArray())
        account.followUser(entryObject(value).value(QStringLiteral("name")).toString());
    const QJsonObject privacy = spec.value(QStringLiteral("privacy")).toObject();
    for (auto it = privacy.begin(); it != privacy.end(); ++it)
        account.setAccountPrivacy(it.key(), it.value().toBool());

    // The account is sealed with the password; an empty result is taken as failure.
    user->accountText = account.saveAccount();
    if (user->accountText.isEmpty())
        return fail(error, QStringLiteral("user %1: the account could not be sealed").arg(user->name));
    user->privacy = account.serializePrivacySettings();
    user->passwordValue = account.getPasswordValue();
    return true;
}

} // namespace

// bits is the key size passed on when a pair must be generated.
KeyRing::KeyRing(const QString& fileName, int bits)
    : m_fileName(fileName)
    , m_bits(bits)
{
}

bool KeyRing::load(QString* error)
{
    // No file name, or no file yet, is not an error: the ring starts empty and fills by
    // generating.
    if (m_fileName.isEmpty() || !QFileInfo::exists(m_fileName))
        return true;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1").arg(m_fileName));
    QJsonParseError parseError;
    // At most 1 MiB is read; a larger file is cut short and then fails to parse as JSON.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1024 * 1024), &parseError);
    if (!doc.isObject())
        return fail(error, QStringLiteral("%1: %2").arg(m_fileName, parseError.errorString()));
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject pair = it.value().toObject();
        // An entry that is not an object gives empty keys, which pair treats as missing and
        // generates again.
        m_pairs.insert(it.key(), qMakePair(pair.value(QStringLiteral("private")).toString().toLatin1(),
                                           pair.value(QStringLiteral("public")).toString().toLatin1()));
    }
    return true;
}

bool KeyRing::save(QString* error) const
{
    if (m_fileName.isEmpty())
        return true;
    QJsonObject object;
    for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
        object.insert(it.key(), QJsonObject{{QStringLiteral("private"), QString::fromLatin1(it.value().first)},
                                            {QStringLiteral("public"), QString::fromLatin1(it.value().second)}});
    }
    // The directory is created if needed; QSaveFile writes to a temporary file and replaces the
    // target only on commit, so a failed write leaves the old file.
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot write %1").arg(m_fileName));
    // Owner-only permissions, since the file holds private keys.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson());
    if (!file.commit())
        return fail(error, QStringLiteral("cannot write %1").arg(m_fileName));
    return true;
}

bool KeyRing::pair(const QString& owner, QByteArray* privateKey, QByteArray* publicKey)
{
    const auto found = m_pairs.constFind(owner);
    // A stored pair counts only when both halves are non-empty.
    if (found != m_pairs.constEnd() && !found->first.isEmpty() && !found->second.isEmpty()) {
        *privateKey = found->first;
        *publicKey = found->second;
        return true;
    }
    // On failure nothing is recorded, and the caller reports it.
    if (!VCryptography::GenerateKeyPair(privateKey, publicKey, m_bits))
        return false;
    m_pairs.insert(owner, qMakePair(*privateKey, *publicKey));
    // Marks the ring as needing a save; pairs that were loaded or set through setPair do not.
    m_changed = true;
    return true;
}

void KeyRing::setPair(const QString& owner, const QByteArray& privateKey, const QByteArray& publicKey)
{
    m_pairs.insert(owner, qMakePair(privateKey, publicKey));
}

bool Fixture::load(const QJsonObject& fixture, const QString& webBase, KeyRing* keys, ServiceStore* store,
                   QString* error)
{
    // One "now" for the whole load, so every undated save time and link shares the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Pending> pending;
    for (const QJsonValue& value : fixture.value(QStringLiteral("users")).toArray()) {
        const QJsonObject spec = value.toObject();
        const QString name = spec.value(QStringLiteral("name")).toString();
        // A name must have characters other than spaces, but it is stored untrimmed.
        if (name.trimmed().isEmpty())
            return fail(error, QStringLiteral("a user without a name"));
        if (spec.value(QStringLiteral("password")).toString().isEmpty())
            return fail(error, QStringLiteral("user %1 has no password").arg(name));
        StoredUser* user = store->addUser(name);
        // addUser gives null for a name that was already added.
        if (!user)
            return fail(error, QStringLiteral("user %1 is given twice").arg(name));
        const QByteArray givenPrivate = spec.value(QStringLiteral("privateKey")).toString().toLatin1();
        const QByteArray givenPublic = spec.value(QStringLiteral("publicKey")).toString().toLatin1();
        // Keys from the fixture are used only when both halves are given; otherwise the ring's
        // pair for "user:<name>" is used or made.
        if (!givenPrivate.isEmpty() && !givenPublic.isEmpty()) {
            user->privateKey = givenPrivate;
            user->publicKey = givenPublic;
        } else if (!keys->pair(QStringLiteral("user:") + name, &user->privateKey, &user->publicKey)) {
            return fail(error, QStringLiteral("no key pair for %1 (is the QCA OpenSSL plug-in installed?)").arg(name));
        }
        // Status defaults to 1 and is clamped into 0..3: 7 gives 3, -2 gives 0.
        user->status = qBound(0, spec.value(QStringLiteral("status")).toInt(1), 3);
        user->saveTime = readTime(spec.value(QStringLiteral("savetime")), now);
        const QMap<QString, QByteArray> card = vcardFields(spec.value(QStringLiteral("vcard")).toObject());
        for (auto it = card.begin(); it != card.end(); ++it)
            user->vcard->SetValue(it.key(), it.value());
        pending.append({user, spec});
    }
    // Accounts are built only after every user and vCard exists, so addContact can copy the vCard
    // of a user listed later.
    for (const Pending& p : pending) {
        if (!buildAccount(p.user, p.spec, *store, error))
            return false;
        // A contact is one the user linked to when adding it; a dated entry of
        // "follows" gives the link its date.
        for (const QJsonValue& value : p.spec.value(QStringLiteral("follows")).toArray()) {
            const QJsonObject follow = entryObject(value);
            store->addLink(p.user->name, follow.value(QStringLiteral("name")).toString(),
                           readTime(follow.value(QStringLiteral("date")), now));
        }
        // Contact links carry no date of their own and are stamped with the load's "now".
        for (const QJsonValue& value : p.spec.value(QStringLiteral("contacts")).toArray())
            store->addLink(p.user->name, entryObject(value).value(QStringLiteral("name")).toString(), now);
    }

    for (const QJsonValue& value : fixture.value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Catalogue keys are capitalised, except "platform"; only the path is expanded.
        store->catalogue.append({entry.value(QStringLiteral("Name")).toString(),
                                 entry.value(QStringLiteral("Description")).toString(),
                                 expand(entry.value(QStringLiteral("Path")).toString(), webBase),
                                 entry.value(QStringLiteral("platform")).toString()});
    }
    // Updates and ads go through loadUpdates, which the control API's "updates" command also uses.
    if (!loadUpdates(fixture, webBase, store, error))
        return false;

    const QJsonObject files = fixture.value(QStringLiteral("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        WebFile file;
        file.body = entry.contains(QStringLiteral("base64"))
            ? QByteArray::fromBase64(entry.value(QStringLiteral("base64")).toString().toLatin1())
            : entry.value(QStringLiteral("text")).toString().toUtf8();
        // The content type defaults to application/octet-stream.
        file.contentType = entry.value(QStringLiteral("contentType")).toString(QStringLiteral("application/octet-stream")).toLatin1();
        // Keys are absolute paths on the web server, for example "/plugins/libpelidor.so".
        if (!it.key().startsWith(QLatin1Char('/')))
            return fail(error, QStringLiteral("file path %1 does not start with /").arg(it.key()));
        store->files.insert(it.key(), file);
    }
    return true;
}

bool Fixture::loadUpdates(const QJsonObject& fixture, const QString& webBase, ServiceStore* store, QString* error)
{
    // A refused fixture changes nothing.
    QList<UpdateEntry> entries;
    const QJsonObject updates = fixture.value(QStringLiteral("updates")).toObject();
    for (const QJsonValue& value : updates.value(QStringLiteral("client")).toArray()) {
        const QJsonObject entry = value.toObject();
        // Client updates have an empty name; plug-in updates must name their plug-in.
        entries.append({QString(), entry.value(QStringLiteral("platform")).toString(),
                         entry.value(QStringLiteral("version")).toInt(),
                         expand(entry.value(QStringLiteral("address")).toString(), webBase)});
    }
    for (const QJsonValue& value : updates.value(QStringLiteral("plugins")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            return fail(error, QStringLiteral("a plug-in update without a name"));
        entries.append({name, entry.value(QStringLiteral("platform")).toString(),
                         entry.value(QStringLiteral("version")).toInt(),
                         expand(entry.value(QStringLiteral("address")).toString(), webBase)});
    }
    // Replaces rather than appends: a fixture without "updates" clears the list.
    store->updates = entries;
    const QJsonObject ads = fixture.value(QStringLiteral("ads")).toObject();
    // Missing ads become empty addresses.
    store->bigAd = expand(ads.value(QStringLiteral("big")).toString(), webBase);
    store->smallAd = expand(ads.value(QStringLiteral("small")).toString(), webBase);
    return true;
}

QJsonObject Fixture::demo(const QByteArray& profilePlugin)
{
    struct Person
    {
        const char* name;
        const char* fullName;
        const char* city;
        const char* country;
        const char* gender;
        const char* color;
        int port;
        int status;
    };
    // Three users, each with the other two as contacts of status 0, every privacy switch on and
    // the password "demo".
    const Person people[] = {
        {"alice", "Alice Lindqvist", "Uppsala", "SE", "0", "#c0504d", 1501, 1},
        {"bob", "Bob Okafor", "Lagos", "NG", "1", "#4f81bd", 1502, 2},
        {"carol", "Carol Dubois", "Lyon", "FR", "0", "#9bbb59", 1503, 1},
    };
    // Spelled exactly as they are passed to setAccountPrivacy.
    const QStringList switches = {
        QStringLiteral("showprofileinserachresults"), QStringLiteral("showprofileinotherusers"),
        QStringLiteral("everyonecanseemyprofile"), QStringLiteral("contactscanseemyprofile"),
        QStringLiteral("everybodycanfollowme"), QStringLiteral("contactscanfollowme"),
        QStringLiteral("everyonecanseemyfollowers"), QStringLiteral("contactscanseemyfollowers"),
    };
    QJsonArray users;
    for (const Person& p : people) {
        QJsonArray contacts;
        for (const Person& other : people) {
            // Compared by address, so a user is never its own contact.
            if (&other == &p)
                continue;
            contacts.append(QJsonObject{{QStringLiteral("name"), QLatin1String(other.name)},
                                        {QStringLiteral("status"), 0}});
        }
        QJsonObject privacy;
        for (const QString& key : switches)
            privacy.insert(key, true);
        users.append(QJsonObject{
            {QStringLiteral("name"), QLatin1String(p.name)},
            {QStringLiteral("password"), QStringLiteral("demo")},
            {QStringLiteral("tcpport"), p.port},
            {QStringLiteral("status"), p.status},
            {QStringLiteral("vcard"),
             QJsonObject{{QStringLiteral("fullName"), QLatin1String(p.fullName)},
                         {QStringLiteral("city"), QLatin1String(p.city)},
                         {QStringLiteral("country"), QLatin1String(p.country)},
                         {QStringLiteral("gender"), QLatin1String(p.gender)},
                         {QStringLiteral("birthdate"), QStringLiteral("1990")},
                         {QStringLiteral("email"), QLatin1String(p.name) + QStringLiteral("@example.org")},
                         {QStringLiteral("avatarColor"), QLatin1String(p.color)}}},
            {QStringLiteral("contacts"), contacts},
            {QStringLiteral("privacy"), privacy},
        });
    }
    QJsonArray catalogue;
    QJsonObject files;
    // The plug-in is listed and served only when its bytes are given; otherwise the catalogue and
    // the file map stay empty.
    if (!profilePlugin.isEmpty()) {
        // Named as the plug-in names itself, so the dialog ticks it while it is loaded.
        catalogue.append(QJsonObject{{QStringLiteral("Name"), QStringLiteral("pelidor")},
                                     {QStringLiteral("Description"),
                                      QStringLiteral("The profile plug-in: Find Users, Followers and contact groups")},
                                     {QStringLiteral("Path"), QStringLiteral("{web}/plugins/libpelidor.so")}});
        files.insert(QStringLiteral("/plugins/libpelidor.so"),
                     QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(profilePlugin.toBase64())}});
    }
    // There is no "updates" section, so loading the demo leaves the update list empty.
    return QJsonObject{
        {QStringLiteral("users"), users},
        {QStringLiteral("plugins"), catalogue},
        {QStringLiteral("ads"),
         QJsonObject{{QStringLiteral("big"), QStringLiteral("{web}/ads/big.html")},
                     {QStringLiteral("small"), QStringLiteral("{web}/ads/small.html")}}},
        {QStringLiteral("files"), files},
    };
}

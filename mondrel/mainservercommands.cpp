/*
 * Turns each main-server operation into one request record, sends it through ServerLink and
 * unpacks the reply. The request comes from ServerProtocol::request with the operation name, and
 * its arguments are set as keys. A reply counts only when checkResult() holds; otherwise each
 * method returns its empty value (an empty record, a null pointer, an empty array, list, map or
 * string, or false). Some methods refuse empty arguments before anything is sent.
 */
#include "mainservercommands.h"

#include "serverlink.h"
#include "serverprotocol.h"

#include <QDebug>

namespace {

// Key that carries the single user name in the vCard, avatar and privacy-update requests.
const QString UserKey = QStringLiteral("username");
// Only reply keys with this prefix are copied into the status answer, so the result flag and any
// other fields are left out.
const QString StatusPrefix = QStringLiteral("user::");

MtkConfig request(const char* operation)
{
    return ServerProtocol::request(QLatin1String(operation));
}

// Shared by the requests that carry a single text argument.
MtkConfig ask(const char* operation, const QString& key, const QString& value)
{
    MtkConfig r = request(operation);
    r.sv(key, value);
    return ServerLink::askService(r);
}

} // namespace

MtkConfig MainServerCommands::getUserStatus(const QString& users)
{
    // An empty list is answered here, without a request.
    if (users.isEmpty())
        return MtkConfig();
    const MtkConfig reply = ask("getUserStatus", QStringLiteral("users"), users);
    MtkConfig statuses;
    if (!reply.checkResult())
        return statuses;
    // Walks the reply by position so every key can be tested for the prefix; keys "user::alice"
    // and "mondrel::result" yield a record holding only the first.
    for (int i = 0; i < reply.size(); ++i) {
        const QString key = reply.GetKey(i);
        if (key.startsWith(StatusPrefix))
            statuses.SetValue(key, reply.GetValue(i));
    }
    return statuses;
}

VDataStructurePtr MainServerCommands::getUserVCard(const QString& user)
{
    if (user.isEmpty())
        return VDataStructurePtr();
    const MtkConfig reply = ask("getUserVCard", UserKey, user);
    if (!reply.checkResult())
        return VDataStructurePtr();
    // The vCard arrives as a serialized tree under "vcard".
    return VDataStructure::DeserializeStructureBinary(reply.GetValue(QStringLiteral("vcard")));
}

QByteArray MainServerCommands::getUserAvatar(const QString& user)
{
    if (user.isEmpty())
        return QByteArray();
    const MtkConfig reply = ask("getUserAvatar", UserKey, user);
    return reply.checkResult() ? reply.GetValue(QStringLiteral("avatar")) : QByteArray();
}

QList<MtkConfig> MainServerCommands::findUser(const QString& text)
{
    QList<MtkConfig> found;
    // Unlike the other lookups, an empty search text is still sent.
    const MtkConfig reply = ask("findUser", QStringLiteral("text"), text);
    QList<QByteArray> blobs;
    // The "results" value packs one blob per match; if it does not decode, no match is returned at
    // all.
    if (!reply.checkResult() || !ServerProtocol::decodeBlobs(reply.GetValue(QStringLiteral("results")), &blobs))
        return found;
    for (const QByteArray& blob : blobs) {
        MtkConfig record;
        // A blob that fails to parse, or parses to an empty record, is skipped while the others
        // are kept.
        if (record.DeserializeConfigBinary(blob) && !record.isEmpty())
            found.append(record);
    }
    return found;
}

QMap<QString, VDataStructurePtr> MainServerCommands::getPrivacySettings(const QStringList& users)
{
    QMap<QString, VDataStructurePtr> settings;
    if (users.isEmpty())
        return settings;
    MtkConfig r = request("getPrivacySettings");
    // The name list travels as one encoded value rather than as a joined string.
    r.SetValue(QStringLiteral("users"), ServerProtocol::encodeStrings(users));
    const MtkConfig reply = ServerLink::askService(r);
    QList<QPair<QString, QByteArray>> entries;
    if (!reply.checkResult() || !ServerProtocol::decodeNamedBlobs(reply.GetValue(QStringLiteral("settings")), &entries))
        return settings;
    for (const auto& entry : entries) {
        const VDataStructurePtr tree = VDataStructure::DeserializeStructureBinary(entry.second);
        // Users whose settings do not deserialize are left out of the map, so callers must expect
        // names to be missing.
        if (tree)
            settings.insert(entry.first, tree);
    }
    return settings;
}

bool MainServerCommands::updatePrivacySettings(const QString& own, const QByteArray& settings)
{
    if (own.isEmpty() || settings.isEmpty())
        return false;
    MtkConfig r = request("updatePrivacySettings");
    r.sv(UserKey, own);
    r.SetValue(QStringLiteral("settings"), settings);
    // Sent as the logged-in user, since it changes that user's own settings.
    return ServerLink::askAsOwnUser(r).checkResult();
}

VDataStructurePtr MainServerCommands::getOmbrixPlugins(const QString& platform)
{
    const MtkConfig reply = ask("getOmbrixPlugins", QStringLiteral("platform"), platform);
    if (!reply.checkResult())
        return VDataStructurePtr();
    return VDataStructure::DeserializeStructureBinary(reply.GetValue(QStringLiteral("plugins")));
}

QString MainServerCommands::checkOmbrixUpdate(const QString& platform, int version)
{
    MtkConfig r = request("checkOmbrixUpdate");
    r.sv(QStringLiteral("platform"), platform);
    r.SetValue(QStringLiteral("version"), version);
    const MtkConfig reply = ServerLink::askService(r);
    // An empty string means either no update or a failed request; the two are not told apart.
    return reply.checkResult() ? reply.gv(QStringLiteral("address")) : QString();
}

QString MainServerCommands::checkPluginUpdate(const QString& name, const QString& platform, int version)
{
    MtkConfig r = request("checkPluginUpdate");
    r.sv(QStringLiteral("name"), name);
    r.sv(QStringLiteral("platform"), platform);
    r.SetValue(QStringLiteral("version"), version);
    const MtkConfig reply = ServerLink::askService(r);
    return reply.checkResult() ? reply.gv(QStringLiteral("address")) : QString();
}

QMap<QString, QString> MainServerCommands::getAds()
{
    QMap<QString, QString> ads;
    const MtkConfig reply = ServerLink::askService(request("getAds"));
    if (!reply.checkResult())
        return ads;
    // After a successful reply both keys are always present, each possibly empty.
    ads.insert(QStringLiteral("big"), reply.gv(QStringLiteral("big")));
    ads.insert(QStringLiteral("small"), reply.gv(QStringLiteral("small")));
    return ads;
}

/*
 * Answers per-user look-ups by asking the service through askService, giving an empty value for an
 * empty user, a failed request or a refusal. It also tells whether the service can be reached, and
 * reads one switch out of a privacy blob.
 */
#include "vutilities.h"

#include "serverlink.h"
#include "serverprotocol.h"
#include "vdatastructure.h"

namespace {

QByteArray lookUp(const char* operation, const QString& user, const char* answer)
{
    // An empty user name is answered at once without a request.
    if (user.isEmpty())
        return QByteArray();
    MtkConfig r = ServerProtocol::request(QLatin1String(operation));
    r.sv(QStringLiteral("username"), user);
    const MtkConfig reply = ServerLink::askService(r);
    // The reply field differs by operation: "address" for the server address, "key" for both key
    // look-ups.
    return reply.checkResult() ? reply.GetValue(QLatin1String(answer)) : QByteArray();
}

} // namespace

QString VUtilities::getUserIp(const QString& user)
{
    return QString::fromUtf8(lookUp("getUserIp", user, "address"));
}

QByteArray VUtilities::getServerPublicKey(const QString& user)
{
    return lookUp("getServerPublicKey", user, "key");
}

QByteArray VUtilities::getUserPublicKey(const QString& user)
{
    return lookUp("getUserPublicKey", user, "key");
}

bool VUtilities::isServiceReachable()
{
    if (ServerLink::refuseOnIoThread("a reachability check"))
        return false;
    // An existing login link counts as reachable; otherwise a fresh link to the directory's
    // address, port and key is tried and dropped.
    if (ServerLink::loginLink())
        return true;
    OwnLink own;
    return own.open(ServerLink::directoryAddress(), QLatin1String(ServerLink::DirectoryPort), ServerLink::directoryKey());
}

bool VUtilities::getPrivacySettings(const QString& key, const QByteArray& blob)
{
    // A missing blob or switch reads as off, as the account's own switches do.
    if (key.isEmpty() || blob.isEmpty())
        return false;
    const VDataStructurePtr tree = VDataStructure::DeserializeStructureBinary(blob);
    // Only the exact value "1" is on; "0", "true", a missing key or a blob that does not
    // deserialize all read as off.
    return tree && tree->GetValue(key) == "1";
}

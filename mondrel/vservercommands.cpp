/*
 * Builds request records for the service and sends them through ServerLink, turning each reply
 * into a plain result. Most calls start from a ServerProtocol request or a local command record,
 * add fields, then use askOk for a yes or no answer, or ask plus checkResult to read one reply
 * field, giving an empty value otherwise. Some calls take no link and go through askService or
 * askAsOwnUser instead. sendExchangeCommand opens and signs in its own link to the receiver's
 * server, then sends the record wrapped by prepareExchangeCommand.
 */
#include "vservercommands.h"

#include "mondreltimeouts.h"
#include "ombrixaccount.h"
#include "serverlink.h"
#include "serverprotocol.h"
#include "tcpconnection.h"
#include "vutilities.h"

#include <QDebug>

namespace {

// Field name for the user in most requests below.
const QString UserKey = QStringLiteral("username");

// Turns an operation name into a service request record.
MtkConfig request(const char* operation)
{
    return ServerProtocol::request(QLatin1String(operation));
}

// A peer's or server's own command, not a "Server::" request.
MtkConfig userRecord(const char* command)
{
    MtkConfig record;
    record.SetID();
    record.sv(QStringLiteral("command"), QLatin1String(command));
    return record;
}

} // namespace

bool VServerCommands::Login(const QString& user, const QString& password, ConnectionArg connection)
{
    // An unusable link, an empty user or an empty password fails before anything is sent.
    if (!connection.usable() || user.isEmpty() || password.isEmpty())
        return false;
    MtkConfig r = request("Login");
    r.sv(UserKey, user);
    // The server knows the derived value, never the password itself.
    r.SetValue(QStringLiteral("password"), OmbrixAccount::derivePasswordValue(user.toLower(), password));
    if (!ServerLink::askOk(connection.get(), r))
        return false;
    // The link is remembered only after the server accepted the login.
    ServerLink::rememberLoginLink(connection);
    return true;
}

bool VServerCommands::Ping(ConnectionArg connection)
{
    // Sent as a command record, not a service request.
    return ServerLink::askOk(connection.get(), userRecord("ping"));
}

bool VServerCommands::UpdateUserStatus(int status, ConnectionArg connection)
{
    MtkConfig r = request("UpdateUserStatus");
    r.SetValue(QStringLiteral("status"), status);
    return ServerLink::askOk(connection.get(), r);
}

QString VServerCommands::SendHostInformation(const QString& addresses, int port, ConnectionArg connection)
{
    MtkConfig r = request("SendHostInformation");
    r.sv(QStringLiteral("addresses"), addresses);
    r.SetValue(QStringLiteral("tcpPort"), port);
    const MtkConfig reply = ServerLink::ask(connection.get(), r);
    // Any failure or refusal yields an empty string.
    return reply.checkResult() ? reply.gv(QStringLiteral("address")) : QString();
}

QString VServerCommands::getAccount(ConnectionArg connection)
{
    const MtkConfig reply = ServerLink::ask(connection.get(), request("getAccount"));
    // Read as Latin-1, matching saveAccount, which sends the text with toLatin1.
    return reply.checkResult() ? QString::fromLatin1(reply.GetValue(QStringLiteral("account"))) : QString();
}

QDateTime VServerCommands::getLastAccountSaveTime(ConnectionArg connection)
{
    const MtkConfig reply = ServerLink::ask(connection.get(), request("getLastAccountSaveTime"));
    // Failure yields a null QDateTime.
    return reply.checkResult() ? ServerProtocol::decodeTime(reply.GetValue(QStringLiteral("time"))) : QDateTime();
}

bool VServerCommands::saveAccount(const QString& text, ConnectionArg connection)
{
    if (text.isEmpty())
        return false;
    MtkConfig r = request("saveAccount");
    r.SetValue(QStringLiteral("account"), text.toLatin1());
    return ServerLink::askOk(connection.get(), r);
}

bool VServerCommands::setPassword(const QByteArray& derived, ConnectionArg connection)
{
    // Takes the already derived value, as Login sends; an empty one is refused without a request.
    if (derived.isEmpty())
        return false;
    MtkConfig r = request("setPassword");
    r.SetValue(QStringLiteral("password"), derived);
    return ServerLink::askOk(connection.get(), r);
}

QByteArray VServerCommands::GetAuthenticationString(ConnectionArg connection)
{
    // On success the "authstring" field, otherwise an empty array.
    const MtkConfig reply = ServerLink::ask(connection.get(), userRecord("User::GetAuthenticationString"));
    return reply.checkResult() ? reply.GetValue(QStringLiteral("authstring")) : QByteArray();
}

bool VServerCommands::VerifyUser(const QString& user, const QByteArray& signature, ConnectionArg connection)
{
    if (user.isEmpty() || signature.isEmpty())
        return false;
    // The signature goes back under "authstring", the same key GetAuthenticationString reads.
    MtkConfig r = userRecord("User::AuthenticateUser");
    r.sv(UserKey, user);
    r.SetValue(QStringLiteral("authstring"), signature);
    return ServerLink::askOk(connection.get(), r);
}

bool VServerCommands::InitTunnelConnection(const QString& own, const QString& peer, ConnectionArg connection)
{
    if (peer.isEmpty())
        return false;
    // Only the peer is checked; an empty own name is still sent.
    MtkConfig r = request("InitTunnelConnection");
    r.sv(UserKey, own);
    r.sv(QStringLiteral("peer"), peer);
    // Answered only once the peer has joined.
    return ServerLink::askOk(connection.get(), r, MondrelTimeouts::get().linkSetup);
}

bool VServerCommands::AcceptTunnelConnection(const QString& tunnelId, ConnectionArg connection)
{
    if (tunnelId.isEmpty())
        return false;
    MtkConfig r = request("AcceptTunnelConnection");
    // The field is named "tunelid"; renaming it changes the request on the wire.
    r.sv(QStringLiteral("tunelid"), tunnelId);
    return ServerLink::askOk(connection.get(), r);
}

MtkConfig VServerCommands::getUserHostInfo(const QString& user)
{
    if (user.isEmpty())
        return MtkConfig();
    MtkConfig r = request("getUserHostInfo");
    r.sv(UserKey, user);
    // Needs no link argument: askService picks the link.
    const MtkConfig reply = ServerLink::askService(r);
    if (!reply.checkResult())
        return MtkConfig();
    // Only the two wanted fields are copied into a fresh record, so the rest of the reply is not
    // handed on.
    MtkConfig info;
    info.SetValue(QStringLiteral("tcpPort"), reply.GetValue(QStringLiteral("tcpPort")));
    info.SetValue(QStringLiteral("addresses"), reply.GetValue(QStringLiteral("addresses")));
    return info;
}

QList<MtkConfig> VServerCommands::getExchangeCommands(ConnectionArg connection)
{
    QList<MtkConfig> records;
    const MtkConfig reply = ServerLink::ask(connection.get(), request("getExchangeCommands"));
    QList<QByteArray> blobs;
    // A refused reply or a blob list that does not decode gives an empty list.
    if (!reply.checkResult() || !ServerProtocol::decodeBlobs(reply.GetValue(QStringLiteral("records")), &blobs))
        return records;
    for (const QByteArray& blob : blobs) {
        MtkConfig record;
        // Each blob is read on its own; for three blobs with the middle one damaged, two records
        // come back.
        if (record.DeserializeConfigBinary(blob) && !record.isEmpty())
            records.append(record);
        else
            qDebug() << "VServerCommands: a damaged stored command skipped";
    }
    return records;
}

bool VServerCommands::sendExchangeCommand(const QString& receiver, const MtkConfig& record,
                                          QSharedPointer<OmbrixAccount> account)
{
    if (receiver.isEmpty() || record.isEmpty() || !account)
        return false;
    // Opening a link and waiting for the answer blocks, so the call fails where ServerLink refuses
    // such work.
    if (ServerLink::refuseOnIoThread("sendExchangeCommand"))
        return false;
    // Stored on the receiver's server, over a link signed in as the sender,
    // so the server can name the sender itself.
    const QString address = VUtilities::getUserIp(receiver);
    // The key is looked up by the lower-cased receiver, the address by the name as given.
    const QByteArray key = VUtilities::getServerPublicKey(receiver.toLower());
    // Either look-up coming back empty ends the call before any link is opened.
    if (address.isEmpty() || key.isEmpty())
        return false;
    OwnLink link;
    // Both the link and the sign-in as the account's user must succeed before the command is sent.
    if (!link.open(address, QLatin1String(ServerLink::DirectoryPort), key) || !link.signIn(account))
        return false;
    return ServerLink::askOk(link.link(), prepareExchangeCommand(receiver, record, account));
}

MtkConfig VServerCommands::prepareExchangeCommand(const QString& user, const MtkConfig& record,
                                                  QSharedPointer<OmbrixAccount> account)
{
    if (user.isEmpty() || record.isEmpty())
        return MtkConfig();
    // The whole record travels serialized in binary form under "record", with the receiver named
    // beside it.
    MtkConfig wrapped = request("sendExchangeCommand");
    wrapped.sv(QStringLiteral("receiver"), user);
    wrapped.SetValue(QStringLiteral("record"), record.SerializeConfigBinary());
    // Informative only: the server stamps the sender it verified.
    if (account)
        wrapped.sv(QStringLiteral("sender"), account->getUserName());
    return wrapped;
}

bool VServerCommands::ConnectToUser(const QString& user, const QString& own)
{
    if (user.isEmpty() || own.isEmpty())
        return false;
    MtkConfig r = request("ConnectToUser");
    r.sv(UserKey, user);
    r.sv(QStringLiteral("follower"), own);
    // Sent as the own user; only the reply's result is checked.
    return ServerLink::askAsOwnUser(r).checkResult();
}

bool VServerCommands::DisconnectFromUser(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    MtkConfig r = request("DisconnectFromUser");
    r.sv(UserKey, a);
    r.sv(QStringLiteral("follower"), b);
    return ServerLink::askAsOwnUser(r).checkResult();
}

QStringList VServerCommands::GetConnectedUsers(ConnectionArg connection)
{
    QStringList users;
    const MtkConfig reply = ServerLink::ask(connection.get(), request("GetConnectedUsers"));
    // A fresh empty list is returned so that a partly decoded list is never handed on.
    if (!reply.checkResult() || !ServerProtocol::decodeStrings(reply.GetValue(QStringLiteral("users")), &users))
        return QStringList();
    return users;
}

bool VServerCommands::updateVCard(const QString& text, ConnectionArg connection)
{
    if (text.isEmpty())
        return false;
    MtkConfig r = request("updateVCard");
    r.sv(QStringLiteral("vcard"), text);
    return ServerLink::askOk(connection.get(), r);
}

QByteArray VServerCommands::getFollowers(const QString& user)
{
    if (user.isEmpty())
        return QByteArray();
    MtkConfig r = request("getFollowers");
    r.sv(UserKey, user);
    const MtkConfig reply = ServerLink::askService(r);
    const QByteArray stream = reply.GetValue(QStringLiteral("followers"));
    // Handed on only once it has been read whole without fault.
    QList<QPair<QString, QDateTime>> followers;
    // The decoded list serves only as that check and is then dropped.
    if (!reply.checkResult() || !ServerProtocol::decodeFollowers(stream, &followers))
        return QByteArray();
    return stream;
}

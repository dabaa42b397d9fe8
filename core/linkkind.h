#ifndef LINKKIND_H
#define LINKKIND_H

#include <QString>

// Which routine made a peer link. The values are the ones
// IVConnection::getConnectionType answers, which plug-ins read too.
enum class LinkKind : int {
    Server = 0, // through the peer's server
    Direct = 1, // every other link: direct TCP or UDP, tunnels, accepted links
};

// Requests name the kind with a flag: true asks for a link through a server.
inline LinkKind linkKindFor(bool throughServer)
{
    return throughServer ? LinkKind::Server : LinkKind::Direct;
}

inline LinkKind linkKindOf(int connectionType)
{
    return connectionType == int(LinkKind::Server) ? LinkKind::Server : LinkKind::Direct;
}

// The "Ombrix::connection" tag of a record from a peer, as plug-ins read it:
// "0" for a direct link, "1" for one through a server.
inline QString connectionTag(LinkKind kind)
{
    return kind == LinkKind::Direct ? QStringLiteral("0") : QStringLiteral("1");
}

#endif

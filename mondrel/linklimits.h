#ifndef LINKLIMITS_H
#define LINKLIMITS_H

// How big a frame may be on a TCP link, stated once for the library, the
// client and the stand-in. A frame is a record with 5 bytes of framing.
namespace LinkLimits {

// Once the other end has proved who it is: the largest record the system
// makes, with room around its payload. That is an account text at its own
// limit (OmbrixAccount::MaxAccountTextSize) in a login's or a save's record,
// or a buffered record handed whole to an exchange store, which may be as
// large as a record sent over UDP (UdpWire::MaxRecordSize).
constexpr int MaxFrame = 64 * 1024 * 1024 + 1024 * 1024;

// Before that (the opener's key check has not passed, or the accepting side
// has seen no login or signed challenge yet): the key check, the challenge,
// the login and the requests that need no login, all far smaller. A larger
// announcement closes the link before anything is buffered for it.
constexpr int MaxFrameUnverified = 256 * 1024;

} // namespace LinkLimits

#endif

#ifndef PEERTIMEOUTS_H
#define PEERTIMEOUTS_H

// The bounds and pauses of the peer connection layer. The program runs with
// the defaults; tests shorten them through the setter, never production code.
struct PeerTimeouts
{
    int idleCloseSeconds = 6001;  // a link unused this long is closed
    int cleanupPassMs = 1000;     // pause between two walks of the pool
    int cleanupStepMs = 3;        // pause between two entries of a walk
    int creationRoundMs = 5000;   // a waiter for a new link looks again after this
    // A caller waits this long for another thread's link creation to the same
    // user; longer than a routine can take within the library's own limits.
    int creationLockMs = 180000;
    int requestFetchMs = 1000;    // "ping" and the authentication requests
    int recordFetchMs = 10000;    // records handed on
    int acceptRetryMs = 100;      // the listener's pause after a failed accept

    static PeerTimeouts get();
    static void set(const PeerTimeouts& timeouts);
};

#endif

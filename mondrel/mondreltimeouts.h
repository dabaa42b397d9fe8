#ifndef MONDRELTIMEOUTS_H
#define MONDRELTIMEOUTS_H

#include "mondrel_global.h"

// The library's bounds on every wait, in milliseconds. The program runs with
// the defaults; tests shorten them through the setter, never production code.
struct MONDREL_EXPORT MondrelTimeouts
{
    int connect = 10000;          // connect plus key check
    int request = 10000;          // a server request and its reply
    int sendCeiling = 60000;      // sendCommand with a negative limit
    int activeIpPerAddress = 2000;
    int activeIpTotal = 5000;
    int linkSetup = 15000;        // tunnel or UDP set-up
    int httpPost = 30000;
    int heartBeatInterval = 15000;
    int heartBeatSilence = 60000; // a link silent this long is closed
    int inboxExpiry = 60000;      // untaken records are dropped after this
    int udpResend = 200;

    static MondrelTimeouts get();
    static void set(const MondrelTimeouts& timeouts);
};

#endif

#ifndef DELIVERYTIMINGS_H
#define DELIVERYTIMINGS_H

// The waits of the buffered senders and the keep-alive, in milliseconds. The
// program runs with the defaults; tests shorten them through the setter,
// never production code.
struct DeliveryTimings
{
    int ackWait = 84999;       // a part's acknowledgement
    int fallbackRetry = 5000;  // after the exchange store refused a record (our choice)
    int serverSendPause = 100; // before each server-record attempt
    int pingInterval = 90000;  // between keep-alive checks
    int stopPoll = 100;        // how often a stopping caller looks at a loop

    static DeliveryTimings get();
    static void set(const DeliveryTimings& timings);
};

#endif

#ifndef WAITMSEC_H
#define WAITMSEC_H

// Suspends the caller for ms milliseconds while its thread's events go on
// being processed.
void waitMsec(int ms);

// Sets how long an idle thread of the global pool lives.
void setThreadPoolExpiry(int ms);

#endif

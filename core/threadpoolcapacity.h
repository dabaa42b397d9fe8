#ifndef THREADPOOLCAPACITY_H
#define THREADPOOLCAPACITY_H

class QThreadPool;

// Jobs of the global pool block on the network, so the pool is kept well
// above its active count: fewer than 200 free threads raise the maximum to
// the active count plus 300.
void ensureThreadPoolCapacity();
void ensureThreadPoolCapacity(QThreadPool* pool);

#endif

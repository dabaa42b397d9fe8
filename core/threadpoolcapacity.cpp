#include "threadpoolcapacity.h"

#include <QDebug>
#include <QThreadPool>

void ensureThreadPoolCapacity()
{
    ensureThreadPoolCapacity(QThreadPool::globalInstance());
}

void ensureThreadPoolCapacity(QThreadPool* pool)
{
    const int active = pool->activeThreadCount();
    if (pool->maxThreadCount() - 200 < active) {
        pool->setMaxThreadCount(active + 300);
        qDebug() << "max thread count: " << pool->maxThreadCount();
        qDebug() << "active thread count: " << active;
    }
}

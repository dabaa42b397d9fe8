#include "ioservicethread.h"

#include <QDebug>

#include <exception>

IoServiceThread::IoServiceThread()
    : m_work(boost::asio::make_work_guard(m_io))
    , m_thread([this] { run(); })
{
}

IoServiceThread::~IoServiceThread()
{
    stop();
    // Posted after stop(): a link closed late queues its close on its strand.
    drain();
}

void IoServiceThread::stop()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id()) {
        qWarning() << "IoServiceThread: stop() called on the io thread itself, ignored";
        return;
    }
    m_work.reset();
    m_io.stop();
    m_thread.join();
    drain();
}

void IoServiceThread::drain()
{
    // Handlers still queued (a close on a strand, say) run now, while every
    // service of the context is alive. Left queued, the context would destroy
    // them after its timer service, and with them the last owner of a link
    // whose timers then reach a service that is gone.
    if (m_thread.joinable())
        return;
    m_io.restart();
    while (m_io.poll() > 0) {
    }
}

void IoServiceThread::run()
{
    // A throwing handler must not take the whole process down with it.
    for (;;) {
        try {
            m_io.run();
            return;
        } catch (const std::exception& e) {
            qWarning() << "IoServiceThread: an io handler threw:" << e.what();
        } catch (...) {
            qWarning() << "IoServiceThread: an io handler threw";
        }
    }
}

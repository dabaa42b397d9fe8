#ifndef IOSERVICETHREAD_H
#define IOSERVICETHREAD_H

#include "mondrel_global.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <thread>

// An io_context with a thread of its own running it, kept alive by a work
// guard until stop(). Links and acceptors made on it must be destroyed
// before it is: their sockets belong to its services.
class MONDREL_EXPORT IoServiceThread
{
public:
    IoServiceThread();
    ~IoServiceThread();

    IoServiceThread(const IoServiceThread&) = delete;
    IoServiceThread& operator=(const IoServiceThread&) = delete;

    boost::asio::io_context& io() { return m_io; }
    // Stops the context and joins the thread; idempotent, never from the io thread itself.
    void stop();

private:
    void run();
    void drain();

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

#endif

#ifndef UDPTOWER_H
#define UDPTOWER_H

#include "mondrel_global.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>

#include <QObject>

// Owner of the strand that every connection object is made on.
class MONDREL_EXPORT UdpTower : public QObject
{
    Q_OBJECT

public:
    explicit UdpTower(boost::asio::io_context& io, QObject* parent = nullptr);
    ~UdpTower() override;

    boost::asio::io_context::strand& getStrand();
    boost::asio::io_context& getIoService();

private:
    boost::asio::io_context& m_io;
    boost::asio::io_context::strand m_strand;
};

#endif

/*
 * Holds a reference to the io_context, and the one strand it creates, and hands both out by
 * reference.
 */
#include "udptower.h"

UdpTower::UdpTower(boost::asio::io_context& io, QObject* parent)
    : QObject(parent)
    , m_io(io)
    , m_strand(io)
{
}

UdpTower::~UdpTower() = default;

boost::asio::io_context::strand& UdpTower::getStrand()
{
    return m_strand;
}

boost::asio::io_context& UdpTower::getIoService()
{
    return m_io;
}

/*
 * Wraps VServerCommands::sendExchangeCommand as the queue's default Sender, returning its answer
 * unchanged.
 */
#include "exchangemessagequeue.h"

#include "vservercommands.h"

ExchangeMessageQueue::Sender ExchangeMessageQueue::serverSender()
{
    return [](const QString& receiver, const MtkConfig& record, const QSharedPointer<OmbrixAccount>& account) {
        return VServerCommands::sendExchangeCommand(receiver, record, account);
    };
}

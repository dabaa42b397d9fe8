// The hub's side of the seams: what each class that takes its needs from the
// hub once is handed, in one place.

#include "mainclass.h"

#include "tcpconnection.h"
#include "vcommonoperations.h"

namespace {

// Looks the hub up on every call, and answers nothing once it is gone.
template <typename Result, typename Get>
std::function<Result()> fromHub(Get get)
{
    return [get]() -> Result {
        MainClass* hub = MainClass::instance();
        return hub ? get(*hub) : Result();
    };
}

} // namespace

// The operations are static and called from any thread, also while the
// process exits: they take the hub as each call finds it.
void MainClass::installCommonOperationsEnvironment()
{
    VCommonOperations::Environment environment;
    environment.account = fromHub<QSharedPointer<OmbrixAccount>>([](MainClass& hub) { return hub.account(); });
    environment.mainConnection =
        fromHub<QSharedPointer<TcpConnection>>([](MainClass& hub) { return hub.mainConnection(); });
    environment.dispatcher = fromHub<VSignalsDispatcher*>([](MainClass& hub) { return hub.dispatcher(); });
    environment.sendThroughExchange = [](const MtkConfig& record, const QString& receiver) {
        if (MainClass* hub = MainClass::instance())
            hub->exchangeQueue()->enqueue(record, receiver);
    };
    environment.tryBeginSave = fromHub<bool>([](MainClass& hub) { return hub.beginAccountSave(); });
    environment.endSave = [] {
        if (MainClass* hub = MainClass::instance())
            hub->endAccountSave();
    };
    VCommonOperations::setEnvironment(std::move(environment));
}

// Loads the profile plug-in and calls it again after the process's exit
// clean-up has deleted the plug-in's main object, as a host's own clean-up
// at exit would. Prints "answered" when every call came back.

#include "ivplugin.h"
#include "profilehost.h"

#include <QCoreApplication>
#include <QPluginLoader>

#include <cstdio>
#include <cstdlib>

namespace {

IVPlugin* thePlugin = nullptr;
ProfileHost* theHost = nullptr;

void callAfterCleanUp()
{
    if (!thePlugin)
        return;
    const bool hostTaken = thePlugin->setHostInterface(theHost);
    thePlugin->initPlugin();
    thePlugin->signalReceived(QStringLiteral("mainViewChanged"), QMap<QString, QVariant>());
    const bool published = !thePlugin->getQmlExtensions().isEmpty();
    std::printf("answered host=%d extensions=%d\n", hostTaken, published);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Registered before the plug-in's clean-up, so it runs after it.
    std::atexit(&callAfterCleanUp);
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    // Both stay until the process ends, as a host's would.
    auto* loader = new QPluginLoader(QString::fromLocal8Bit(argv[1]));
    theHost = new ProfileHost;
    thePlugin = qobject_cast<IVPlugin*>(loader->instance());
    if (!thePlugin || !thePlugin->setHostInterface(theHost))
        return 3;
    return 0;
}

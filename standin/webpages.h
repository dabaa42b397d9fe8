#ifndef WEBPAGES_H
#define WEBPAGES_H

#include "webserver.h"

class Hooks;
class ServiceStore;

// The service's web pages: the crash report and conversation command posts,
// the simple pages, advertisements and the fixture's files, each path
// answering as a test hook says when one is set.
class WebPages
{
public:
    static constexpr int DefaultSlowMs = 5000;

    WebPages(ServiceStore& store, Hooks& hooks);

    WebResponse answer(const WebRequest& request);

private:
    WebResponse crashReport(const WebRequest& request);
    WebResponse conversationCommand(const WebRequest& request);
    WebResponse page(const WebRequest& request);

    ServiceStore& m_store;
    Hooks& m_hooks;
};

#endif

#ifndef CONTROLAPI_H
#define CONTROLAPI_H

#include "webserver.h"

#include <QJsonObject>

class Hooks;
class ServiceStore;
class SessionManager;
class MtkConfig;

// The test controls, as JSON over HTTP under /control/ (see README.md).
class ControlApi
{
public:
    struct Info
    {
        QString address;
        quint16 httpPort = 0;
        QByteArray serverPublicKey;
    };

    ControlApi(ServiceStore& store, Hooks& hooks, SessionManager& sessions);

    void setInfo(const Info& info) { m_info = info; }
    static bool handles(const WebRequest& request);
    WebResponse answer(const WebRequest& request);

    // Records as JSON: "binary" (Base64 of the binary form, exact) and
    // "fields" (each value as text, or "base64:" + Base64 when not UTF-8 text).
    static QJsonObject recordToJson(const MtkConfig& record);
    // Reads "binary", "pairs" ([[key, text], ...]) or "fields" ({key: text}).
    static bool recordFromJson(const QJsonObject& json, MtkConfig* record);

private:
    WebResponse act(const QString& what, const QJsonObject& args);
    WebResponse show(const QString& what);

    ServiceStore& m_store;
    Hooks& m_hooks;
    SessionManager& m_sessions;
    Info m_info;
};

#endif

#include "controlapi.h"

#include "fixture.h"
#include "hooks.h"
#include "mtkconfig.h"
#include "serverprotocol.h"
#include "servicestore.h"
#include "sessionmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextCodec>

namespace {

// The trailing slash is part of the prefix, so answer can cut the command off by its length of 9
// characters.
const QString Prefix = QStringLiteral("/control/");

WebResponse reply(const QJsonObject& object, int status = 200)
{
    // Status defaults to 200; error passes 400.
    WebResponse r = WebResponse::json(QJsonDocument(object).toJson(QJsonDocument::Compact));
    r.status = status;
    return r;
}

WebResponse error(const QString& why)
{
    return reply(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}}, 400);
}

// extra is taken by value so "ok" can be added to the caller's fields; an "ok" the caller set is
// overwritten with true.
WebResponse done(QJsonObject extra = QJsonObject())
{
    extra.insert(QStringLiteral("ok"), true);
    return reply(extra);
}

QString asText(const QByteArray& bytes)
{
    // The converter state counts bytes that are not valid UTF-8, and any such byte sends the whole
    // value to the Base64 form: "hi" stays "hi", while a lone byte 0xFF gives "base64:/w==".
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0)
        return text;
    return QStringLiteral("base64:") + QString::fromLatin1(bytes.toBase64());
}

QString timeText(const QDateTime& time)
{
    // Uses the server protocol's own time encoding, the same one the savetime command decodes.
    return QString::fromLatin1(ServerProtocol::encodeTime(time));
}

QJsonArray loggedRecords(const QList<LoggedRecord>& records)
{
    QJsonArray list;
    for (const LoggedRecord& r : records) {
        list.append(QJsonObject{{QStringLiteral("time"), timeText(r.time)},
                                {QStringLiteral("user"), r.user},
                                {QStringLiteral("delivered"), r.delivered},
                                {QStringLiteral("record"), ControlApi::recordToJson(r.record)}});
    }
    return list;
}

} // namespace

ControlApi::ControlApi(ServiceStore& store, Hooks& hooks, SessionManager& sessions)
    : m_store(store)
    , m_hooks(hooks)
    , m_sessions(sessions)
{
}

bool ControlApi::handles(const WebRequest& request)
{
    // Only the prefix is checked; an unknown command under it still reaches answer and gets a 400
    // reply.
    return request.path.startsWith(Prefix);
}

QJsonObject ControlApi::recordToJson(const MtkConfig& record)
{
    QJsonObject fields;
    // Fields are read by index; if the record repeats a key, QJsonObject::insert keeps the last
    // value, while "binary" stays exact.
    for (int i = 0; i < record.size(); ++i)
        fields.insert(record.GetKey(i), asText(record.GetValue(i)));
    return QJsonObject{{QStringLiteral("binary"), QString::fromLatin1(record.SerializeConfigBinary().toBase64())},
                       {QStringLiteral("fields"), fields}};
}

bool ControlApi::recordFromJson(const QJsonObject& json, MtkConfig* record)
{
    // Cleared first so the record holds only what this JSON gives; when false is returned it may
    // still hold the pairs read before the bad one.
    record->clear();
    // The forms are tried in the order binary, pairs, fields; the first key present wins and the
    // others are ignored.
    if (json.contains(QStringLiteral("binary")))
        return record->DeserializeConfigBinary(QByteArray::fromBase64(json.value(QStringLiteral("binary")).toString().toLatin1()));
    if (json.contains(QStringLiteral("pairs"))) {
        for (const QJsonValue& pair : json.value(QStringLiteral("pairs")).toArray()) {
            const QJsonArray kv = pair.toArray();
            // Each pair must be a two-element array with a string key; a value of any JSON type
            // becomes text through QVariant, so 5 gives "5".
            if (kv.size() != 2 || !kv.at(0).isString())
                return false;
            record->sv(kv.at(0).toString(), kv.at(1).toVariant().toString());
        }
        return true;
    }
    // With no "fields" either, the record stays empty and the call still succeeds; act then
    // refuses it as unusable.
    const QJsonObject fields = json.value(QStringLiteral("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        record->sv(it.key(), it.value().toVariant().toString());
    return true;
}

WebResponse ControlApi::answer(const WebRequest& request)
{
    // Example: /control/show/links gives what = "show/links", which a GET hands to show as
    // "links".
    const QString what = request.path.mid(Prefix.size());
    if (request.method == "GET") {
        if (what == QLatin1String("status")) {
            return done(QJsonObject{{QStringLiteral("address"), m_info.address},
                                    {QStringLiteral("tcpPort"), 2004},
                                    {QStringLiteral("httpPort"), m_info.httpPort},
                                    {QStringLiteral("serverKey"), QString::fromLatin1(m_info.serverPublicKey)}});
        }
        if (what.startsWith(QLatin1String("show/")))
            return show(what.mid(5));
        return error(QStringLiteral("unknown control ") + what);
    }
    if (request.method != "POST")
        return error(QStringLiteral("GET or POST only"));
    QJsonParseError parseError;
    // An empty body counts as an empty object, so commands that need no arguments can be posted
    // bare; parseError is filled only when a body is parsed.
    const QJsonDocument doc = request.body.isEmpty() ? QJsonDocument(QJsonObject())
                                                     : QJsonDocument::fromJson(request.body, &parseError);
    if (!doc.isObject())
        return error(QStringLiteral("body is not a JSON object: ") + parseError.errorString());
    return act(what, doc.object());
}

WebResponse ControlApi::act(const QString& what, const QJsonObject& args)
{
    // Missing arguments read as defaults: user and command empty, count 1.
    const QString user = args.value(QStringLiteral("user")).toString();
    const QString command = args.value(QStringLiteral("command")).toString();
    const int count = args.value(QStringLiteral("count")).toInt(1);

    if (what == QLatin1String("push") || what == QLatin1String("store-exchange")) {
        MtkConfig record;
        // Both commands need a record that parses and has at least one field, and a user the store
        // knows.
        if (!recordFromJson(args.value(QStringLiteral("record")).toObject(), &record) || record.isEmpty())
            return error(QStringLiteral("no usable record"));
        if (!m_store.user(user))
            return error(QStringLiteral("unknown user ") + user);
        // A record without an ID gets one here, so the reply can report the ID it was pushed or
        // stored under.
        if (!record.CheckKeyExist(QStringLiteral("ID")))
            record.SetID();
        if (what == QLatin1String("push")) {
            // delivered is the session manager's answer, reported as it stands.
            const bool delivered = m_sessions.push(m_store.user(user)->name, record);
            return done(QJsonObject{{QStringLiteral("delivered"), delivered},
                                    {QStringLiteral("id"), record.gv(QStringLiteral("ID"))}});
        }
        if (!m_store.storeExchange(user, record))
            return error(QStringLiteral("store refused"));
        return done(QJsonObject{{QStringLiteral("id"), record.gv(QStringLiteral("ID"))}});
    }
    if (what == QLatin1String("refuse")) {
        m_hooks.refuse(command, count);
        return done();
    }
    if (what == QLatin1String("drop-requests")) {
        m_hooks.drop(command, count);
        return done();
    }
    if (what == QLatin1String("delay")) {
        m_hooks.delay(command, count, args.value(QStringLiteral("ms")).toInt());
        return done();
    }
    if (what == QLatin1String("drop-session")) {
        // "dropped" reports the count the session manager returns; "all" is false when absent.
        const int n = m_sessions.dropUser(user, args.value(QStringLiteral("all")).toBool());
        return done(QJsonObject{{QStringLiteral("dropped"), n}});
    }
    if (what == QLatin1String("savetime")) {
        StoredUser* u = m_store.user(user);
        if (!u)
            return error(QStringLiteral("unknown user ") + user);
        // An absolute "time" wins over "shiftSeconds"; with neither, the shift is 0 and the
        // current save time is only echoed back.
        if (args.contains(QStringLiteral("time"))) {
            const QDateTime t = ServerProtocol::decodeTime(args.value(QStringLiteral("time")).toString().toLatin1());
            if (!t.isValid())
                return error(QStringLiteral("bad time"));
            u->saveTime = t.toUTC();
        } else {
            // Example: shiftSeconds -1.5 moves the save time back 1500 ms; parts of a millisecond
            // are cut off by the cast.
            u->saveTime = u->saveTime.addMSecs(static_cast<qint64>(args.value(QStringLiteral("shiftSeconds")).toDouble() * 1000));
        }
        return done(QJsonObject{{QStringLiteral("time"), timeText(u->saveTime)}});
    }
    if (what == QLatin1String("fail-stores")) {
        m_hooks.failStores(count);
        return done();
    }
    if (what == QLatin1String("exchange-batch")) {
        m_hooks.setExchangeBatch(count);
        return done();
    }
    if (what == QLatin1String("web")) {
        m_hooks.setWebMode(args.value(QStringLiteral("path")).toString(), args.value(QStringLiteral("mode")).toString(),
                           count);
        return done();
    }
    if (what == QLatin1String("updates")) {
        QString why;
        const QString webBase = QStringLiteral("http://%1:%2").arg(m_info.address).arg(m_info.httpPort);
        // loadUpdates replaces the update list and both ad addresses; ads left out of the
        // arguments become empty.
        if (!Fixture::loadUpdates(args, webBase, &m_store, &why))
            return error(why);
        return done();
    }
    if (what == QLatin1String("clear-hooks")) {
        m_hooks.clear();
        return done();
    }
    return error(QStringLiteral("unknown control ") + what);
}

WebResponse ControlApi::show(const QString& what)
{
    QJsonArray list;
    if (what == QLatin1String("accounts")) {
        for (const StoredUser* u : m_store.users()) {
            list.append(QJsonObject{{QStringLiteral("user"), u->name},
                                    {QStringLiteral("saveTime"), timeText(u->saveTime)},
                                    {QStringLiteral("account"), u->accountText},
                                    {QStringLiteral("passwordValue"), QString::fromLatin1(u->passwordValue)}});
        }
    } else if (what == QLatin1String("vcards")) {
        for (const StoredUser* u : m_store.users()) {
            list.append(QJsonObject{{QStringLiteral("user"), u->name},
                                    {QStringLiteral("vcard"), recordToJson(u->vcard->record())},
                                    {QStringLiteral("text"), u->vcard->SerializeStructure()}});
        }
    } else if (what == QLatin1String("links")) {
        for (const StoredLink& link : m_store.links()) {
            list.append(QJsonObject{{QStringLiteral("from"), link.from},
                                    {QStringLiteral("to"), link.to},
                                    {QStringLiteral("date"), timeText(link.date)}});
        }
    } else if (what == QLatin1String("stores")) {
        for (const StoredUser* u : m_store.users()) {
            QJsonArray records;
            for (const MtkConfig& r : u->exchange)
                records.append(recordToJson(r));
            list.append(QJsonObject{{QStringLiteral("user"), u->name}, {QStringLiteral("records"), records}});
        }
    } else if (what == QLatin1String("posts")) {
        for (const WebPost& post : m_store.posts()) {
            QJsonObject fields;
            for (const auto& f : post.fields)
                fields.insert(f.first, asText(f.second));
            QJsonObject entry{{QStringLiteral("time"), timeText(post.time)},
                              {QStringLiteral("path"), post.path},
                              {QStringLiteral("fields"), fields},
                              {QStringLiteral("accepted"), post.accepted}};
            // An empty record is left out of the entry.
            if (!post.record.isEmpty())
                entry.insert(QStringLiteral("record"), recordToJson(post.record));
            list.append(entry);
        }
    } else if (what == QLatin1String("pushes")) {
        list = loggedRecords(m_store.pushes());
    } else if (what == QLatin1String("received")) {
        list = loggedRecords(m_store.received());
    } else if (what == QLatin1String("requests")) {
        list = loggedRecords(m_store.requests());
    } else if (what == QLatin1String("searches")) {
        for (const QString& text : m_store.searches())
            list.append(text);
    } else if (what == QLatin1String("sessions")) {
        list = m_sessions.describe();
    } else if (what == QLatin1String("users")) {
        for (const StoredUser* u : m_store.users()) {
            // "stored" is the number of exchange records the store holds for the user.
            list.append(QJsonObject{{QStringLiteral("name"), u->name},
                                    {QStringLiteral("online"), m_sessions.isOnline(u->name)},
                                    {QStringLiteral("status"), u->status},
                                    {QStringLiteral("hasHostInfo"), u->hasHostInfo},
                                    {QStringLiteral("addresses"), u->addresses},
                                    {QStringLiteral("tcpPort"), u->tcpPort},
                                    {QStringLiteral("stored"), u->exchange.size()}});
        }
    } else {
        return error(QStringLiteral("nothing to show as ") + what);
    }
    // Every show reply wraps its list as "items", even when the list is empty.
    return done(QJsonObject{{QStringLiteral("items"), list}});
}

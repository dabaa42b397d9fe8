#include "webpages.h"

#include "hooks.h"
#include "servicestore.h"

#include <QDebug>
#include <QHash>

namespace {

// The title goes both into <title> and into the <h1>, and the body is inserted as given.
QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body><h1>"
        + title + "</h1>\n" + body + "\n</body></html>\n";
}

// The table is a function-local static, so it is built on the first call and shared by all later
// calls.
const QHash<QString, QByteArray>& simplePages()
{
    static const QHash<QString, QByteArray> pages = {
        {QStringLiteral("/pages/registeruser.aspx"),
         htmlPage("Create an account",
                  "<p>Accounts of this stand-in come from its fixture file.</p>\n"
                  "<p><a href=\"#\" id=\"back\" onclick=\"if (window.dovrecan) dovrecan.backToLogin(); "
                  "return false;\">Back to login</a></p>")},
        {QStringLiteral("/pages/lostpassword.aspx"),
         htmlPage("Lost password", "<p>Passwords of this stand-in are set in its fixture file.</p>")},
        {QStringLiteral("/pages/invitefriends.aspx"),
         htmlPage("Invite friends", "<p>Invitations are not sent by the stand-in.</p>")},
        {QStringLiteral("/pages/help/help.aspx"), htmlPage("Help", "<p>Help pages of the stand-in.</p>")},
        {QStringLiteral("/pages/help/followers.aspx"),
         htmlPage("Followers", "<p>People who follow you see your public channels.</p>")},
        // A banner: the client shows it in a strip 100 pixels high.
        {QStringLiteral("/ads/big.html"),
         "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Advertisement</title>\n"
         "<style>body{margin:0;font-family:sans-serif;background:#e8eef7;color:#223}div{padding:14px 18px}"
         "h2{margin:0 0 8px 0;font-size:18px}a{margin-right:18px}</style></head>\n"
         "<body><div><h2>Dovrecan: stay close to the people you know</h2>"
         "<a href=\"/pages/help/help.aspx\">Help</a><a href=\"/pages/invitefriends.aspx\">Invite friends</a>"
         "</div></body></html>\n"},
        {QStringLiteral("/ads/small.html"), htmlPage("Ad", "<p><a href=\"/pages/help/help.aspx\">Help</a></p>")},
    };
    return pages;
}

// Only the two POST handlers call this, so formFields reads the fields from the body rather than
// from the query.
WebPost postOf(const WebRequest& request)
{
    WebPost post;
    post.time = QDateTime::currentDateTimeUtc();
    post.path = request.path;
    post.fields = request.formFields();
    return post;
}

// Returns the first field with the name. An absent field and an empty one both give an empty
// QByteArray, so callers that must tell them apart pass found.
QByteArray field(const QList<QPair<QString, QByteArray>>& fields, const QString& name, bool* found = nullptr)
{
    for (const auto& f : fields) {
        if (f.first == name) {
            if (found)
                *found = true;
            return f.second;
        }
    }
    if (found)
        *found = false;
    return QByteArray();
}

} // namespace

// Only references are kept, so the store and the hooks must outlive this object.
WebPages::WebPages(ServiceStore& store, Hooks& hooks)
    : m_store(store)
    , m_hooks(hooks)
{
}

WebResponse WebPages::answer(const WebRequest& request)
{
    // The mode is asked once per request. Any value matched by none of the branches below, an
    // empty one included, leaves the normal answer unchanged.
    const QString mode = m_hooks.nextWebMode(request.path);
    if (mode == QLatin1String("404"))
        return WebResponse::text(404, "not found\n");
    if (mode == QLatin1String("error"))
        return WebResponse::text(500, "error\n");
    if (mode == QLatin1String("302")) {
        WebResponse r = WebResponse::text(302, "moved\n");
        r.headers.append(qMakePair(QByteArray("Location"), QByteArray("/pages/help/help.aspx")));
        return r;
    }

    WebResponse response;
    if (request.path == QLatin1String("/backend/crashreport.aspx"))
        response = crashReport(request);
    else if (request.path == QLatin1String("/webconversation/conversationcommands.aspx"))
        response = conversationCommand(request);
    else
        response = page(request);

    if (mode.startsWith(QLatin1String("slow"))) {
        // "slow:1500" gives 1500 ms. A bare "slow", or a number that does not parse or is not
        // positive, gives 0 and so falls back to DefaultSlowMs, 5000 ms.
        const int ms = mode.section(QLatin1Char(':'), 1).toInt();
        response.delayMs = ms > 0 ? ms : DefaultSlowMs;
    } else if (mode == QLatin1String("truncated")) {
        response.truncate = true;
    } else if (mode.startsWith(QLatin1String("stream:"))) {
        // If the count does not parse it becomes 0, and the server then sends the ordinary body
        // with its length.
        response.streamBytes = mode.section(QLatin1Char(':'), 1).toLongLong();
    }
    return response;
}

WebResponse WebPages::crashReport(const WebRequest& request)
{
    if (request.method != "POST")
        return WebResponse::text(405, "POST only\n");
    WebPost post = postOf(request);
    bool found = false;
    const QByteArray dump = field(post.fields, QStringLiteral("dumpdata"), &found);
    // A post is accepted only when the dumpdata field is present and not empty.
    post.accepted = found && !dump.isEmpty();
    // The post is stored whether it was accepted or not, so the store also shows refused reports.
    m_store.addPost(post);
    // Only "ok" makes the client delete its dump.
    return WebResponse::text(200, post.accepted ? "ok" : "missing dumpdata");
}

WebResponse WebPages::conversationCommand(const WebRequest& request)
{
    if (request.method != "POST")
        return WebResponse::text(405, "POST only\n");
    WebPost post = postOf(request);
    const QByteArray encoded = field(post.fields, QStringLiteral("command"));
    // AbortOnBase64DecodingErrors makes the result convert to false on any invalid input. The
    // decoded bytes are then read as Latin-1 text in the record's text form.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && !encoded.isEmpty())
        post.accepted = post.record.DeserializeConfig(QString::fromLatin1(decoded.decoded)) && !post.record.isEmpty();
    m_store.addPost(post);
    if (!post.accepted) {
        qDebug() << "standin web: conversation command that is not a record refused";
        return WebResponse::text(400, "bad command\n");
    }
    return WebResponse::text(200, "ok");
}

WebResponse WebPages::page(const WebRequest& request)
{
    // Fixture files come first, so a fixture can replace a built-in page, such as /ads/big.html,
    // at the same path.
    const auto file = m_store.files.constFind(request.path);
    if (file != m_store.files.constEnd()) {
        WebResponse r;
        r.contentType = file->contentType;
        r.body = file->body;
        return r;
    }
    const auto simple = simplePages().constFind(request.path);
    if (simple != simplePages().constEnd()) {
        WebResponse r;
        // The content type stays WebResponse's HTML default.
        r.body = simple.value();
        return r;
    }
    return WebResponse::text(404, "not found\n");
}

/*
 * Drives the standin server process for tests. StandinProcess picks a free loopback address
 * 127.0.0.N, writes the fixture as JSON, launches the standin binary that sits beside the test
 * executable, waits for its "standin ready" line to learn the control port, and fetches the server
 * key; pointClientAt then writes address and key into the client settings. StandinControl speaks
 * minimal HTTP/1.1 to that port, one connection per call, posting JSON to /control/<action> and
 * reading a JSON answer whose "ok" field marks success. Records cross as base64 of their binary
 * serialization. restart reuses the last address, fixture and arguments.
 */
#include "standincontrol.h"

#include "psettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Budget for one whole control request, from connecting to reading the full answer.
constexpr int ControlTimeoutMs = 15000;
// Up to two minutes for the process to print its ready line.
constexpr int StartTimeoutMs = 120000;
// Exit code by which the standin reports its address as taken; only this code makes start try
// another address instead of giving up.
constexpr int ExitAddressInUse = 3;

int remainingMs(const QDeadlineTimer& deadline)
{
    // Clamped at 0, so a forever timer's -1 never reaches a waitFor call, where -1 means waiting
    // without limit.
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

bool addressLooksFree(const QString& address)
{
    // Only port 2004 is probed; if this process can bind it on the address, the standin's listener
    // likely can too. The probe closes when it leaves scope.
    QTcpServer probe;
    return probe.listen(QHostAddress(address), 2004);
}

} // namespace

StandinControl::StandinControl(const QString& address, quint16 httpPort)
    : m_address(address)
    , m_port(httpPort)
{
}

QJsonObject StandinControl::request(const QByteArray& method, const QString& path, const QByteArray& body) const
{
    const QDeadlineTimer deadline(ControlTimeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(m_address), m_port);
    if (!socket.waitForConnected(remainingMs(deadline))) {
        qWarning() << "standin control: cannot connect:" << socket.errorString();
        return QJsonObject();
    }
    // "Connection: close" makes the server end the stream after its answer, which is how the read
    // loop knows the body is complete.
    QByteArray out = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: " + m_address.toLatin1()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
    socket.write(out);
    QByteArray in;
    // Reads until the peer has closed and every buffered byte is taken, or until a wait times out
    // or the deadline passes.
    while (socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline)))
            break;
        in += socket.readAll();
        if (deadline.hasExpired())
            break;
    }
    in += socket.readAll();
    // The headers end at the first blank line; the rest is parsed as JSON without looking at the
    // status line, so a body that is not a JSON object gives an empty object.
    const int split = in.indexOf("\r\n\r\n");
    if (split < 0) {
        qWarning() << "standin control: no answer to" << path;
        return QJsonObject();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(in.mid(split + 4));
    const QJsonObject answer = doc.object();
    // A failed action still returns its answer, so callers read their own fields from it; the
    // warning only logs the body.
    if (!answer.value(QStringLiteral("ok")).toBool())
        qWarning() << "standin control:" << path << "failed:" << in.mid(split + 4);
    return answer;
}

QJsonObject StandinControl::get(const QString& path) const
{
    return request("GET", QStringLiteral("/control/") + path, QByteArray());
}

QJsonObject StandinControl::post(const QString& action, const QJsonObject& args) const
{
    return request("POST", QStringLiteral("/control/") + action, QJsonDocument(args).toJson(QJsonDocument::Compact));
}

bool StandinControl::push(const QString& user, const MtkConfig& record) const
{
    // True only when the answer's "delivered" field is true; a failed request reads as false.
    return post(QStringLiteral("push"), {{QStringLiteral("user"), user}, {QStringLiteral("record"), recordToJson(record)}})
        .value(QStringLiteral("delivered"))
        .toBool();
}

bool StandinControl::storeExchange(const QString& user, const MtkConfig& record) const
{
    return post(QStringLiteral("store-exchange"),
                {{QStringLiteral("user"), user}, {QStringLiteral("record"), recordToJson(record)}})
        .value(QStringLiteral("ok"))
        .toBool();
}

// Like the other void actions, a failed post is only logged by request.
void StandinControl::refuse(const QString& command, int count) const
{
    post(QStringLiteral("refuse"), {{QStringLiteral("command"), command}, {QStringLiteral("count"), count}});
}

void StandinControl::delay(const QString& command, int ms, int count) const
{
    post(QStringLiteral("delay"),
         {{QStringLiteral("command"), command}, {QStringLiteral("count"), count}, {QStringLiteral("ms"), ms}});
}

void StandinControl::dropRequests(const QString& command, int count) const
{
    post(QStringLiteral("drop-requests"), {{QStringLiteral("command"), command}, {QStringLiteral("count"), count}});
}

int StandinControl::dropSession(const QString& user, bool all) const
{
    return post(QStringLiteral("drop-session"), {{QStringLiteral("user"), user}, {QStringLiteral("all"), all}})
        .value(QStringLiteral("dropped"))
        .toInt();
}

QDateTime StandinControl::setSaveTime(const QString& user, const QDateTime& time) const
{
    // The time is sent as UTC in ISO form with milliseconds; the answer is parsed the same way,
    // giving an invalid QDateTime when the call failed.
    const QJsonObject answer = post(QStringLiteral("savetime"),
                                    {{QStringLiteral("user"), user},
                                     {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)}});
    return QDateTime::fromString(answer.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
}

QDateTime StandinControl::shiftSaveTime(const QString& user, qint64 seconds) const
{
    // The shift travels as a JSON number; the answer carries the resulting save time.
    const QJsonObject answer = post(QStringLiteral("savetime"), {{QStringLiteral("user"), user},
                                                                 {QStringLiteral("shiftSeconds"), double(seconds)}});
    return QDateTime::fromString(answer.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
}

void StandinControl::failStores(int count) const
{
    post(QStringLiteral("fail-stores"), {{QStringLiteral("count"), count}});
}

void StandinControl::setExchangeBatch(int count) const
{
    post(QStringLiteral("exchange-batch"), {{QStringLiteral("count"), count}});
}

void StandinControl::setWebMode(const QString& path, const QString& mode, int count) const
{
    post(QStringLiteral("web"),
         {{QStringLiteral("path"), path}, {QStringLiteral("mode"), mode}, {QStringLiteral("count"), count}});
}

void StandinControl::clearHooks() const
{
    post(QStringLiteral("clear-hooks"));
}

QString StandinControl::accountSaveTime(const QString& user) const
{
    // The first entry for this user wins; an unknown user gives an empty string.
    for (const QJsonValue& entry : show(QStringLiteral("accounts"))) {
        if (entry.toObject().value(QStringLiteral("user")).toString() == user)
            return entry.toObject().value(QStringLiteral("saveTime")).toString();
    }
    return QString();
}

QJsonArray StandinControl::show(const QString& what) const
{
    return get(QStringLiteral("show/") + what).value(QStringLiteral("items")).toArray();
}

QList<MtkConfig> StandinControl::records(const QString& what, const QString& key) const
{
    QList<MtkConfig> list;
    for (const QJsonValue& item : show(what)) {
        // key names the field of each item that holds a record; items without it are skipped.
        const QJsonObject json = item.toObject().value(key).toObject();
        if (!json.isEmpty())
            list.append(recordFromJson(json));
    }
    return list;
}

MtkConfig StandinControl::recordFromJson(const QJsonObject& json)
{
    MtkConfig record;
    // The inverse of recordToJson: base64 text back to bytes, then the binary deserializer.
    record.DeserializeConfigBinary(QByteArray::fromBase64(json.value(QStringLiteral("binary")).toString().toLatin1()));
    return record;
}

QSharedPointer<OmbrixAccount> StandinControl::storedAccount(const QString& user, const QString& password) const
{
    for (const QJsonValue& entry : show(QStringLiteral("accounts"))) {
        const QJsonObject item = entry.toObject();
        if (item.value(QStringLiteral("user")).toString() != user)
            continue;
        QSharedPointer<OmbrixAccount> account(new OmbrixAccount);
        // Tries each entry for the user until one opens with the password; null when none does.
        if (account->openAccount(item.value(QStringLiteral("account")).toString(), password, true))
            return account;
    }
    return QSharedPointer<OmbrixAccount>();
}

QJsonObject StandinControl::recordToJson(const MtkConfig& record)
{
    return QJsonObject{{QStringLiteral("binary"), QString::fromLatin1(record.SerializeConfigBinary().toBase64())}};
}

StandinProcess::StandinProcess() = default;

StandinProcess::~StandinProcess()
{
    stop();
}

QString StandinProcess::webBase() const
{
    return QStringLiteral("http://%1:%2").arg(m_address).arg(m_httpPort);
}

QJsonObject StandinProcess::user(const QString& name, const QString& password, int tcpPort)
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("tcpport"), tcpPort}};
}

bool StandinProcess::start(const QJsonObject& fixture, const QStringList& extraArguments, QString* error)
{
    // Any earlier process is stopped first, so one object runs at most one standin.
    stop();
    // Each test executable starts from its own address, so suites running
    // side by side rarely even probe the same one.
    const uint seed = qHash(QCoreApplication::applicationName());
    QString why = QStringLiteral("no free 127.0.0.N");
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int n = 3 + static_cast<int>((seed + static_cast<uint>(attempt) * 7) % 250u);
        const QString address = QStringLiteral("127.0.0.%1").arg(n);
        if (!addressLooksFree(address))
            continue;
        bool taken = false;
        if (startOn(address, fixture, extraArguments, &why, &taken)) {
            // The fixture and arguments are kept only on success, so restart repeats a start that
            // worked.
            m_fixture = fixture;
            m_extraArguments = extraArguments;
            return true;
        }
        // Only an address-in-use exit moves on to another address; any other failure, such as a
        // missing binary, an unwritable fixture or no ready line, ends the search with that
        // reason.
        if (!taken)
            break;
    }
    if (error)
        *error = why;
    qWarning().noquote() << "standin:" << why;
    return false;
}

bool StandinProcess::restart(QString* error)
{
    QString why = QStringLiteral("never started");
    if (!m_address.isEmpty()) {
        stop();
        // The old process's sockets may hold the address for a moment after it ended.
        const QDeadlineTimer deadline(10000);
        for (;;) {
            bool taken = false;
            if (startOn(m_address, m_fixture, m_extraArguments, &why, &taken))
                return true;
            // Retries every 100 ms for up to 10 s, but only while the process keeps exiting with
            // the address-in-use code.
            if (!taken || deadline.hasExpired())
                break;
            QThread::msleep(100);
        }
    }
    if (error)
        *error = why;
    qWarning().noquote() << "standin:" << why;
    return false;
}

bool StandinProcess::startOn(const QString& address, const QJsonObject& fixture, const QStringList& extra,
                             QString* error, bool* addressTaken)
{
    // The standin binary must sit beside the test executable.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/standin");
    if (!QFileInfo::exists(program)) {
        *error = program + QStringLiteral(" is missing");
        return false;
    }
    // The fixture file is rewritten on every start, so restart hands over the same fixture again.
    const QString fixtureFile = m_dir.filePath(QStringLiteral("fixture.json"));
    QFile file(fixtureFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(fixture).toJson()) < 0) {
        *error = QStringLiteral("cannot write ") + fixtureFile;
        return false;
    }
    file.close();

    m_process.reset(new QProcess);
    // The standin's error output goes straight to the test's log, while its standard output stays
    // readable here for the ready line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An HTTP port of 0 lets the standin choose its control port, which is read back from the
    // ready line.
    m_process->start(program, QStringList{QStringLiteral("--address"), address, QStringLiteral("--http-port"),
                                          QStringLiteral("0"), QStringLiteral("--fixture"), fixtureFile}
                                  + extra);
    if (!m_process->waitForStarted()) {
        *error = QStringLiteral("cannot start ") + program;
        return false;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray line;
    // Lines printed before the ready line are read and discarded.
    while (!line.startsWith("standin ready")) {
        while (!m_process->canReadLine()) {
            if (m_process->state() == QProcess::NotRunning || deadline.hasExpired()
                || !m_process->waitForReadyRead(remainingMs(deadline))) {
                // Tells an exit apart from a process still running past the deadline; only an exit
                // reports a code, and only the address-in-use code sets *addressTaken.
                if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(100)) {
                    *addressTaken = m_process->exitCode() == ExitAddressInUse;
                    *error = QStringLiteral("standin on %1 ended with code %2").arg(address).arg(m_process->exitCode());
                } else {
                    *error = QStringLiteral("standin on %1 did not get ready").arg(address);
                }
                stop();
                return false;
            }
        }
        line = m_process->readLine().trimmed();
    }
    // "standin ready address=... tcp=2004 udp=2004 http=PORT"
    for (const QByteArray& part : line.split(' ')) {
        // "http=41234" sets the port to 41234; an unparsable value gives 0, and a missing field
        // keeps the previous port.
        if (part.startsWith("http="))
            m_httpPort = static_cast<quint16>(part.mid(5).toUInt());
    }
    m_address = address;
    m_control = StandinControl(m_address, m_httpPort);
    // A non-empty server key from the status call is the proof that the control port answers.
    m_serverKey = m_control.get(QStringLiteral("status")).value(QStringLiteral("serverKey")).toString().toLatin1();
    if (m_serverKey.isEmpty()) {
        *error = QStringLiteral("standin on %1 does not answer its controls").arg(address);
        stop();
        return false;
    }
    return true;
}

void StandinProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A polite terminate first; kill only after 10 s without an exit.
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool StandinProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 StandinProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

// Call only after a successful start, since address and key come from it; the key's address is the
// same one the key was fetched from.
void StandinProcess::pointClientAt() const
{
    PSettings::SetValue(QStringLiteral("mainserverip"), m_address);
    PSettings::SetValue(QStringLiteral("mainserverkey"), QString::fromLatin1(m_serverKey));
    PSettings::SetValue(QStringLiteral("mainserverkeyaddress"), m_address);
}

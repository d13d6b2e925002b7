#include "server-double/CampusServerDouble.h"

#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/ServerEngine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

// An invalid `data` leaves the "data" member out of the envelope, and an empty `desc` leaves out
// "desc"; see replyBody.
CampusServerDouble::Reply CampusServerDouble::Reply::success(const QVariant &data, const QString &desc)
{
    Reply r;
    r.kind = Success;
    r.data = data;
    r.desc = desc;
    return r;
}

// The code travels as text: failure(5, ...) puts "code":"5" in the head. The HTTP status is still
// 200, since the failure is told inside the envelope.
CampusServerDouble::Reply CampusServerDouble::Reply::failure(int code, const QString &desc, const QVariant &data)
{
    Reply r;
    r.kind = Failure;
    r.code = QString::number(code);
    r.desc = desc;
    r.data = data;
    return r;
}

CampusServerDouble::Reply CampusServerDouble::Reply::notBase64()
{
    Reply r;
    r.kind = NotBase64;
    return r;
}

// Sends a plain text body with this status in place of an envelope, so the asker has nothing to
// decrypt.
CampusServerDouble::Reply CampusServerDouble::Reply::httpError(int status)
{
    Reply r;
    r.kind = HttpError;
    r.httpStatus = status;
    return r;
}

// The connection is aborted without a byte of answer, yet the command has been recorded and
// signalled by then. closed() differs in ending the connection in the orderly way.
CampusServerDouble::Reply CampusServerDouble::Reply::drop()
{
    Reply r;
    r.kind = Drop;
    return r;
}

CampusServerDouble::Reply CampusServerDouble::Reply::closed()
{
    Reply r;
    r.kind = Close;
    return r;
}

// Announces the full length of a successful answer but sends half of it and leaves the connection
// open, so the asker waits for the rest.
CampusServerDouble::Reply CampusServerDouble::Reply::stalled(const QVariant &data)
{
    Reply r;
    r.kind = Stall;
    r.data = data;
    return r;
}

// Returns the reply itself for chaining, as in Reply::success(data).delayed(200). On such a
// temporary the reference ends with the statement, so store the result as a Reply, not as a
// reference.
CampusServerDouble::Reply &CampusServerDouble::Reply::delayed(int ms)
{
    delayMs = ms;
    return *this;
}

CampusServerDouble::CampusServerDouble(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    m_uploadReply = QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/file\"}");
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // The buffers are keyed by socket address. An entry left behind could hand its old
                // bytes to a later socket allocated at the same address.
                m_buffers.remove(socket);
                // Deleted later because this runs inside a signal of the socket itself. Its delay
                // timers are its children and go with it.
                socket->deleteLater();
            });
        }
    });
}

CampusServerDouble::~CampusServerDouble() = default;

// Port 0 lets the system choose a free port; port() then tells which one.
bool CampusServerDouble::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), port))
        return false;
    // Kept in a member because QTcpServer reports port 0 once closed. After close(), port() still
    // gives the last port, so the double can come back at the same address.
    m_port = m_server->serverPort();
    return true;
}

void CampusServerDouble::close()
{
    m_server->close();
    // A server that goes down takes its open connections with it: a request on a
    // connection kept alive from before must fail as it would against a real server.
    const QList<QTcpSocket *> open = m_server->findChildren<QTcpSocket *>();
    // Aborting emits `disconnected` at once, but that handler only schedules the deletion, so the
    // pointers in this list stay valid throughout the loop.
    for (QTcpSocket *socket : open)
        socket->abort();
}

quint16 CampusServerDouble::port() const
{
    return m_port;
}

QString CampusServerDouble::fileEngineUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/fe").arg(port());
}

// Points the process-wide DataEngine at this double. Call it after listen(), as the port is
// written into the addresses. The project name and URI set here form the path "/mqtt/execute.jsp",
// and the file engine's address ends in "/fe"; handle() matches both literally, so change them
// together.
void CampusServerDouble::configureHub() const
{
    DataEngine *hub = DataEngine::getInstance();
    hub->serverEngine()->setServerName(host());
    hub->serverEngine()->setServerPort(QString::number(port()));
    hub->serverEngine()->setServerProjectName(QStringLiteral("mqtt"));
    hub->serverEngine()->setServerUri(QStringLiteral("execute.jsp"));
    hub->setAppId(QStringLiteral("mobile_XYU"));
    hub->setMsgBroadcastName(QStringLiteral("MessageFromDataengine_xyu"));
    hub->setFileEngineUrl(fileEngineUrl());
}

// A standing reply answers each request of the command until it is cleared or replaced. It comes
// after queued replies and before a handler.
void CampusServerDouble::setReply(const QString &command, const Reply &reply)
{
    m_replies.insert(command, reply);
}

// Queued replies are used once each, in the order added; after the last one the command falls back
// to its standing reply, handler or the default.
void CampusServerDouble::queueReply(const QString &command, const Reply &reply)
{
    m_queued[command].append(reply);
}

// The handler is asked only when the command has neither a queued nor a standing reply, so
// clearReply() may be needed first; it must be called before setHandler(), because it removes
// handlers too.
void CampusServerDouble::setHandler(const QString &command, Handler handler)
{
    m_handlers.insert(command, std::move(handler));
}

void CampusServerDouble::clearReply(const QString &command)
{
    m_replies.remove(command);
    m_queued.remove(command);
    m_handlers.remove(command);
}

void CampusServerDouble::setDefaultReply(const Reply &reply)
{
    m_defaultReply = reply;
}

// Holds what was received while history recording was on, oldest first.
QList<CampusServerDouble::Request> CampusServerDouble::requests(const QString &command) const
{
    QList<Request> out;
    for (const Request &r : m_requests)
        if (r.command == command)
            out.append(r);
    return out;
}

// An empty command matches every command of the user, who is known by "user_id" in the request's
// head.
QList<CampusServerDouble::Request> CampusServerDouble::requestsOf(const QString &userId, const QString &command) const
{
    QList<Request> out;
    for (const Request &r : m_requests)
        if (r.head.value(QStringLiteral("user_id")).toString() == userId && (command.isEmpty() || r.command == command))
            out.append(r);
    return out;
}

// The leading slash is optional: "a.png" and "/a.png" name the same entry. handle() strips "/fe"
// before looking up, so this one is served at "/fe/a.png".
void CampusServerDouble::setFile(const QString &path, const QByteArray &content, const QByteArray &contentType)
{
    m_files.insert(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, {content, contentType});
}

bool CampusServerDouble::hasFile(const QString &path) const
{
    return m_files.contains(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
}

// Pages are looked up before files, so a page hides a file of the same path. They are found with
// or without the "/fe" prefix.
void CampusServerDouble::setPage(const QString &path, PageHandler handler)
{
    m_pages.insert(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, std::move(handler));
}

// The status also applies to the answers of an upload handler, which supplies only the body.
void CampusServerDouble::setUploadReply(const QByteArray &json, int status)
{
    m_uploadReply = json;
    m_uploadStatus = status;
}

// The wire form is compact JSON, encrypted with the double's key, then base64. If encryption fails
// the result is empty.
QByteArray CampusServerDouble::encodeEnvelope(const QVariantMap &envelope) const
{
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(envelope)).toJson(QJsonDocument::Compact);
    return EnvelopeCipher::encryptBytes(json, m_key).value_or(QByteArray()).toBase64();
}

QByteArray CampusServerDouble::pushPayload(const QVariantList &records) const
{
    return encodeEnvelope(QVariantMap{{QStringLiteral("head"), QVariantMap{{QStringLiteral("success"), QStringLiteral("true")}}},
                                      {QStringLiteral("data"), QVariantMap{{QStringLiteral("RECORDS"), records}}}});
}

// Reverses encodeEnvelope. fromBase64 skips invalid characters rather than failing, so damaged
// input shows up as a failed decryption or as something other than a JSON object; both give
// nullopt.
std::optional<QVariantMap> CampusServerDouble::decodeEnvelope(const QByteArray &base64) const
{
    const QByteArray cipher = QByteArray::fromBase64(base64);
    auto plain = EnvelopeCipher::decryptBytes(cipher, m_key);
    if (!plain)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(*plain);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

// Any kind but Success is written as "success":"false", so a caller with another kind that should
// read as a success must change it first, as answer() does for Stall.
QByteArray CampusServerDouble::replyBody(const QByteArray &key, const Reply &reply)
{
    QVariantMap head;
    head.insert(QStringLiteral("success"), reply.kind == Reply::Success ? QStringLiteral("true")
                                                                        : QStringLiteral("false"));
    head.insert(QStringLiteral("code"), reply.code);
    if (!reply.desc.isEmpty())
        head.insert(QStringLiteral("desc"), reply.desc);
    QVariantMap envelope;
    envelope.insert(QStringLiteral("head"), head);
    if (reply.data.isValid())
        envelope.insert(QStringLiteral("data"), reply.data);
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(envelope)).toJson(QJsonDocument::Compact);
    return EnvelopeCipher::encryptBytes(json, key).value_or(QByteArray()).toBase64();
}

// Picks by precedence: queued, standing, handler, default. Taking a queued reply uses it up, so
// call this once per request.
CampusServerDouble::Reply CampusServerDouble::replyFor(const Request &request)
{
    auto queued = m_queued.find(request.command);
    // A used-up queue keeps its entry in the hash, hence the check for emptiness besides the
    // lookup.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto standing = m_replies.constFind(request.command);
    if (standing != m_replies.cend())
        return standing.value();
    auto handler = m_handlers.constFind(request.command);
    if (handler != m_handlers.cend())
        return handler.value()(request);
    return m_defaultReply;
}

// TCP delivers a request in arbitrary pieces, so this may run several times for one request and
// returns until the headers and the whole body are there.
void CampusServerDouble::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    QHash<QByteArray, QByteArray> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Names are stored in lower case, so lookups must use lower case as well. A line without a
        // name before the colon is skipped.
        if (colon > 0)
            headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request without the header, such as a plain GET, counts as having no body and is complete
    // at the blank line.
    const qsizetype length = headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n". With headers ending at 100 and a length of 50, the
    // request is complete at 154 bytes.
    if (buffer.size() - headerEnd - 4 < length)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    // `buffer` refers into m_buffers, and handling may end the connection and remove that entry.
    // The body is therefore cut out first, and the buffer is not touched after this.
    buffer.clear();
    if (m_paused) {
        // A paused request is parsed but neither recorded nor signalled until resume().
        m_pausedRequests.append(Paused{socket, requestLine.value(0), requestLine.value(1), headers, body});
        return;
    }
    handle(socket, requestLine.value(0), requestLine.value(1), headers, body);
}

void CampusServerDouble::handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &target,
                                const QHash<QByteArray, QByteArray> &headers, const QByteArray &body)
{
    const QString path = QUrl(QString::fromLatin1(target)).path();
    if (method == "POST" && path == QLatin1String("/mqtt/execute.jsp"))
        return handleEnvelope(socket, body);
    if (method == "POST" && path == QLatin1String("/fe/FileServlet"))
        return handleUpload(socket, headers, body);
    if (method == "GET") {
        PageRequest page{QString::fromLatin1(headers.value("host")), QUrl(QString::fromLatin1(target))};
        // Each GET is recorded, including those that end as a file or a 404.
        if (m_recordHistory)
            m_pageRequests.append(page);
        // Dropping three characters keeps the slash: "/fe/news" is looked up as "/news". The query
        // is not part of the path, but the handler gets it in the page's URL.
        auto handler = m_pages.constFind(path.startsWith(QLatin1String("/fe/")) ? path.mid(3) : path);
        if (handler != m_pages.cend())
            return respond(socket, 200, handler.value()(page), "text/html; charset=utf-8");
    }
    if (method == "GET" && path.startsWith(QLatin1String("/fe/"))) {
        auto file = m_files.constFind(path.mid(3));
        // Second try with the full path, for files registered with "/fe/" in their name.
        if (file == m_files.cend())
            file = m_files.constFind(path);
        if (file != m_files.cend())
            return respond(socket, 200, file->first, file->second);
    }
    respond(socket, 404, QByteArrayLiteral("not found"));
}

// Does everything about a command except sending its answer. For a body that cannot be decoded it
// returns nullopt, records nothing and leaves `reply` as it was.
std::optional<CampusServerDouble::Request> CampusServerDouble::takeEnvelope(const QByteArray &body, Reply *reply)
{
    // The body is the form field "string", percent-escaped.
    QByteArray value;
    for (const QByteArray &pair : body.split('&')) {
        // In form encoding a "+" means a space and a real plus, common in base64, comes as "%2B".
        // Spaces must be put back before unescaping, or real pluses would be lost.
        if (pair.startsWith("string="))
            value = QByteArray::fromPercentEncoding(pair.mid(7).replace('+', ' '));
    }
    const std::optional<QVariantMap> envelope = decodeEnvelope(value);
    if (!envelope)
        return std::nullopt;
    Request request;
    request.head = envelope->value(QStringLiteral("head")).toMap();
    request.data = envelope->value(QStringLiteral("data")).toMap();
    request.command = request.head.value(QStringLiteral("command_id")).toString();
    if (m_recordHistory)
        m_requests.append(request);
    // Signalled before the reply is chosen, so a directly connected slot can still set the reply
    // for this very request.
    emit requestReceived(request);
    *reply = replyFor(request);
    return request;
}

void CampusServerDouble::pause()
{
    m_paused = true;
}

void CampusServerDouble::resume()
{
    m_paused = false;
    // The list is taken out first, so a pause() called while these are handled collects new
    // requests in a fresh list; the ones taken are still handled, in order of arrival.
    for (const Paused &p : std::exchange(m_pausedRequests, {})) {
        if (p.socket) {
            handle(p.socket, p.method, p.target, p.headers, p.body);
        } else if (p.method == "POST" && QUrl(QString::fromLatin1(p.target)).path() == QLatin1String("/mqtt/execute.jsp")) {
            // Its asker has gone: the command is done all the same, and its answer
            // reaches nobody.
            Reply unheard;
            // This also uses up a queued reply. Uploads and page requests whose asker has gone are
            // skipped.
            takeEnvelope(p.body, &unheard);
        }
    }
}

void CampusServerDouble::handleEnvelope(QTcpSocket *socket, const QByteArray &body)
{
    Reply reply;
    const std::optional<Request> taken = takeEnvelope(body, &reply);
    if (!taken)
        return respond(socket, 400, QByteArrayLiteral("bad envelope"));
    const Request &request = *taken;
    if (m_holding.contains(request.command)) {
        // The reply is copied now, so a later setReply() does not alter it. The guarded pointer
        // turns the release into nothing when the client has left meanwhile.
        m_held.append([this, socket = QPointer<QTcpSocket>(socket), reply] {
            if (socket)
                answer(socket, reply);
        });
        return;
    }
    answer(socket, reply);
}

// Applies per command; kUploads in place of a command holds the answers to uploads.
void CampusServerDouble::holdReplies(const QString &command)
{
    m_holding.insert(command);
}

void CampusServerDouble::releaseHeldReplies()
{
    // Holding ends for all commands before anything is sent, so requests that follow from these
    // answers are answered directly.
    m_holding.clear();
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const std::function<void()> &send : held)
        send();
}

// Sends one answer and keeps holding later ones. True means that an answer was taken from the
// list, even if its client had already gone.
bool CampusServerDouble::releaseFirstHeldReply()
{
    if (m_held.isEmpty())
        return false;
    const std::function<void()> send = m_held.takeFirst();
    send();
    return true;
}

// Releasing from the end lets answers arrive in another order than their requests.
bool CampusServerDouble::releaseLastHeldReply()
{
    if (m_held.isEmpty())
        return false;
    const std::function<void()> send = m_held.takeLast();
    send();
    return true;
}

void CampusServerDouble::answer(QTcpSocket *socket, const Reply &reply)
{
    switch (reply.kind) {
    case Reply::Drop:
        // The bare socket pointer is sound here because the timer made by later() is the socket's
        // child and cannot fire after it is deleted.
        later(socket, reply.delayMs, [socket] { socket->abort(); });
        return;
    case Reply::Close:
        later(socket, reply.delayMs, [socket] { socket->disconnectFromHost(); });
        return;
    case Reply::HttpError:
        return respond(socket, reply.httpStatus, QByteArrayLiteral("server error"), "text/plain", reply.delayMs);
    case Reply::NotBase64:
        return respond(socket, 200, QByteArrayLiteral("<html>*not an envelope*</html>"), "text/html", reply.delayMs);
    case Reply::RawBody:
        return respond(socket, 200, reply.rawBody, "text/plain", reply.delayMs);
    case Reply::Success:
    case Reply::Failure:
        return respond(socket, 200, replyBody(m_key, reply), "text/plain", reply.delayMs);
    case Reply::Stall: {
        Reply whole = reply;
        // Without this, replyBody would write the stalled answer as a failure.
        whole.kind = Reply::Success;
        const QByteArray body = replyBody(m_key, whole);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n";
        // For a body of 100 bytes the header promises 100 and 50 are sent.
        later(socket, reply.delayMs, [socket, head, body] { socket->write(head + body.left(body.size() / 2)); });
        return;
    }
    }
}

// Splits a multipart body into its file and text fields. Without a boundary the upload stays
// empty, but it is still recorded, signalled and answered.
void CampusServerDouble::handleUpload(QTcpSocket *socket, const QHash<QByteArray, QByteArray> &headers,
                                      const QByteArray &body)
{
    const QByteArray contentType = headers.value("content-type");
    const qsizetype b = contentType.indexOf("boundary=");
    Upload upload;
    if (b >= 0) {
        QByteArray boundary = contentType.mid(b + 9);
        if (boundary.startsWith('"'))
            boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
        const QByteArray delimiter = "--" + boundary;
        qsizetype pos = body.indexOf(delimiter);
        while (pos >= 0) {
            pos += delimiter.size();
            // The boundary followed by "--" closes the body; no part comes after it.
            if (body.mid(pos, 2) == "--")
                break;
            const qsizetype next = body.indexOf(delimiter, pos);
            if (next < 0)
                break;
            QByteArray part = body.mid(pos, next - pos);
            if (part.startsWith("\r\n"))
                part.remove(0, 2);
            // The line break before a delimiter belongs to the delimiter. Just one is cut, so a
            // file that ends in a line break keeps its own.
            if (part.endsWith("\r\n"))
                part.chop(2);
            const qsizetype split = part.indexOf("\r\n\r\n");
            const QByteArray partHeaders = part.left(split);
            const QByteArray content = part.mid(split + 4);
            QString name, fileName, type;
            bool isFile = false;
            QList<QByteArray> headerLines = partHeaders.split('\n');
            for (QByteArray &line : headerLines) {
                // Only the carriage return goes; the lines are otherwise kept as sent, for
                // fileHeader().
                if (line.endsWith('\r'))
                    line.chop(1);
            }
            for (const QByteArray &line : std::as_const(headerLines)) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-disposition")) {
                    for (const QByteArray &item : l.split(';')) {
                        const QByteArray t = item.trimmed();
                        if (t.startsWith("name="))
                            name = QString::fromUtf8(t.mid(5)).remove(QLatin1Char('"'));
                        else if (t.startsWith("filename=")) {
                            fileName = QString::fromUtf8(t.mid(9)).remove(QLatin1Char('"'));
                            // The mere presence of "filename=" makes the part a file, even with an
                            // empty name.
                            isFile = true;
                        }
                    }
                } else if (l.toLower().startsWith("content-type")) {
                    type = QString::fromUtf8(l.mid(l.indexOf(':') + 1).trimmed());
                }
            }
            // An upload keeps one file: a later file part replaces an earlier one, while text
            // fields gather by name.
            if (isFile) {
                upload.fileFieldName = name;
                upload.fileName = fileName;
                upload.fileContentType = type;
                upload.fileContent = content;
                upload.fileHeaderLines = headerLines;
            } else {
                upload.fields.insert(name, QString::fromUtf8(content));
            }
            // The delimiter that ended this part also opens the next.
            pos = next;
        }
    }
    if (m_recordHistory)
        m_uploads.append(upload);
    emit uploadReceived(upload);
    const QByteArray answer = m_uploadHandler ? m_uploadHandler(upload) : m_uploadReply;
    if (m_holding.contains(kUploads)) {
        // The body is fixed now, but the status is read at release, so a setUploadReply() in
        // between changes the status alone.
        m_held.append([this, socket = QPointer<QTcpSocket>(socket), answer] {
            if (socket)
                respond(socket, m_uploadStatus, answer, "application/json");
        });
        return;
    }
    respond(socket, m_uploadStatus, answer, "application/json");
}

// Finds the first header of the file part with this name, in any letter case. A header with an
// empty value gives an empty array, a missing one nullopt.
std::optional<QByteArray> CampusServerDouble::Upload::fileHeader(const QByteArray &name) const
{
    for (const QByteArray &line : fileHeaderLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

// Every answer sent here ends its connection: disconnectFromHost() first lets the written bytes go
// out, then closes.
void CampusServerDouble::respond(QTcpSocket *socket, int status, const QByteArray &body,
                                 const QByteArray &contentType, int delayMs)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + (status < 300 ? " OK" : " Error")
                          + "\r\nContent-Type: " + contentType + "\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    auto send = [socket, response] {
        socket->write(response);
        socket->disconnectFromHost();
    };
    if (delayMs > 0)
        later(socket, delayMs, send);
    else
        send();
}

// Even a delay of 0 goes through the event loop, so `send` never runs inside this call. The timer
// belongs to the socket, so `send` may use the socket without a check.
void CampusServerDouble::later(QTcpSocket *socket, int delayMs, std::function<void()> send)
{
    // The timer is counted until it goes: after it fired, or with the socket when the
    // connection ends first.
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);
    ++m_delayed;
    // Counting down on destruction rather than on firing covers both ends, so m_delayed does not
    // stay raised when a client leaves early.
    connect(timer, &QObject::destroyed, this, [this] { --m_delayed; });
    connect(timer, &QTimer::timeout, timer, [timer, send = std::move(send)] {
        send();
        timer->deleteLater();
    });
    timer->start(delayMs);
}

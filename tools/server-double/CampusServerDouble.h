#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A stand-in for the campus server on 127.0.0.1: it decodes the request envelope at
// "/mqtt/execute.jsp", answers each command as a test scripts it, records every
// request in order, serves files under "/fe" and takes multipart uploads at
// "/fe/FileServlet". The local campus server of tools/campus-sim is built on it.
class CampusServerDouble : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString command;
        QVariantMap head;
        QVariantMap data;
    };

    struct Reply
    {
        enum Kind { Success, Failure, NotBase64, HttpError, Drop, RawBody, Stall, Close };
        Kind kind = Success;
        QVariant data;            // the envelope's "data"
        QVariant code = 0;        // head "code"
        QString desc;             // head "desc" (left out when empty)
        int httpStatus = 500;     // for HttpError
        int delayMs = 0;          // the answer waits this long
        QByteArray rawBody;       // for RawBody: sent exactly

        static Reply success(const QVariant &data = QVariantMap(), const QString &desc = QString());
        static Reply failure(int code, const QString &desc, const QVariant &data = QVariant());
        static Reply notBase64();
        static Reply httpError(int status = 500);
        static Reply drop();
        // The request is read whole, then the connection is closed without a word.
        static Reply closed();
        // Headers announcing the whole body, half of the body, then silence with the
        // connection left open (a server that hangs mid-reply).
        static Reply stalled(const QVariant &data = QVariantMap());
        Reply &delayed(int ms);
    };

    struct Upload
    {
        QMap<QString, QString> fields;
        QString fileFieldName;
        QString fileName;
        QString fileContentType;
        QByteArray fileContent;
        // The file part's header lines byte for byte, without their line ends.
        QList<QByteArray> fileHeaderLines;
        // A header of the file part (its name in any case) as a servlet's Part gives
        // it: the value without the blanks around it, none when the part has no such
        // header.
        std::optional<QByteArray> fileHeader(const QByteArray &name) const;
    };

    // A page fetched with GET: the host it was asked of (the "Host" header) and the
    // address asked for (path and query).
    struct PageRequest
    {
        QString host;
        QUrl url;
    };
    // Answers a GET of one path under "/fe" with an HTML page.
    using PageHandler = std::function<QByteArray(const PageRequest &)>;

    using Handler = std::function<Reply(const Request &)>;
    // Answers one upload with the JSON body of its reply.
    using UploadHandler = std::function<QByteArray(const Upload &)>;

    explicit CampusServerDouble(QObject *parent = nullptr);
    ~CampusServerDouble() override;

    // Listens on 127.0.0.1 at a free port (or the one given).
    bool listen(quint16 port = 0);
    // Stops listening and drops its open connections, as a server that is down:
    // connections are refused until listen(port()) starts it again on its port.
    void close();
    // A server stopped (as by SIGSTOP): connections are taken and requests read, and
    // nothing is done with them until resume(), which deals with them in the order they
    // came, as a server let go on (SIGCONT): a request whose asker has gone meanwhile is
    // done all the same, and its answer reaches nobody.
    void pause();
    void resume();
    bool paused() const { return m_paused; }
    // The port it listens on, or listened on last.
    quint16 port() const;
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString fileEngineUrl() const; // "http://127.0.0.1:P/fe"

    // Points the application's hub at this server (host, port, "mqtt", "execute.jsp", file URL).
    void configureHub() const;

    // Scripting: a queued reply is used once, before the standing reply or handler.
    void setReply(const QString &command, const Reply &reply);
    void queueReply(const QString &command, const Reply &reply);
    void setHandler(const QString &command, Handler handler);
    // Forgets every reply and handler scripted for the command.
    void clearReply(const QString &command);
    // Answer for commands nobody scripted (default: success with an empty object).
    void setDefaultReply(const Reply &reply);
    // The replies to the command wait, their connections open, until released: a
    // test changes the sign-in meanwhile. Releasing sends every held reply in the
    // order the requests came and holds nothing more. kUploads names the answers of
    // the file servlet.
    void holdReplies(const QString &command);
    static inline const QString kUploads = QStringLiteral("<uploads>");
    int heldCount() const { return int(m_held.size()); }
    void releaseHeldReplies();
    // Sends the oldest held reply alone and goes on holding; false when none is held.
    bool releaseFirstHeldReply();
    // Sends the newest held reply alone and goes on holding; false when none is held.
    bool releaseLastHeldReply();
    // Replies scripted with a delay that are still waiting it out (their connection
    // open): a test that lets a late reply arrive waits for none to be left, then
    // settles.
    int delayedCount() const { return m_delayed; }

    QList<Request> requests() const { return m_requests; }
    QList<Request> requests(const QString &command) const;
    int count(const QString &command) const { return requests(command).size(); }
    // The requests made under one signed-in user (of one command, when given): what a
    // test sent, apart from late follow-ups of an earlier test's user.
    QList<Request> requestsOf(const QString &userId, const QString &command = QString()) const;
    void clearRequests() { m_requests.clear(); }
    // A long-running server keeps no history (default: every request and upload is kept).
    void setRecordHistory(bool record) { m_recordHistory = record; }

    // Files under "/fe".
    void setFile(const QString &path, const QByteArray &content,
                 const QByteArray &contentType = QByteArrayLiteral("application/octet-stream"));
    bool hasFile(const QString &path) const;
    QList<Upload> uploads() const { return m_uploads; }
    // A page made for each request of the path (under "/fe"), before the files.
    void setPage(const QString &path, PageHandler handler);
    // Every GET so far, in order.
    QList<PageRequest> pageRequests() const { return m_pageRequests; }
    void clearPageRequests() { m_pageRequests.clear(); }
    void setUploadReply(const QByteArray &json, int status = 200);
    // Replaces the fixed upload reply (the status stays that of setUploadReply).
    void setUploadHandler(UploadHandler handler) { m_uploadHandler = std::move(handler); }

    // The cipher key of the envelope (the server's own setting).
    void setEnvelopeKey(const QByteArray &key) { m_key = key; }
    QByteArray encodeEnvelope(const QVariantMap &envelope) const;
    // A push payload as the server publishes it: the records under "data"/"RECORDS".
    QByteArray pushPayload(const QVariantList &records) const;
    std::optional<QVariantMap> decodeEnvelope(const QByteArray &base64) const;
    static QByteArray replyBody(const QByteArray &key, const Reply &reply);

signals:
    void requestReceived(const CampusServerDouble::Request &request);
    void uploadReceived(const CampusServerDouble::Upload &upload);

private:
    struct Connection;
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &method, const QByteArray &path,
                const QHash<QByteArray, QByteArray> &headers, const QByteArray &body);
    void handleEnvelope(QTcpSocket *socket, const QByteArray &body);
    // Reads, records and answers (as scripted) one request; none when it is no envelope.
    std::optional<Request> takeEnvelope(const QByteArray &body, Reply *reply);
    void handleUpload(QTcpSocket *socket, const QHash<QByteArray, QByteArray> &headers, const QByteArray &body);
    void respond(QTcpSocket *socket, int status, const QByteArray &body,
                 const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"), int delayMs = 0);
    Reply replyFor(const Request &request);
    void answer(QTcpSocket *socket, const Reply &reply);
    // Runs `send` on the socket after `delayMs`, counted in delayedCount() meanwhile;
    // nothing is sent when the connection goes first.
    void later(QTcpSocket *socket, int delayMs, std::function<void()> send);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QByteArray m_key = QByteArrayLiteral("90461735");
    QHash<QString, Reply> m_replies;
    QHash<QString, QList<Reply>> m_queued;
    QHash<QString, Handler> m_handlers;
    Reply m_defaultReply;
    QList<Request> m_requests;
    QHash<QString, QPair<QByteArray, QByteArray>> m_files;
    QList<Upload> m_uploads;
    QHash<QString, PageHandler> m_pages;
    QList<PageRequest> m_pageRequests;
    QByteArray m_uploadReply;
    int m_uploadStatus = 200;
    UploadHandler m_uploadHandler;
    bool m_recordHistory = true;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    struct Paused
    {
        QPointer<QTcpSocket> socket;
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };
    bool m_paused = false;
    QList<Paused> m_pausedRequests;
    QSet<QString> m_holding;
    QList<std::function<void()>> m_held;
    int m_delayed = 0;
};

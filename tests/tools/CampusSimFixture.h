/*
 * Runs a mosquitto broker and the campus-sim program as child processes on loopback ports and
 * gives tests the helpers to talk to both. startBrokerAndSim has to come first, since it fills in
 * the ports the other methods use. Commands go out through call, which enciphers a JSON envelope,
 * posts it and decodes the answer; pushed messages arrive in a TopicInbox, filled by mosquitto's
 * own thread behind a mutex. The free functions pick one record, row or app out of those nested
 * maps and give an empty map where nothing matches.
 */
#pragma once

#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/RequestRoad.h"
#include "data/ServerEngine.h"
#include "data/UploadFile.h"
#include "platform/ZBarImageScanner.h"
#include "support/TestDataFolder.h"
#include "support/TiedProcess.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHttpMultiPart>
#include <QImage>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <mosquitto.h>

inline const QString kPassword = QStringLiteral("xingyuan");

// Port 0 makes the system choose an unused port. The probe closes on return so that a child
// process can bind the number; nothing holds it from then on, so start the child at once.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// A subscriber on one push topic that keeps every payload it gets.
class TopicInbox
{
public:
    // Registers the callbacks but does not connect. The client keeps this object's address as its
    // user data, so the inbox must not move; that is why the fixture hands it out in a unique_ptr.
    explicit TopicInbox(const QString &topic) : m_topic(topic.toUtf8())
    {
        m_mosq = mosquitto_new(nullptr, true, this);
        // Subscribing here rather than after connect() waits for the broker's acceptance, and
        // repeats the subscription should the client reconnect.
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<TopicInbox *>(self)->m_topic.constData(), 0);
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<TopicInbox *>(self)->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *inbox = static_cast<TopicInbox *>(self);
            QMutexLocker lock(&inbox->m_mutex);
            // The bytes are copied because mosquitto frees the message once the callback returns.
            inbox->m_payloads.append(QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
        });
    }
    ~TopicInbox()
    {
        // The network thread has to be stopped before the members go, as its callbacks write to
        // them.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    bool connect(quint16 port)
    {
        // True means connected with the network thread running, not yet subscribed: wait for
        // subscribed() before causing a push, or it may be missed.
        return mosquitto_connect(m_mosq, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS
               && mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
    }
    bool subscribed() const { return m_subscribed; }
    QList<QByteArray> payloads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_payloads;
    }
    // The records of every payload so far, deciphered.
    QVariantList records() const
    {
        QVariantList out;
        // Decodes the whole list anew at each call, in order of arrival, so a test can poll it. A
        // payload that does not decode is left out.
        for (const QByteArray &payload : payloads()) {
            const auto envelope = ServerEngine::decodeCmd(payload);
            if (envelope)
                out += envelope->value(QStringLiteral("data")).toMap().value(QStringLiteral("RECORDS")).toList();
        }
        return out;
    }

private:
    QByteArray m_topic;
    mosquitto *m_mosq = nullptr;
    std::atomic_bool m_subscribed{false};
    mutable QMutex m_mutex;
    QList<QByteArray> m_payloads;
};

inline QVariantMap recordWithId(const QVariantList &records, const QString &id)
{
    for (const QVariant &r : records)
        if (r.toMap().value(QStringLiteral("id")).toString() == id)
            return r.toMap();
    return {};
}

// The first record whose content holds the text.
inline QVariantMap recordWithText(const QVariantList &records, const QString &text)
{
    for (const QVariant &r : records)
        if (r.toMap().value(QStringLiteral("content")).toMap().value(QStringLiteral("text")).toString() == text)
            return r.toMap();
    return {};
}

inline QVariantMap rowWithKey(const QVariantList &rows, const QString &pk)
{
    for (const QVariant &r : rows)
        if (r.toMap().value(QStringLiteral("PK_ID")).toString() == pk)
            return r.toMap();
    return {};
}

inline QVariantMap contentOf(const QVariant &record)
{
    return record.toMap().value(QStringLiteral("content")).toMap();
}
inline QVariantList msgOf(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
}

inline QVariantMap appOf(const QVariantMap &reply, const QString &appId)
{
    for (const QVariant &app : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (app.toMap().value(QStringLiteral("appId")).toString() == appId)
            return app.toMap();
    return {};
}

inline QVariantMap homeEntry(const QString &appId, const QString &sort, const QString &isHome)
{
    return {{QStringLiteral("appId"), appId}, {QStringLiteral("sort"), sort}, {QStringLiteral("isHome"), isHome}};
}

inline QVariantMap ownApp(const QVariantMap &reply, const QString &appId)
{
    for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (v.toMap().value(QStringLiteral("appId")).toString() == appId)
            return v.toMap();
    return {};
}

inline QVariantMap following(const QString &appId, const QString &userId)
{
    return {{QStringLiteral("publicId"), appId}, {QStringLiteral("userId"), userId}};
}

inline QString resultOf(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString();
}

// Returns the record's content, not the record. An empty senderId accepts a message from anyone.
inline QVariantMap recordOfBusiness(const QVariantList &records, const QString &business, const QString &senderId)
{
    for (const QVariant &r : records) {
        const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
        if (content.value(QStringLiteral("businessId")).toString() == business
            && (senderId.isEmpty() || content.value(QStringLiteral("senderId")).toString() == senderId))
            return content;
    }
    return {};
}
// The detail is a string that itself holds a JSON object; a detail that is a bare id gives an
// empty map.
inline QVariantMap detailOf(const QVariantMap &content)
{
    return QJsonDocument::fromJson(content.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
}

// The local campus server as a process (build/campus-sim) against a real mosquitto
// broker, and the calls a test makes on it as the application does.
class CampusSimFixture
{
protected:
    // Starts the broker and the server; a test case fails when either does not start.
    void startBrokerAndSim();
    // The server goes first, so that it still has its broker while it ends.
    void stopBrokerAndSim()
    {
        stop(m_sim);
        stop(m_broker);
    }
    // The rows of the user's directory delta from the version.
    QVariantList directoryRows(const QString &userId, const QString &since = QStringLiteral("1"));
    QVariantMap scanAs(const QString &userId, const QString &ticket);
    // Uploads as the application does, to the test's server or the one on `port`.
    QString upload(const QString &savePath, const QByteArray &content, quint16 port = 0,
                   const QString &partFileName = QStringLiteral("fileName"));
    static bool succeeded(const QVariantMap &reply)
    {
        return reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString()
               == QLatin1String("true");
    }
    QVariantMap signIn(const QString &number);
    QVariantMap call(const QString &command, const QVariantMap &data, const QString &userId = QString(),
                     const QString &password = kPassword);
    QVariantMap send(const QString &from, const QVariantMap &content);
    QByteArray fetch(const QString &path, QByteArray *contentType = nullptr, quint16 port = 0);
    // Starts a campus-sim on the port against the test's broker; true once it listens.
    bool startSim(QProcess &sim, quint16 port, const QStringList &arguments = {});
    static void stop(QProcess &process);
    std::unique_ptr<TopicInbox> inbox(const QString &userId);

    // Order matters: the data folder is set up before the network manager exists, and the
    // processes, declared after the folders, are destroyed before the folders are removed.
    TestDataFolder m_folder;
    QTemporaryDir m_dir;
    TiedProcess m_broker;
    TiedProcess m_sim;
    quint16 m_brokerPort = 0;
    quint16 m_simPort = 0;
    QNetworkAccessManager m_network;
};

inline bool CampusSimFixture::startSim(QProcess &sim, quint16 port, const QStringList &arguments)
{
    // The server's error output goes straight to the test's own, while its standard output stays
    // readable here for the ready line.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/campus-sim"),
              QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--push"),
                          QStringLiteral("127.0.0.1:%1").arg(m_brokerPort)}
                  + arguments);
    if (!sim.waitForStarted())
        return false;
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // Ends at the first full line, at the server's exit or after ten seconds. The comparison below
    // is exact, so an early exit or another first line gives false.
    while (!out.contains('\n') && sim.state() == QProcess::Running && !deadline.hasExpired()) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    return out.trimmed() == QStringLiteral("campus-sim listening on 127.0.0.1:%1").arg(port).toUtf8();
}

inline void CampusSimFixture::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills after five seconds without an exit.
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}

// With no userId the password is left out too, which makes a request without a session. An empty
// map means no answer within ten seconds or a body that did not decode; succeeded() is false for
// it.
inline QVariantMap CampusSimFixture::call(const QString &command, const QVariantMap &data, const QString &userId,
                                const QString &password)
{
    QVariantMap head{{QStringLiteral("command_id"), command},
                     {QStringLiteral("request_tick"), QString()},
                     {QStringLiteral("terminal_id"), QStringLiteral("00000000-0000-0000-0000-000000000000")},
                     {QStringLiteral("terminal_name"), QStringLiteral("iOS")},
                     {QStringLiteral("app_id"), QStringLiteral("mobile_XYU")},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("user_password"), userId.isEmpty() ? QString() : password}};
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(
                                              {{QStringLiteral("head"), head}, {QStringLiteral("data"), data}}))
                                .toJson(QJsonDocument::Compact);
    const QString envelope = QString::fromLatin1(EnvelopeCipher::encryptBytes(json, "90461735").value().toBase64());
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mqtt/execute.jsp").arg(m_simPort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded; charset=utf-8");
    QNetworkReply *reply = m_network.post(request, RequestRoad::formBody(envelope));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The check comes first because a reply that has already finished sends no second signal to
    // wait for.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return ServerEngine::decodeCmd(body).value_or(QVariantMap());
}

// The four fields are inserted after the copy, so they win over the same keys in content: a
// message of another media type has to go through call().
inline QVariantMap CampusSimFixture::send(const QString &from, const QVariantMap &content)
{
    QVariantMap params = content;
    params.insert(QStringLiteral("senderId"), from);
    params.insert(QStringLiteral("isSucceed"), QStringLiteral("wait"));
    params.insert(QStringLiteral("waitSendId"), QStringLiteral("local_1"));
    params.insert(QStringLiteral("mediaType"), QStringLiteral("text"));
    return call(QStringLiteral("sendMessage"), params, from);
}

inline std::unique_ptr<TopicInbox> CampusSimFixture::inbox(const QString &userId)
{
    // The topic is cut to 20 characters; "tzm_u2021010002" has 15 and stays whole.
    auto box = std::make_unique<TopicInbox>(QStringLiteral("tzm_%1").arg(userId).left(20));
    if (!box->connect(m_brokerPort))
        return nullptr;
    return box;
}

inline QByteArray CampusSimFixture::fetch(const QString &path, QByteArray *contentType, quint16 port)
{
    QNetworkReply *reply = m_network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe%2").arg(port ? port : m_simPort).arg(path))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    // Deletion waits for the event loop, so the reply can still be read in the lines below. A
    // failed request gives an empty array.
    reply->deleteLater();
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

inline QString CampusSimFixture::upload(const QString &savePath, const QByteArray &content, quint16 port,
                              const QString &partFileName)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"SavePath\""));
    field.setBody(savePath.toUtf8());
    QHttpPart file;
    // The application names every file part "fileName"; the save path carries the name.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"name\"; filename=\"%1\"").arg(partFileName));
    // An empty content type is what the server's clients send; the header has to be there all the
    // same.
    file.setRawHeader("Content-Type", QByteArrayLiteral(""));
    file.setBody(content);
    multi->append(field);
    multi->append(file);
    QNetworkReply *reply = m_network.post(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(port ? port : m_simPort))),
        multi);
    // The parts must live as long as the request reads them; as the reply's child they are freed
    // with it.
    multi->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    // A path below /fe that fetch() takes as it is; empty when the upload failed.
    return answer.value(QStringLiteral("URL")).toString();
}

// Returns the user's profile from the answer, or an empty map when the sign-in was refused.
inline QVariantMap CampusSimFixture::signIn(const QString &number)
{
    const QVariantMap reply = call(QStringLiteral("loginCheck"),
        {{QStringLiteral("USER_NAME"), number}, {QStringLiteral("USER_PASSWORD"), kPassword},
            {QStringLiteral("AddressBookVersion"), QStringLiteral("1")}});
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("userinfo")).toMap();
}

// Each row carries a PK_ID for rowWithKey. Since "0" asks for the whole directory, a higher
// version for the changes after it.
inline QVariantList CampusSimFixture::directoryRows(const QString &userId, const QString &since)
{
    const QVariantMap reply
        = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), since}}, userId);
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
        .value(QStringLiteral("updates")).toList();
}

// The server refuses a scan whose senderId is not the signed-in user, so both are set from one
// argument.
inline QVariantMap CampusSimFixture::scanAs(const QString &userId, const QString &ticket)
{
    return call(QStringLiteral("scan"), {{QStringLiteral("ticket"), ticket}, {QStringLiteral("senderId"), userId}},
                userId);
}

// The broker has to accept connections before the server starts, because the server is given its
// port. A failing check returns from this function alone, not from the caller.
inline void CampusSimFixture::startBrokerAndSim()
{
    const QString mosquitto = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    QVERIFY2(!mosquitto.isEmpty(), "mosquitto is not installed");
    m_brokerPort = freePort();
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // "user root": it keeps the test's account, and so its tie to the test (see MosquittoBroker).
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nuser root\n").arg(m_brokerPort).toUtf8());
    config.close();
    m_broker.start(mosquitto, {QStringLiteral("-c"), config.fileName()});
    QVERIFY(m_broker.waitForStarted());
    // A started process is not yet a listening one, so the port is tried until it answers.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(m_brokerPort), 10000);

    m_simPort = freePort();
    QVERIFY2(startSim(m_sim, m_simPort), "campus-sim did not start (is it built next to the tests?)");
}

#pragma once

#include "data/ServerEngine.h"
#include "data/SignInStamp.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QThreadPool;

// The request road of the engine: every command to the campus server goes out here and
// its reply comes back here. A request is enciphered on the thread that makes it and
// starts at once on the road's network thread, where its reply is read as it comes
// (a large one deciphered while it arrives), whatever the main thread is doing. Replies
// are then taken in one at a time, in the order they ended: each is decoded, and what
// its reply hook stores is stored, on the road's store thread, while the main thread
// stays free; the hook's sign-in checks, its end and the caller's callback run on the
// main thread, the callback after everything the hook stored. A reply that failed in
// transport takes its turn too. Lives on the engine's thread, the main thread: made
// and owned by the engine (a child of it, so that it moves with it), whose address and
// limits it reads for each request. The network thread's one QNetworkAccessManager
// starts a request with a body, and hands it the body, only from its own event loop, so
// no request waits for the main thread to finish a screen.
//
// A large reply is deciphered in parts on short-lived helper threads as it arrives; its
// JSON is parsed by simdjson into one buffer (ParsedJson, whose reading equals Qt's
// reader's), and the sign-in's directory (ReplyHook::rowsKeptInReply) goes from that
// document into the statement's bound values with no map per row. The parser's buffers
// for a text of megabytes are made before the parse in large pages
// (Process::preferLargePages), so that tens of megabytes fault a few hundred times, not
// thousands; the parsed reply is let go on the store thread after its callback is
// queued, and the engine fixes the allocator's thresholds when made
// (Process::fixAllocatorThresholds), so no thread keeps its peak after a sign-in.
class RequestRoad : public QObject
{
public:
    explicit RequestRoad(const ServerEngine &engine, QObject *parent = nullptr);
    // Drops the requests not yet sent and the replies not yet taken in, waits for the
    // work under way and ends the threads.
    ~RequestRoad() override;

    // Enciphers the request on the calling thread, in its sign-in, and sends it; the
    // callback (may be none) runs once, on the main thread. A successful reply of a call
    // that asked for caching is written to the reply cache.
    void post(const QString &command, const QVariantMap &params, ServerEngine::ReplyCallback callback, bool needCache);
    // See ServerEngine::sendAside.
    void sendAside(const QString &command, const QVariantMap &params);
    // See ServerEngine::networkManager.
    QNetworkAccessManager *networkManager();

    // The form body of a request: "string=" and the envelope text, percent-escaped.
    static QByteArray formBody(const QString &envelope);

private:
    struct PendingReply;
    class WorkThread;
    // On the network thread: sends the request; its reply, read whole there, is queued
    // to this object's thread.
    void startPost(const QString &command, const QVariantMap &params, const QString &envelope,
        const SignInStamp &signIn, ServerEngine::ReplyCallback callback, bool needCache);
    void enqueue(const std::shared_ptr<PendingReply> &reply);
    // Starts the first waiting reply when none is under way.
    void takeNextReply();
    void hookReply(const std::shared_ptr<PendingReply> &reply);
    void deliverReply(const std::shared_ptr<PendingReply> &reply);
    // Runs `work` on the store thread, then `then` back on this object's thread.
    void runOnStoreThread(std::function<void()> work, std::function<void()> then);

    const ServerEngine &m_engine;
    // Main thread only.
    QList<std::shared_ptr<PendingReply>> m_waiting;
    bool m_replyUnderWay = false;
    QThreadPool *m_encoder = nullptr; // one thread, for sendAside
    std::unique_ptr<WorkThread> m_networkThread;
    QNetworkAccessManager *m_network = nullptr; // made and used on m_networkThread only
    std::unique_ptr<WorkThread> m_storeThread;
};

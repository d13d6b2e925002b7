#pragma once

#include "base/ParsedJson.h"
#include "data/DirectorySync.h"
#include "data/HubSignIn.h"
#include "data/RecordIntake.h"
#include "data/ServerEngine.h"
#include "data/SignInStamp.h"
#include "data/store/MessageIntake.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class IntakeSyncAside;
class Message;
class MsgEngine;
class ReverseGeocoder;

// The hub of the data layer: one instance for the whole run, and the one door the
// screens use. It owns the request engine and the push engine (each with its server
// settings) and hands every other call to the class in data/ that owns that job and
// its state: HubSignIn (the sign-in and the head values), HubSettings (the
// application-wide values), GlobalVariables, UserFolders, ReplyHook, RecordIntake and
// MessageDispatch (incoming records), CheckIn, WeatherLocator, SensitiveWords and
// DirectorySync. The user's own messages go out on the chat's road (ChatRoads).
class DataEngine : public QObject
{
    Q_OBJECT
public:
    static DataEngine *getInstance();

    // The two engines, made at first use; each keeps its own server settings (host,
    // port, paths) and the push engine its connection state.
    ServerEngine *serverEngine();
    MsgEngine *msgEngine();

    QString appId() const;
    void setAppId(const QString &appId);
    QString deviceToken() const;
    void setDeviceToken(const QString &token);
    QString msgBroadcastName() const;
    void setMsgBroadcastName(const QString &name);
    QString fileEngineUrl() const;
    void setFileEngineUrl(const QString &url);
    // The key of the request envelope; a setting whose default is the server's key.
    QString envelopeKey() const;
    void setEnvelopeKey(const QString &key);

    // Sign-in.
    QString userId();
    // Refuses an id that would leave the documents folder; answers whether it was taken.
    bool setUserId(const QString &userId);
    // The account id that a sign-in reply's "userId" names: a non-empty text, or a whole
    // number read as its digits, that setUserId would take; none for anything else
    // (null, true, an object, a list, a fraction, a path).
    static std::optional<QString> accountIdOf(const QVariant &value);
    QString userPassword();
    void setUserPassword(const QString &password);

    // The sign-in of the calling thread now (on a thread running a record batch, the
    // batch's own). A request of the sign-in takes it when it is sent...
    SignInStamp currentSignIn();
    // ...and hands its reply on only while this answers true: false (logged, naming the
    // command) once the sign-in has changed since.
    bool stillCurrent(const SignInStamp &since, const char *command);

    // Head values of every request.
    QString terminalId() const;
    QString terminalName() const;
    QString osName() const;
    static QString osNameForMachine(const QString &machine);
    QString osVersion() const;

    // Global variables.
    QVariant getGlobalVar(const QString &name) const;
    void setGlobalVar(const QString &name, const QVariant &value);
    // Several variables, each as setGlobalVar sets it, in order; the plain ones are
    // saved together, with one write of the defaults file instead of one each.
    void setGlobalVars(const QList<std::pair<QString, QVariant>> &values);
    void removeGlobalVar(const QString &name);
    // "%@_%@" of the real id and "CONTACT_VERSION" (missing values as "(null)").
    QString addressBookVersionKey() const;
    // The stored address-book version, or "0" when none is stored: what every
    // "refreshAdBook" and check-in sends.
    QString addressBookVersion() const;

    // Per-user folders, each ending in "/".
    QString appPath() const;
    QString mainPath();
    QString dataPath();
    QString cachePath();

    // Requests.
    QVariant serverCall(const QString &command, const QVariantMap &params, ServerEngine::ReplyCallback callback);
    QVariant serverCall(const QString &command, const QVariantMap &params, ServerEngine::ReplyCallback callback,
                        bool needCache);
    bool removeRequestCache(const QString &command, const QVariantMap &params);

    // The reply hook, which sees every decoded reply before its caller does, in parts,
    // so that the request road keeps the main thread free while a large reply is
    // stored. beginReplyHook runs on the main thread: it checks the reply and sets what
    // the sign-in needs at once (the signed-in user), and answers the reply's store work
    // (none for most replies), which the road runs on its store thread; endReplyHook,
    // back on the main thread, announces the hook's end before the caller's callback
    // runs, and sends what changes whose answers never came owe (OwedFindings). A
    // successful reply that the hook refuses (a sign-in made in `requestSignIn` that names
    // no usable account) stores nothing and sets `refusal` to the reason; the request
    // road then reports the reply as failed with it.
    // A reply whose list at ReplyHook::rowsKeptInReply(command) was left in the parsed
    // reply comes with that list as `keptRows` (the response then lacks it), and the
    // store work reads the rows from there; an invalid `keptRows` (the reply was read by
    // Qt's reader, or the path led to no list) leaves the rows in the response.
    using StoreWork = std::function<void()>;
    StoreWork beginReplyHook(const QString &command, const QVariantMap &params, bool &success,
        const std::optional<QVariantMap> &response, const SignInStamp &requestSignIn, QString *refusal,
        const ParsedJson::List &keptRows = {});
    void endReplyHook(const QString &command, bool success);
    // The request road has handed a reply's store work to its store thread; the main
    // thread is free until the work is done. Emits replyStoreWorkStarted.
    void storeWorkStarted(const QString &command);

    // One incoming record in a transaction of its own, stored and dispatched, its
    // broadcasts and requests after the commit, the store synced to the disk. No
    // receipt is sent. errorLog names the way it came in the log line of a record that fails.
    RecordIntake::Taken takeInRecord(const QVariantMap &record, const char *errorLog = "mqtt info jiexi err=%1");

    // Several lists (push payloads that arrived together). Each list is one
    // transaction, each record in a savepoint of its own so a record that fails is
    // undone alone, the broadcasts and requests of the stored records after the
    // commit, then the store synced to the disk and one receipt with the ids
    // acknowledged, in record order (none for a list of records none of which could be
    // acknowledged; an empty list has its empty receipt). A "login_destory" record ends its transaction
    // and has its receipt sent at once; at stopAtSignOut the intake ends there,
    // otherwise the rest goes on in a transaction of its own and the last receipt
    // holds every id of the list. One sync of the store serves all the receipts that
    // wait for it, so the disk is waited for once for the lot. The whole intake keeps
    // the sign-in it started under (RecordBatch).
    QList<RecordIntake::ListTaken> takeInRecordLists(
        const QList<QVariantList> &lists, const char *errorLog, bool stopAtSignOut);
    // The same for count lists still being made while the first are taken in (payloads
    // deciphered beside the intake): listAt(i) answers list i, waiting for it if need be.
    // The commits of the first lists are synced on syncAside when given (one kept by
    // the caller for this thread), else on one made for the call.
    // The lists' records are read ahead (MessageIntake::readIncoming) for the user
    // signed in on this thread.
    QList<RecordIntake::ListTaken> takeInRecordLists(
        qsizetype count, const std::function<QList<MessageIntake::Incoming>(qsizetype)> &listAt,
        const char *errorLog, bool stopAtSignOut, IntakeSyncAside *syncAside = nullptr);

    // Check-in: brings the directory delta and the offline messages, connects push
    // unless it is healthy (MsgEngine::reconnectUnlessHealthy), checks the word list and
    // starts one location fix. Each new push client, once subscribed, is followed by one
    // check-in of its own that catches up (CheckIn::catchUp).
    void reload();
    // What check-in does with its reply (in the sign-in it was asked in): the directory
    // delta, the offline messages, then push, the word list and the location.
    void handleCheckinReply(bool success, const QVariant &data);
    // Ends push, the check-in retry and the location fix under way, and forgets the word
    // list.
    void unload();
    // Ends the sign-in (sign-out, forced sign-out): push as unload does, the user id and
    // password cleared, the push state 0 and the stored sign-in forgotten, so the next
    // start routes as for no user.
    void endSignIn();
    // A check-in that failed in transport goes again by itself while its sign-in lasts
    // and the application is active: after `firstMs`, then each time after twice the
    // delay before, at most `longestMs` (5 s and 60 s; tests shorten them). It stops at
    // the first check-in the server answers (a refusal too), and at sign-out.
    void setCheckinRetryDelays(int firstMs, int longestMs);
    // The delay before the check-in that follows the n-th transport failure in a row.
    static int checkinRetryDelay(int failures, int firstMs, int longestMs);

    // What the data layer asks of the screens' side, which it does not include: whether
    // the application is active (a retried check-in waits for it), and who learns the file
    // server's address (the image loader, which never fetches an empty reference). The
    // screens' floor sets both when it is loaded; until then the application counts as active.
    static void setActiveCheck(std::function<bool()> check);
    static void setFileEngineUrlListener(std::function<void(const QString &)> listener);

    // Posts the message broadcast; funcType replaces the session id when given.
    void sendMessageToUI(const Message &message, const std::optional<QString> &funcType);

    // The directory refresh (DirectorySync::refresh): "refreshAdBook", then the delta
    // applied on the main thread, a turn after its reply unless asked for in the reply's
    // own turn, and the completion, if any, told its outcome; `answered` at the reply,
    // whatever the sign-in.
    void getContactFromService(const std::optional<QString> &sessionId = std::nullopt,
                               const std::optional<QString> &businessId = std::nullopt,
                               DirectorySync::Apply when = DirectorySync::Apply::NextTurn,
                               QObject *context = nullptr, DirectorySync::Completion completion = {},
                               std::function<void()> answered = {});
    // A change of friends or groups went and no answer came: the directory refresh that
    // finds out what it did is owed in this sign-in, and goes once the server answers
    // again (OwedFindings: one refresh for every change that owes it).
    void refreshDirectoryOnceAnswered();
    static inline const QString kDirectoryFinding = QStringLiteral("refreshAdBook");
    // The request that finds out what the directory holds: the refresh, its delta stored
    // in the reply's turn; it ends with a success only once the rows are stored.
    OwedFindings::Attempt directoryFinding();
    // What changes whose answers never came owe: the findings that find out what they did.
    OwedFindings *owedFindings();
    // Applies a delta {"version", "updates"}; "ContactChangeMessage" follows when
    // sendout is set and rows came, its object naming the session and the business id
    // given. False only when the rows could not be stored (the version then stays); a
    // delta without "updates" stores nothing and answers true.
    bool updateLocalDBContacts(const QVariant &txl, const std::optional<QString> &sessionId = std::nullopt,
                               const std::optional<QString> &businessId = std::nullopt, bool sendout = true);

    // A batch of incoming records on one thread. For its lifetime the thread keeps
    // the sign-in (user id, password and so the database) that the batch started
    // under, and the forced sign-out broadcasts it raises are held until its end,
    // so a sign-out never lands in the middle of the batch.
    class RecordBatch
    {
    public:
        RecordBatch();
        ~RecordBatch();
        RecordBatch(const RecordBatch &) = delete;
        RecordBatch &operator=(const RecordBatch &) = delete;

    private:
        bool m_outer = false;
        PinnedSignIn m_pinned;
    };

    // Location and weather.
    QString defaultCity() const;
    void setDefaultCity(const QString &city);
    void GetWeatherData(const QString &city);
    // Starts one position fix with a new location service and geocoder.
    void startLocating();
    // Makes the geocoder of every later check-in (tests put a fake in).
    void setGeocoderFactory(std::function<ReverseGeocoder *(QObject *parent)> factory);

    // Hosts, besides the campus server's own, whose pages may call the application
    // from the web screen: "host" (the scheme's own port) or "host:port".
    QStringList trustedWebHosts() const;
    void setTrustedWebHosts(const QStringList &hosts);

    // The sensitive-word list in memory: none until a chat loads it. The reply hook
    // replaces it whenever it stores a newer list; sign-out (unload) and a change of
    // user forget it.
    std::optional<QStringList> keyWordList();
    void setKeyWordList(const std::optional<QStringList> &words);
    // Loads the stored list into memory; with none stored, asks the server for it
    // ("queryKewordsList", whose reply the hook stores and puts into memory).
    void loadKeyWordList();

    // The 4-character suffix of the OpenId key of a web application; a setting whose
    // default is the campus server's.
    QString openIdKeySuffix() const;
    void setOpenIdKeySuffix(const QString &suffix);

signals:
    // The reply hook has looked at a decoded reply (emitted on the main thread).
    void replyHookRan(const QString &command, bool success);
    // A reply's store work has begun on the request road's store thread (emitted on the
    // main thread, before replyHookRan): what the screens will need once it is done and
    // does not wait for it (a store connection, pictures) can be made meanwhile.
    void replyStoreWorkStarted(const QString &command);

private:
    DataEngine();
    ~DataEngine() override;

    // The classes the hub hands its jobs to, each with the state of its job.
    struct Parts;

    mutable QMutex m_mutex; // the engines' making
    ServerEngine *m_serverEngine = nullptr;
    MsgEngine *m_msgEngine = nullptr;
    const std::unique_ptr<Parts> m_parts;
};

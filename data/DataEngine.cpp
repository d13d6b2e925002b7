/*
 * Hands nearly every call of the hub to one of the classes held in Parts, so the state of a job
 * lives there and not here. What the hub keeps for itself is the making of the two engines under a
 * mutex, the order in which a sign-in is ended, and the links between parts. Requests go out
 * through serverCall to the request engine, and their replies pass beginReplyHook and endReplyHook
 * on the way back. A subscribed push client leads to a catch-up check-in. The store reaches the
 * hub through functions installed while the library loads, so the hub may be made earlier than the
 * application object.
 */
#include "data/DataEngine.h"

#include "base/NotificationCenter.h"
#include "data/CheckIn.h"
#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/GlobalVariables.h"
#include "data/HubSettings.h"
#include "data/MessageDispatch.h"
#include "data/MsgEngine.h"
#include "data/OwedFindings.h"
#include "data/RecordIntake.h"
#include "data/ReplyHook.h"
#include "data/SensitiveWords.h"
#include "data/SettingsKeys.h"
#include "data/UserFolders.h"
#include "data/UserSettings.h"
#include "data/WeatherLocator.h"
#include "data/store/StoreUser.h"

#include <QCoreApplication>

// The macro defines the function lcData(), so it belongs in one source file only; a second
// definition would clash at link time.
Q_LOGGING_CATEGORY(lcData, "xingyuan.data")

void DataEngine::setActiveCheck(std::function<bool()> check)
{
    // Goes to a static of CheckIn and not through getInstance(), so the screens' side can set it
    // while it loads without making the hub.
    CheckIn::setActiveCheck(std::move(check));
}

void DataEngine::setFileEngineUrlListener(std::function<void(const QString &)> listener)
{
    HubSettings::setFileEngineUrlListener(std::move(listener));
}

DataEngine *DataEngine::getInstance()
{
    // A local static is initialised once even when several threads ask together. The constructor
    // and the parts it builds must not call getInstance() themselves, as that would re-enter the
    // unfinished initialisation; they get the hub as a pointer instead. The instance is never
    // deleted, so pointers to it stay valid to the end of the run.
    static DataEngine *instance = new DataEngine();
    return instance;
}

namespace {
// What goes with a dropped store: the versions kept for its contents (the address
// book's, the word list's), the user id and the stored sign-in. Without the last, quitting
// at the sign-in screen would route the next start into a main drawer with nobody
// signed in.
void forgetDroppedStore()
{
    DataEngine *hub = DataEngine::getInstance();
    // Both version keys are made from the user id, so they are cleared before setUserId empties
    // it. In the other order the empty values would land under other names, and the old
    // address-book version would still be sent to the server as if its rows were in the store.
    hub->setGlobalVar(hub->addressBookVersionKey(), QString());
    hub->setGlobalVar(SettingsKeys::wordListVersion(hub->userId()), QString());
    hub->setUserId(QString());
    UserSettings::forgetStoredSignIn();
}

// The store learns whose it is through its door (StoreUser), which the hub fills as the
// library loads: the store may be used before anything asks for the hub, and then makes
// it, as it always did.
const bool kStoreDoorInstalled = [] {
    // Each function calls getInstance() only when the store asks, so installing them makes no hub
    // at load time.
    StoreUser::install([] { return DataEngine::getInstance()->userId(); },
                       [] { return DataEngine::getInstance()->dataPath(); }, &forgetDroppedStore);
    // The value carries nothing; it gives the initialiser something to return, so that the
    // installation runs with the other statics.
    return true;
}();
} // namespace

// Each part holds the state of its job; a part that needs another's is handed it here,
// and one that sends requests goes through the hub (serverCall).
struct DataEngine::Parts
{
    // The hub is still under construction here and its m_parts is null until this constructor
    // returns. A part may keep the pointer, but must not call a hub method that goes through
    // m_parts from its own constructor.
    explicit Parts(DataEngine *hub)
        : globals(signIn)
        , folders(signIn)
        , words(signIn, globals,
              [hub] { hub->serverCall(QStringLiteral("queryKewordsList"), QVariantMap(), nullptr); })
        , directory(hub, globals)
        , hook(signIn, globals, directory, words)
        , dispatch(hub, signIn, settings, globals, directory)
        , intake(hub, dispatch)
        , weather(new WeatherLocator(hub, signIn))
        , checkin(hub, signIn, globals, words, directory, intake, weather)
        , findings(new OwedFindings(hub))
    {
    }

    // Members are built in the order they are declared, whatever the initialiser list says, and
    // destroyed in reverse. A part must therefore stand below those it is handed: checkin copies
    // the weather pointer, so declared above weather it would copy an unset value.
    HubSignIn signIn;
    HubSettings settings;
    GlobalVariables globals;
    UserFolders folders;
    SensitiveWords words;
    DirectorySync directory;
    ReplyHook hook;
    MessageDispatch dispatch;
    RecordIntake intake;
    WeatherLocator *weather; // a child of the hub, so on its thread
    CheckIn checkin;
    OwedFindings *findings; // a child of the hub, so on its thread
};

DataEngine::DataEngine() : m_parts(std::make_unique<Parts>(this))
{
    // The hub may first be asked for on a worker thread, and this brings it to the application's
    // thread. It comes after Parts is built because moveToThread takes the children along, and the
    // locator and the findings are children. Without an application object the hub stays on the
    // thread that made it.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

// Defaulted here and not in the header, because unique_ptr can delete Parts only where the type is
// complete.
DataEngine::~DataEngine() = default;

// The lock covers the making and the reading of the pointer, so two threads asking at once get the
// same engine; it does not guard what the caller then does with it. QMutex is not recursive, so an
// engine's constructor must not ask the hub for either engine.
ServerEngine *DataEngine::serverEngine()
{
    QMutexLocker lock(&m_mutex);
    if (!m_serverEngine) {
        m_serverEngine = new ServerEngine();
        // Qt does not move an object that has a parent, so giving the engine one would leave it on
        // the thread that happened to ask first.
        if (QCoreApplication::instance())
            m_serverEngine->moveToThread(QCoreApplication::instance()->thread());
    }
    return m_serverEngine;
}

MsgEngine *DataEngine::msgEngine()
{
    QMutexLocker lock(&m_mutex);
    if (!m_msgEngine) {
        // The connection below is made in the same branch as the engine, so there is one for the
        // engine's life and a subscription leads to a single catchUp call.
        m_msgEngine = new MsgEngine();
        if (QCoreApplication::instance())
            m_msgEngine->moveToThread(QCoreApplication::instance()->thread());
        // Each new push client, once it listens, is followed by one check-in that collects
        // what was published before it did.
        connect(m_msgEngine, &MsgEngine::subscribed, this,
                [this](const QString &userId, quint64 signInGeneration) {
                    // The stamp is rebuilt from the signal's values and not taken from
                    // currentSignIn(), because this call is queued and another user may have
                    // signed in by the time it runs. With the client's own stamp, catchUp can tell
                    // that its sign-in is over.
                    m_parts->checkin.catchUp(SignInStamp{userId, signInGeneration});
                },
                Qt::QueuedConnection);
    }
    return m_msgEngine;
}

// ---- application-wide values --------------------------------------------------------

QString DataEngine::msgBroadcastName() const { return m_parts->settings.msgBroadcastName(); }
void DataEngine::setMsgBroadcastName(const QString &name) { m_parts->settings.setMsgBroadcastName(name); }
QString DataEngine::fileEngineUrl() const { return m_parts->settings.fileEngineUrl(); }
void DataEngine::setFileEngineUrl(const QString &url) { m_parts->settings.setFileEngineUrl(url); }
QString DataEngine::envelopeKey() const { return m_parts->settings.envelopeKey(); }
void DataEngine::setEnvelopeKey(const QString &key) { m_parts->settings.setEnvelopeKey(key); }
QString DataEngine::openIdKeySuffix() const { return m_parts->settings.openIdKeySuffix(); }
void DataEngine::setOpenIdKeySuffix(const QString &suffix) { m_parts->settings.setOpenIdKeySuffix(suffix); }
QStringList DataEngine::trustedWebHosts() const { return m_parts->settings.trustedWebHosts(); }
void DataEngine::setTrustedWebHosts(const QStringList &hosts) { m_parts->settings.setTrustedWebHosts(hosts); }

// ---- sign-in and head values --------------------------------------------------------

QString DataEngine::userId() { return m_parts->signIn.userId(); }
// Answers false when the id is refused, so a caller that goes on to use the new user's folders or
// store has to look at the answer.
bool DataEngine::setUserId(const QString &userId) { return m_parts->signIn.setUserId(userId); }
std::optional<QString> DataEngine::accountIdOf(const QVariant &value) { return HubSignIn::accountIdOf(value); }
QString DataEngine::userPassword() { return m_parts->signIn.userPassword(); }
void DataEngine::setUserPassword(const QString &password) { m_parts->signIn.setUserPassword(password); }
SignInStamp DataEngine::currentSignIn() { return m_parts->signIn.current(); }
bool DataEngine::stillCurrent(const SignInStamp &since, const char *command)
{
    return m_parts->signIn.stillCurrent(since, command);
}
QString DataEngine::terminalId() const { return m_parts->signIn.terminalId(); }
QString DataEngine::terminalName() const { return m_parts->signIn.terminalName(); }
QString DataEngine::osName() const { return m_parts->signIn.osName(); }
QString DataEngine::osNameForMachine(const QString &machine) { return HubSignIn::osNameForMachine(machine); }
QString DataEngine::osVersion() const { return m_parts->signIn.osVersion(); }
QString DataEngine::appId() const { return m_parts->signIn.appId(); }
void DataEngine::setAppId(const QString &appId) { m_parts->signIn.setAppId(appId); }
QString DataEngine::deviceToken() const { return m_parts->signIn.deviceToken(); }
void DataEngine::setDeviceToken(const QString &token) { m_parts->signIn.setDeviceToken(token); }

// ---- global variables and per-user folders ------------------------------------------

QVariant DataEngine::getGlobalVar(const QString &name) const { return m_parts->globals.value(name); }
void DataEngine::setGlobalVar(const QString &name, const QVariant &value) { m_parts->globals.setValue(name, value); }
void DataEngine::setGlobalVars(const QList<std::pair<QString, QVariant>> &values)
{
    m_parts->globals.setValues(values);
}
void DataEngine::removeGlobalVar(const QString &name) { m_parts->globals.remove(name); }
QString DataEngine::addressBookVersionKey() const { return m_parts->globals.addressBookVersionKey(); }
QString DataEngine::addressBookVersion() const { return m_parts->globals.addressBookVersion(); }
// Asked of the class and not of the folders object, which is the one that holds the sign-in; the
// three paths below go through that object.
QString DataEngine::appPath() const { return UserFolders::appPath(); }
QString DataEngine::mainPath() { return m_parts->folders.mainPath(); }
QString DataEngine::dataPath() { return m_parts->folders.dataPath(); }
QString DataEngine::cachePath() { return m_parts->folders.cachePath(); }

// ---- requests -----------------------------------------------------------------------

QVariant DataEngine::serverCall(const QString &command, const QVariantMap &params,
                                ServerEngine::ReplyCallback callback)
{
    // serverEngine() has released the mutex by the time the request is made, so a callback that
    // sends another request does not block on it.
    return serverEngine()->serverCall(command, params, std::move(callback));
}

QVariant DataEngine::serverCall(const QString &command, const QVariantMap &params,
                                ServerEngine::ReplyCallback callback, bool needCache)
{
    return serverEngine()->serverCall(command, params, std::move(callback), needCache);
}

bool DataEngine::removeRequestCache(const QString &command, const QVariantMap &params)
{
    // A static call, so dropping a cached reply does not make the engine.
    return ServerEngine::removeRequestCache(command, params);
}

DataEngine::StoreWork DataEngine::beginReplyHook(const QString &command, const QVariantMap &params, bool &success,
    const std::optional<QVariantMap> &response, const SignInStamp &requestSignIn, QString *refusal,
    const ParsedJson::List &keptRows)
{
    // The hook can change success and set refusal, so the caller must read both after this call
    // and not rely on what it passed in.
    return m_parts->hook.begin(command, params, success, response, requestSignIn, refusal, keptRows);
}

void DataEngine::endReplyHook(const QString &command, bool success)
{
    // The server answers: what a change that went unanswered owes goes now.
    m_parts->findings->serverAnswered();
    // The findings are told above whatever success says, since a reply that reports a failure
    // still shows that the server answers. Slots connected directly run inside this emit, on the
    // main thread, and hold up the caller's callback until they return.
    emit replyHookRan(command, success);
}

void DataEngine::storeWorkStarted(const QString &command)
{
    emit replyStoreWorkStarted(command);
}

// ---- sensitive words ----------------------------------------------------------------

std::optional<QStringList> DataEngine::keyWordList() { return m_parts->words.list(); }
// No value means that no list is in memory, which is not the same as a list without words.
void DataEngine::setKeyWordList(const std::optional<QStringList> &words) { m_parts->words.setList(words); }
void DataEngine::loadKeyWordList() { m_parts->words.load(); }

// ---- record batches -----------------------------------------------------------------

DataEngine::RecordBatch::RecordBatch()
{
    // In the body: the pinned sign-in is made only after every member is.
    m_outer = DataEngine::getInstance()->m_parts->signIn.pin(&m_pinned);
}

// m_outer keeps what pin answered. When it is false the destructor does nothing, so an inner batch
// that ends does not release the sign-in that the batch around it still works under.
DataEngine::RecordBatch::~RecordBatch()
{
    if (!m_outer)
        return;
    // The pin goes before the held broadcasts are posted. Handlers of a forced sign-out then see
    // and change the real sign-in; still pinned, they would see the batch's own, and a further
    // sign-out broadcast would be held again instead of going out.
    HubSignIn::unpin();
    for (const auto &held : std::as_const(m_pinned.held))
        NotificationCenter::defaultCenter().post(held.first, held.second);
}

// ---- location and weather -----------------------------------------------------------

void DataEngine::setGeocoderFactory(std::function<ReverseGeocoder *(QObject *)> factory)
{
    m_parts->weather->setGeocoderFactory(std::move(factory));
}

void DataEngine::startLocating() { m_parts->weather->startLocating(); }
void DataEngine::GetWeatherData(const QString &city) { m_parts->weather->askWeather(city); }
QString DataEngine::defaultCity() const { return m_parts->weather->defaultCity(); }
void DataEngine::setDefaultCity(const QString &city) { m_parts->weather->setDefaultCity(city); }

// ---- check-in -----------------------------------------------------------------------

void DataEngine::setCheckinRetryDelays(int firstMs, int longestMs)
{
    m_parts->checkin.setRetryDelays(firstMs, longestMs);
}

// With 5000 and 60000, failures 1 to 4 give 5000, 10000, 20000 and 40000; the fifth would double
// to 80000 and is held at 60000, as are those after it.
int DataEngine::checkinRetryDelay(int failures, int firstMs, int longestMs)
{
    return CheckIn::retryDelay(failures, firstMs, longestMs);
}

// Takes the default purpose, Asked, so a check-in made this way also starts a location fix.
void DataEngine::reload() { m_parts->checkin.checkIn(); }
void DataEngine::unload() { m_parts->checkin.unload(); }
// Also treats the reply as Asked: the reply to a catch-up must go to takeReply with its own
// purpose, or it would start a location fix.
void DataEngine::handleCheckinReply(bool success, const QVariant &data) { m_parts->checkin.takeReply(success, data); }

void DataEngine::endSignIn()
{
    // Push and the retry are ended while the user id is still set, so neither runs on for a user
    // who has been cleared.
    unload();
    // The stored sign-in first: its mark goes with it, and that stands whatever the disk
    // refuses of the saves (SignInMark), so the next start does not sign the user in.
    UserSettings::forgetStoredSignIn();
    setUserId(QString());
    setUserPassword(QString());
    // Comes after unload has ended push, so 0 is the state that remains. msgEngine() makes the
    // push engine if nothing has asked for it yet.
    msgEngine()->setMqttState(0);
}

// ---- intake and dispatch ------------------------------------------------------------

RecordIntake::Taken DataEngine::takeInRecord(const QVariantMap &record, const char *errorLog)
{
    return m_parts->intake.takeIn(record, errorLog);
}

QList<RecordIntake::ListTaken> DataEngine::takeInRecordLists(
    const QList<QVariantList> &lists, const char *errorLog, bool stopAtSignOut)
{
    return m_parts->intake.takeInLists(lists, errorLog, stopAtSignOut);
}

QList<RecordIntake::ListTaken> DataEngine::takeInRecordLists(
    qsizetype count, const std::function<QList<MessageIntake::Incoming>(qsizetype)> &listAt,
    const char *errorLog, bool stopAtSignOut, IntakeSyncAside *syncAside)
{
    return m_parts->intake.takeInLists(count, listAt, errorLog, stopAtSignOut, syncAside);
}

void DataEngine::sendMessageToUI(const Message &message, const std::optional<QString> &funcType)
{
    m_parts->dispatch.announce(message, funcType);
}

// ---- directory ----------------------------------------------------------------------

void DataEngine::getContactFromService(const std::optional<QString> &sessionId, const std::optional<QString> &businessId,
                                       DirectorySync::Apply when, QObject *context,
                                       DirectorySync::Completion completion, std::function<void()> answered)
{
    m_parts->directory.refresh(sessionId, businessId, when, context, std::move(completion), std::move(answered));
}

void DataEngine::refreshDirectoryOnceAnswered()
{
    // directoryFinding() only builds the request; nothing is sent by this call. Every change made
    // through here uses the same key, which is how three unanswered changes come to owe one
    // refresh and not three. The deadline is counted from now.
    m_parts->findings->owe(kDirectoryFinding, directoryFinding(), {},
                           OwedFindings::deadlineIn(OwedFindings::kLifetimeMs));
}

OwedFindings::Attempt DataEngine::directoryFinding()
{
    // The function is kept and run later, which is sound because it captures only the hub. It
    // passes ended on to the directory, since the outcome is known only when the refresh is over,
    // not when this call returns.
    return [this](const OwedFindings::Ended &ended) { m_parts->directory.findOut(ended); };
}

OwedFindings *DataEngine::owedFindings()
{
    // The hub keeps ownership, so callers must not delete it.
    return m_parts->findings;
}

bool DataEngine::updateLocalDBContacts(const QVariant &txl, const std::optional<QString> &sessionId,
                                       const std::optional<QString> &businessId, bool sendout)
{
    // Works on a delta already in hand and answers once it is applied, whereas
    // getContactFromService first has to ask the server for one.
    return m_parts->directory.apply(txl, sessionId, businessId, sendout);
}

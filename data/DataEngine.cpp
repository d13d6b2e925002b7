#include "data/DataEngine.h"

#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/GlobalVariables.h"
#include "data/HubSettings.h"
#include "data/SensitiveWords.h"
#include "data/UserFolders.h"
#include "data/MsgEngine.h"
#include "data/ReplyHook.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DatePlugins.h"
#include "platform/JsonText.h"
#include "platform/LocationService.h"
#include "platform/NotificationCenter.h"
#include "platform/ObjectFormat.h"
#include "platform/ReverseGeocoder.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcData, "xingyuan.data")

namespace {
std::function<bool()> &activeCheck()
{
    static std::function<bool()> check;
    return check;
}

bool applicationActive()
{
    const auto &check = activeCheck();
    return !check || check();
}
}

void DataEngine::setActiveCheck(std::function<bool()> check)
{
    activeCheck() = std::move(check);
}

void DataEngine::setFileEngineUrlListener(std::function<void(const QString &)> listener)
{
    HubSettings::setFileEngineUrlListener(std::move(listener));
}

DataEngine *DataEngine::getInstance()
{
    static DataEngine *instance = new DataEngine();
    return instance;
}

struct DataEngine::Parts
{
    explicit Parts(DataEngine *hub)
        : words(session, globals,
              [hub] { hub->serverCall(QStringLiteral("queryKewordsList"), QVariantMap(), nullptr); })
        , directory(hub, globals)
    {
    }

    HubSession session;
    HubSettings settings;
    GlobalVariables globals{session};
    UserFolders folders{session};
    QString defaultCity = QStringLiteral("长沙");
    SensitiveWords words;
    DirectorySync directory;
    ReplyHook hook{session, globals, directory, words};
    LocationService *location = nullptr;
    ReverseGeocoder *geocoder = nullptr;
    CheckinRetry *checkinRetry = nullptr;
    std::function<ReverseGeocoder *(QObject *)> geocoderFactory;
};

DataEngine::DataEngine() : m_parts(std::make_unique<Parts>(this))
{
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("WeatherRefreshBroadcast"),
                                                    [this](const Notification &n) { dealWeatherChangeNotifier(n); });
}

DataEngine::~DataEngine() = default;

ServerEngine *DataEngine::serverEngine()
{
    QMutexLocker lock(&m_mutex);
    if (!m_serverEngine) {
        m_serverEngine = new ServerEngine();
        if (QCoreApplication::instance())
            m_serverEngine->moveToThread(QCoreApplication::instance()->thread());
    }
    return m_serverEngine;
}

MsgEngine *DataEngine::msgEngine()
{
    QMutexLocker lock(&m_mutex);
    if (!m_msgEngine) {
        m_msgEngine = new MsgEngine();
        if (QCoreApplication::instance())
            m_msgEngine->moveToThread(QCoreApplication::instance()->thread());
    }
    return m_msgEngine;
}

QString DataEngine::appId() const { return m_parts->session.appId(); }
void DataEngine::setAppId(const QString &appId) { m_parts->session.setAppId(appId); }
QString DataEngine::deviceToken() const { return m_parts->session.deviceToken(); }
void DataEngine::setDeviceToken(const QString &token) { m_parts->session.setDeviceToken(token); }

// ---- application-wide values -----------------------------------------------------------

QString DataEngine::msgBroadcastName() const { return m_parts->settings.msgBroadcastName(); }
void DataEngine::setMsgBroadcastName(const QString &name) { m_parts->settings.setMsgBroadcastName(name); }
QString DataEngine::fileEngineeUrl() const { return m_parts->settings.fileEngineeUrl(); }
void DataEngine::setFileEngineeUrl(const QString &url) { m_parts->settings.setFileEngineeUrl(url); }
QString DataEngine::envelopeKey() const { return m_parts->settings.envelopeKey(); }
void DataEngine::setEnvelopeKey(const QString &key) { m_parts->settings.setEnvelopeKey(key); }
QString DataEngine::openIdKeySuffix() const { return m_parts->settings.openIdKeySuffix(); }
void DataEngine::setOpenIdKeySuffix(const QString &suffix) { m_parts->settings.setOpenIdKeySuffix(suffix); }
QStringList DataEngine::trustedWebHosts() const { return m_parts->settings.trustedWebHosts(); }
void DataEngine::setTrustedWebHosts(const QStringList &hosts) { m_parts->settings.setTrustedWebHosts(hosts); }

QString DataEngine::defaultCity() const
{
    QMutexLocker lock(&m_mutex);
    return m_parts->defaultCity;
}

void DataEngine::setDefaultCity(const QString &city)
{
    QMutexLocker lock(&m_mutex);
    m_parts->defaultCity = city;
}

// ---- session and head values ---------------------------------------------------------

QString DataEngine::userId() { return m_parts->session.userId(); }
bool DataEngine::setUserId(const QString &userId) { return m_parts->session.setUserId(userId); }
std::optional<QString> DataEngine::accountIdOf(const QVariant &value) { return HubSession::accountIdOf(value); }
QString DataEngine::userPassword() { return m_parts->session.userPassword(); }
void DataEngine::setUserPassword(const QString &password) { m_parts->session.setUserPassword(password); }
SessionStamp DataEngine::currentSession() { return m_parts->session.current(); }
bool DataEngine::stillCurrent(const SessionStamp &since, const char *road)
{
    return m_parts->session.stillCurrent(since, road);
}
QString DataEngine::terminalId() const { return m_parts->session.terminalId(); }
QString DataEngine::terminalName() const { return m_parts->session.terminalName(); }
QString DataEngine::osName() const { return m_parts->session.osName(); }
QString DataEngine::osNameForMachine(const QString &machine) { return HubSession::osNameForMachine(machine); }
QString DataEngine::osVersion() const { return m_parts->session.osVersion(); }
void DataEngine::setMachineIdentifier(const QString &machine) { m_parts->session.setMachineIdentifier(machine); }

// ---- global variables and per-user folders --------------------------------------------

QVariant DataEngine::getGlobalVar(const QString &name) const { return m_parts->globals.value(name); }
void DataEngine::setGlobalVar(const QString &name, const QVariant &value) { m_parts->globals.setValue(name, value); }
void DataEngine::setGlobalVars(const QList<std::pair<QString, QVariant>> &values)
{
    m_parts->globals.setValues(values);
}
void DataEngine::removeGlobalVar(const QString &name) { m_parts->globals.remove(name); }
QString DataEngine::addressBookVersionKey() const { return m_parts->globals.addressBookVersionKey(); }
QString DataEngine::addressBookVersion() const { return m_parts->globals.addressBookVersion(); }
QString DataEngine::appPath() const { return UserFolders::appPath(); }
QString DataEngine::mainPath() { return m_parts->folders.mainPath(); }
QString DataEngine::dataPath() { return m_parts->folders.dataPath(); }
QString DataEngine::cachePath() { return m_parts->folders.cachePath(); }
bool DataEngine::checkPath(const QString &path) { return UserFolders::checkPath(path); }
bool DataEngine::createDir(const QString &path) { return UserFolders::createDir(path); }

// ---- requests ------------------------------------------------------------------------

QVariant DataEngine::serverCall(const QString &command, const QVariantMap &params,
                                ServerEngine::ReplyCallback callback)
{
    return serverEngine()->serverCall(command, params, std::move(callback));
}

QVariant DataEngine::serverCall(const QString &command, const QVariantMap &params,
                                ServerEngine::ReplyCallback callback, bool needCache)
{
    return serverEngine()->serverCall(command, params, std::move(callback), needCache);
}

bool DataEngine::removeRequestCache(const QString &command, const QVariantMap &params)
{
    return ServerEngine::removeRequestCache(command, params);
}

bool DataEngine::serverCallback(const QString &command, const QVariantMap &params, bool success,
                                const std::optional<QVariantMap> &response)
{
    return serverCallback(command, params, success, response, currentSession(), nullptr);
}

bool DataEngine::serverCallback(const QString &command, const QVariantMap &params, bool success,
    const std::optional<QVariantMap> &response, const SessionStamp &requestSession, QString *refusal)
{
    if (const StoreWork work = beginReplyHook(command, params, success, response, requestSession, refusal))
        work();
    endReplyHook(command, success);
    return true;
}

DataEngine::StoreWork DataEngine::beginReplyHook(const QString &command, const QVariantMap &params, bool &success,
    const std::optional<QVariantMap> &response, const SessionStamp &requestSession, QString *refusal)
{
    return m_parts->hook.begin(command, params, success, response, requestSession, refusal);
}

void DataEngine::endReplyHook(const QString &command, bool success)
{
    emit replyHookRan(command, success);
}

// ---- sensitive words ----------------------------------------------------------------

std::optional<QStringList> DataEngine::keyWordList() { return m_parts->words.list(); }
void DataEngine::setKeyWordList(const std::optional<QStringList> &words) { m_parts->words.setList(words); }
void DataEngine::loadKeyWordList() { m_parts->words.load(); }
QStringList DataEngine::keyWordsOf(const QVariantList &list) { return SensitiveWords::wordsOf(list); }

// ---- push state, receipts, record batches ----------------------------------------

void DataEngine::recepitMsg(const QStringList &messageIds)
{
    serverCall(QStringLiteral("receipt"), QVariantMap{{QStringLiteral("MSGS"), QVariant(messageIds)}}, nullptr);
}

DataEngine::RecordBatch::RecordBatch()
{
    // In the body: the pinned session is made only after every member is.
    m_outer = DataEngine::getInstance()->m_parts->session.pin(&m_pinned);
}

DataEngine::RecordBatch::~RecordBatch()
{
    if (!m_outer)
        return;
    HubSession::unpin();
    for (const auto &held : std::as_const(m_pinned.held))
        NotificationCenter::defaultCenter().post(held.first, held.second);
}

void DataEngine::postBroadcast(const QString &name, const QVariant &object, bool signOut)
{
    if (PinnedSession *pinned = HubSession::pinnedHere(); signOut && pinned) {
        pinned->held.append({name, object});
        return;
    }
    NotificationCenter::defaultCenter().post(name, object);
}

// ---- location and weather --------------------------------------------------------

void DataEngine::setGeocoderFactory(std::function<ReverseGeocoder *(QObject *)> factory)
{
    m_parts->geocoderFactory = std::move(factory);
}

void DataEngine::startLocating()
{
    // Each check-in replaces the pair and starts one fix.
    if (m_parts->location)
        m_parts->location->deleteLater();
    if (m_parts->geocoder)
        m_parts->geocoder->deleteLater();
    m_parts->location = new LocationService(this);
    m_parts->geocoder = m_parts->geocoderFactory ? m_parts->geocoderFactory(this) : new ReverseGeocoder(this);
    connect(m_parts->location, &LocationService::didUpdateUserLocation, this, &DataEngine::didUpdateUserLocation);
    connect(m_parts->location, &LocationService::didFailToLocateUser, this, &DataEngine::didFailToLocateUser);
    connect(m_parts->geocoder, &ReverseGeocoder::onGetReverseGeoCodeResult, this, &DataEngine::onGetReverseGeoCodeResult);
    m_parts->location->start();
}

void DataEngine::didUpdateUserLocation(double latitude, double longitude)
{
    qCInfo(lcData, "didUpdateUserLocation lat %f,long %f", latitude, longitude);
    if (sender() != m_parts->location)
        return; // a fix of a replaced service
    m_parts->location->stop(); // one fix per start
    if (!m_parts->geocoder->reverseGeoCode(latitude, longitude)) {
        qCInfo(lcData) << "反geo检索发送失败";
        GetWeatherData(QString());
    } else {
        qCInfo(lcData) << "反geo检索发送成功";
    }
}

void DataEngine::didFailToLocateUser(const QString &error)
{
    qCInfo(lcData).noquote() << QStringLiteral("location error:%1").arg(error);
    if (sender() != m_parts->location)
        return;
    m_parts->location->stop();
    GetWeatherData(QString());
}

void DataEngine::onGetReverseGeoCodeResult(double latitude, double longitude, const QString &city, int error)
{
    if (sender() != m_parts->geocoder)
        return;
    QString asked = city;
    if (error == 0) {
        qCInfo(lcData).noquote() << QStringLiteral("反向地理编码:%1-%2\n%3")
                                        .arg(latitude, 0, 'f', 6)
                                        .arg(longitude, 0, 'f', 6)
                                        .arg(city);
        qCInfo(lcData).noquote() << QStringLiteral("onGetReverseGeoCodeResult error 城市：%1").arg(city);
    }
    if (error != 0 || asked.isEmpty())
        asked = defaultCity();
    GetWeatherData(asked);
}

void DataEngine::GetWeatherData(const QString &city)
{
    const QString asked = city.isEmpty() ? defaultCity() : city;
    qCInfo(lcData).noquote() << QStringLiteral("城市：%1").arg(asked);
    const SessionStamp session = currentSession();
    serverCall(QStringLiteral("queryWeather"), QVariantMap{{QStringLiteral("cityName"), asked}},
        [this, session, asked](
            bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (!success || !data.isValid() || data.isNull())
                return; // a failed reply keeps the earlier weather
            if (!stillCurrent(session, "queryWeather"))
                return;
            QVariantMap weather = data.toMap().value(QStringLiteral("weather")).toMap();
            weather.insert(QStringLiteral("city"), asked);
            UserDefaults::standard().setValue(QStringLiteral("WeatherData"), weather);
            NotificationCenter::defaultCenter().post(QStringLiteral("WeatherChangeBroadcast"));
        });
}

void DataEngine::dealWeatherChangeNotifier(const Notification &)
{
    qCInfo(lcData) << "接收重新定位消息";
    if (m_parts->location)
        m_parts->location->start(); // before the first check-in there is none
}

// ---- check-in ----------------------------------------------------------------------

// Check-in again after a check-in failed in transport (a server that is down or not
// reachable answers nothing; its next check-in would otherwise wait for the window's
// next activation or a change of network): while the session of the failed check-in
// lasts and the application is active, with a growing delay. A check-in the server
// answered, a refusal included, ends it, and so does sign-out.
class DataEngine::CheckinRetry : public QObject
{
public:
    explicit CheckinRetry(DataEngine *hub) : QObject(hub), m_hub(hub)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { checkInAgain(); });
    }

    void setDelays(int firstMs, int longestMs)
    {
        m_firstMs = firstMs;
        m_longestMs = longestMs;
    }

    // The check-in made in `session` failed in transport.
    void failedInTransport(const SessionStamp &session)
    {
        if (session.userId.isEmpty() || !applicationActive())
            return stop();
        m_session = session;
        m_timer.start(checkinRetryDelay(++m_failures, m_firstMs, m_longestMs));
    }

    void stop()
    {
        m_timer.stop();
        m_failures = 0;
    }

private:
    void checkInAgain()
    {
        if (!applicationActive() || !m_hub->stillCurrent(m_session, "checkIn retry"))
            return stop();
        qCInfo(lcData) << "check-in again after a transport failure";
        m_hub->checkin();
    }

    DataEngine *m_hub;
    QTimer m_timer;
    int m_firstMs = 5000;
    int m_longestMs = 60000;
    int m_failures = 0;
    SessionStamp m_session;
};

DataEngine::CheckinRetry *DataEngine::checkinRetry()
{
    if (!m_parts->checkinRetry)
        m_parts->checkinRetry = new CheckinRetry(this);
    return m_parts->checkinRetry;
}

void DataEngine::setCheckinRetryDelays(int firstMs, int longestMs)
{
    checkinRetry()->setDelays(firstMs, longestMs);
}

int DataEngine::checkinRetryDelay(int failures, int firstMs, int longestMs)
{
    qint64 delay = firstMs;
    for (int n = 1; n < failures && delay < longestMs; ++n)
        delay *= 2;
    return int(std::min<qint64>(delay, longestMs));
}

void DataEngine::checkin()
{
    const QVariantMap params{
        {QStringLiteral("msgClientId"), MsgEngine::geMessageClientID()},
        {QStringLiteral("AddressBookVersion"), addressBookVersion()},
        {QStringLiteral("USER_PASSWORD"), userPassword()},
        {QStringLiteral("appVersion"), QStringLiteral("1.9996")},
    };
    // A reply that comes after a sign-out (or another sign-in) must not store, acknowledge
    // or reconnect anything under the session that followed.
    const SessionStamp session = currentSession();
    serverCall(QStringLiteral("checkIn"), params,
        [this, session](bool success, int code, const std::optional<QString> &, const QVariant &data,
            const QVariantMap &) {
            if (!stillCurrent(session, "checkIn"))
                return;
            // Code -1: no reply came (the request road's transport failure).
            if (!success && code == -1)
                checkinRetry()->failedInTransport(session);
            else
                checkinRetry()->stop();
            handleCheckinReply(success, data);
        });
}

void DataEngine::unload()
{
    if (m_parts->checkinRetry)
        m_parts->checkinRetry->stop();
    msgEngine()->disconnect();
    setKeyWordList(std::nullopt);
}

void DataEngine::handleCheckinReply(bool success, const QVariant &data)
{
    const QVariantMap reply = data.toMap();
    qCInfo(lcData).noquote() << QStringLiteral("checkin callback =%1    =%2")
                                    .arg(QStringList(reply.keys()).join(QLatin1Char(',')))
                                    .arg(QThread::currentThread() == thread() ? 1 : 0);
    if (!success)
        return;
    if (!reply.contains(QStringLiteral("result"))) {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("OTHER_CHANGE_BROADCAST"),
            QVariantMap{{QStringLiteral("code"), QStringLiteral("1")},
                        {QStringLiteral("desc"), QStringLiteral("登录状态已经失效，请重新登录！")}});
        return;
    }
    if (reply.contains(QStringLiteral("txl")))
        storeDirectoryDelta(reply.value(QStringLiteral("txl")).toMap());

    if (reply.contains(QStringLiteral("msg"))) {
        if (takeInRecords(reply.value(QStringLiteral("msg")).toList(), "checkin err=%1", true).signedOut)
            return; // the session is over: no reconnect, word list or location
        msgEngine()->reconnect();
    }

    m_parts->words.askIfNewer(reply.value(QStringLiteral("keywordMaxVersion")));

    startLocating();
}

// ---- intake and dispatch -------------------------------------------------------------

namespace {
// A record that is dropped is named by its id alone: its content is the user's.
void logDropped(const char *errorLog, const QString &what, const std::optional<QString> &id)
{
    QString quoted; // quoted and escaped, whatever the server put in it
    if (id)
        QDebug(&quoted) << *id;
    qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(what) << (id ? quoted : QStringLiteral("(none)"));
}
}

DataEngine::Intake DataEngine::takeInRecord(const QVariantMap &record, const char *errorLog)
{
    Intake intake;
    {
        IntakeTransaction transaction;
        intake = takeInOne(record, errorLog);
        if (!transaction.commit() && intake.outcome == Intake::Stored)
            intake.outcome = Intake::NotTaken;
    }
    if (intake.outcome != Intake::Dropped && intake.outcome != Intake::NotTaken && !IntakeTransaction::syncCommitted())
        intake.outcome = Intake::NotTaken;
    return intake;
}

DataEngine::IntakeResult DataEngine::takeInRecords(const QVariantList &records, const char *errorLog,
                                                   bool stopAtSignOut)
{
    return takeInRecordLists({records}, errorLog, stopAtSignOut).value(0);
}

QList<DataEngine::IntakeResult> DataEngine::takeInRecordLists(const QList<QVariantList> &lists, const char *errorLog,
                                                              bool stopAtSignOut)
{
    // An acknowledged id, and whether it stands only once the store is on the disk.
    using Entry = QPair<QString, bool>;
    struct Receipt
    {
        qsizetype list; // the list whose final receipt this is, or -1
        QList<Entry> entries;
    };
    QList<IntakeResult> results(lists.size());
    QList<Receipt> waiting;
    RecordBatch batch;
    // One sync of the store covers every commit before it: the receipts waiting for
    // their commits to reach the disk go out after it, in order. Should it fail, only
    // the ids of records that can never be stored go out; the others come again.
    const auto sendWaiting = [&] {
        if (waiting.isEmpty())
            return;
        const bool durable = IntakeTransaction::syncCommitted();
        for (const Receipt &receipt : std::as_const(waiting)) {
            QStringList ids;
            for (const auto &[id, needsDisk] : receipt.entries)
                if (durable || !needsDisk)
                    ids.append(id);
            recepitMsg(ids);
            if (receipt.list >= 0)
                results[receipt.list].receipts = ids;
        }
        waiting.clear();
    };

    for (qsizetype list = 0; list < lists.size(); ++list) {
        const QVariantList &records = lists.at(list);
        QList<Entry> acknowledged; // in record order, each id once
        QSet<QString> seen;
        bool ended = false;
        qsizetype next = 0;
        do {
            QList<Entry> taken;
            QSet<QString> storedNow; // waits for this transaction's commit
            bool signOut = false;
            bool committed = false;
            {
                IntakeTransaction transaction;
                while (next < records.size() && !signOut) {
                    const Intake intake = takeInOne(records.at(next++).toMap(), errorLog);
                    if (!intake.acknowledged())
                        continue;
                    if (intake.outcome == Intake::Stored)
                        storedNow.insert(intake.messageId);
                    taken.append({intake.messageId, intake.outcome != Intake::Dropped});
                    signOut = intake.outcome == Intake::Stored && intake.forcedSignOut;
                }
                // The broadcasts and requests of the stored records run here, once committed.
                committed = transaction.commit();
            }
            for (const Entry &entry : std::as_const(taken)) {
                // What a failed transaction stored is not acknowledged (nor a second
                // copy of it in the same list, which found it stored).
                if (!committed && storedNow.contains(entry.first))
                    continue;
                if (!seen.contains(entry.first)) {
                    seen.insert(entry.first);
                    acknowledged.append(entry);
                }
            }
            if (signOut && committed) {
                // The forced sign-out: what came before it and it are acknowledged at once.
                ended = stopAtSignOut;
                waiting.append({ended ? list : -1, acknowledged});
                sendWaiting();
                results[list].signedOut = true;
            }
        } while (next < records.size() && !ended);
        if (ended)
            break; // the session is over
        waiting.append({list, acknowledged});
    }
    sendWaiting();
    return results;
}

DataEngine::Intake DataEngine::takeInOne(const QVariantMap &record, const char *errorLog)
{
    Intake intake;
    try {
        // The dispatch runs in the record's savepoint: the record and what its dispatch
        // changed are kept whole or not at all.
        const MessageSessionDao::Taken taken = MessageSessionDao::takeIn(
            record, true, [this](const Message &message) { return dealRecvMessage(message); });
        intake.messageId = taken.id.value_or(QString());
        switch (taken.outcome) {
        case MessageSessionDao::Taken::AlreadyStored:
            // Not stored or dispatched again; acknowledged again, since the server hands
            // a record back at every check-in until a receipt for it arrives.
            intake.outcome = Intake::AlreadyStored;
            return intake;
        case MessageSessionDao::Taken::Malformed:
            // No later try can store it: acknowledged, so that it does not come back for ever.
            logDropped(errorLog, QStringLiteral("record with %1 dropped, id").arg(QLatin1String(taken.fault)),
                       taken.id);
            if (taken.id)
                intake.outcome = Intake::Dropped;
            return intake;
        case MessageSessionDao::Taken::Refused:
            // It would fail the same way each time it came: undone and acknowledged.
            logDropped(errorLog, QStringLiteral("record whose dispatch fails dropped, id"), taken.id);
            intake.outcome = Intake::Dropped;
            return intake;
        case MessageSessionDao::Taken::NoSession:
        case MessageSessionDao::Taken::Failed:
            // Not stored: not acknowledged, so it comes again.
            return intake;
        case MessageSessionDao::Taken::Stored:
            break;
        }
        intake.outcome = Intake::Stored;
        intake.businessId =
            DateBaseHelper::textOf(taken.message->getValue(QStringLiteral("businessId"))).value_or(QString());
        // Only a command ends the session: a chat record may carry any "businessId".
        intake.forcedSignOut = taken.message->messageType() == QLatin1String("cmd")
                               && intake.businessId == QLatin1String("login_destory");
    } catch (const std::exception &e) {
        qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(QString::fromUtf8(e.what()));
        intake = Intake();
    } catch (...) {
        qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(QStringLiteral("unknown failure"));
        intake = Intake();
    }
    return intake;
}

namespace {
std::optional<QString> detailOf(const Message &message)
{
    const QVariant detail = message.getValue(QStringLiteral("detail"));
    if (detail.typeId() == QMetaType::QVariantMap || detail.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    const std::optional<QString> text = DateBaseHelper::textOf(detail);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The group id of a group command's detail "A,B,...": B with every A in it made
// the user's own id.
QString groupIdOf(const QStringList &parts, const QString &userId)
{
    QString group = parts.at(1);
    if (!parts.at(0).isEmpty())
        group.replace(parts.at(0), userId);
    return group;
}
}

bool DataEngine::dealRecvMessage(const Message &message)
{
    const std::optional<QString> type = message.messageType();
    if (!type)
        return true;
    if (message.isSendMine() && *type == QLatin1String("p2g"))
        return true; // stored, but nothing to announce
    const std::optional<QString> sessionId = message.mesSesion_sess_id();
    // Inside an intake transaction, what goes out of the store (the broadcast, the
    // requests) waits for the commit; the store changes are part of it.
    const auto announce = [this, message](const std::optional<QString> &funcType) {
        IntakeTransaction::whenCommitted([this, message, funcType] { sendMessageToUI(message, funcType); });
    };
    const auto refreshDirectory = [this](const std::optional<QString> &session, const std::optional<QString> &business) {
        IntakeTransaction::whenCommitted([this, session, business] { getContactFromService(session, business); });
    };
    if (*type != QLatin1String("cmd")) {
        announce(sessionId);
        return true;
    }

    const QString business = DateBaseHelper::textOf(message.getValue(QStringLiteral("businessId"))).value_or(QString());
    const std::optional<QString> detail = detailOf(message);
    std::optional<QString> funcType = sessionId;
    if (business == QLatin1String("new_version")) {
        const QVariant look = getGlobalVar(QStringLiteral("LOOK_NEWVERSION"));
        if (!look.isValid() || (detail && look.toString() == *detail))
            funcType = QStringLiteral("new_version");
    } else if (business == QLatin1String("login_destory") || business == QLatin1String("login_out")) {
        funcType = business;
    } else if (business == QLatin1String("addGrpMember") || business == QLatin1String("exitGrp")
               || business == QLatin1String("createGrp") || business == QLatin1String("virtualGrpUpdateNotify")
               || business == QLatin1String("becomeFriend")) {
        refreshDirectory(std::nullopt, std::nullopt);
    } else if (business == QLatin1String("updateGrpName")) {
        if (detail) {
            const QStringList parts = detail->split(QLatin1Char(','));
            if (parts.size() < 3)
                return false;
            const QString groupSession = QStringLiteral("p2g_") + groupIdOf(parts, userId());
            // The name is everything after the second comma: a name may hold commas.
            const QString title = detail->section(QLatin1Char(','), 2);
            MessageSessionDao::retitleSession(groupSession, title);
            refreshDirectory(groupSession, business);
        }
    } else if (business == QLatin1String("endFriendship")) {
        if (detail) {
            const QString friendSession = QStringLiteral("p2p_") + *detail;
            MessageSessionDao::deleteMessageSession(friendSession);
            refreshDirectory(friendSession, business);
        }
    } else if (business == QLatin1String("dropGrp")) {
        if (detail) {
            const QStringList parts = detail->split(QLatin1Char(','));
            if (parts.size() < 2)
                return false;
            const QString groupSession = QStringLiteral("p2g_") + groupIdOf(parts, userId());
            MessageSessionDao::deleteMessageSession(groupSession);
            refreshDirectory(groupSession, business);
        }
    } else if (business == QLatin1String("notifyAppRefresh")) {
        qCInfo(lcData).noquote() << QStringLiteral("notifyAppRefresh---------------%1").arg(message.mID().value_or(QString()));
        if (detail)
            MessageSessionDao::deleteMessageSession(QStringLiteral("p2p_") + *detail);
        IntakeTransaction::whenCommitted([this] {
            const SessionStamp session = currentSession();
            serverCall(QStringLiteral("queryApps"), QVariantMap{{QStringLiteral("user_id"), session.userId}},
                [this, session](
                    bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
                    if (success && stillCurrent(session, "queryApps"))
                        applyAppRefresh(data.toMap());
                });
        });
    }
    announce(funcType);
    return true;
}

void DataEngine::sendMessageToUI(const Message &message, const std::optional<QString> &funcType)
{
    // A value the message lacks goes out as an empty text.
    const QVariantMap object{
        {QStringLiteral("messageId"), message.mID().value_or(QString())},
        {QStringLiteral("messageType"), message.messageType().value_or(QString())},
        {QStringLiteral("messageText"), message.text().value_or(QString())},
        {QStringLiteral("senderId"), message.senderId().value_or(QString())},
        {QStringLiteral("receiverId"), message.receiverId().value_or(QString())},
        {QStringLiteral("sessionId"), funcType ? *funcType : message.mesSesion_sess_id().value_or(QString())},
    };
    const bool signOut = funcType
                         && (*funcType == QLatin1String("login_out") || *funcType == QLatin1String("login_destory"));
    postBroadcast(msgBroadcastName(), object, signOut);
}

void DataEngine::getContactFromService()
{
    getContactFromService(std::nullopt, std::nullopt);
}

void DataEngine::getContactFromService(const std::optional<QString> &sessionId, const std::optional<QString> &businessId)
{
    m_parts->directory.refresh(sessionId, businessId);
}

bool DataEngine::updateLocalDBContacts(const QVariant &txl)
{
    return updateLocalDBContacts(txl, std::nullopt, std::nullopt, true);
}

bool DataEngine::updateLocalDBContacts(const QVariant &txl, const std::optional<QString> &sessionId,
                                       const std::optional<QString> &businessId)
{
    return updateLocalDBContacts(txl, sessionId, businessId, true);
}

bool DataEngine::updateLocalDBContacts(const QVariant &txl, const std::optional<QString> &sessionId,
                                       const std::optional<QString> &businessId, bool sendout)
{
    return m_parts->directory.apply(txl, sessionId, businessId, sendout);
}

bool DataEngine::storeDirectoryDelta(const QVariantMap &txl, int *loaded)
{
    return m_parts->directory.store(txl, loaded);
}

void DataEngine::applyAppRefresh(const QVariantMap &data)
{
    const QVariant apps = data.value(QStringLiteral("apps"));
    // A reply without a list leaves the stored accounts alone.
    if (apps.typeId() == QMetaType::QVariantList) {
        if (PublicAccountDao::updataDBwithSQLiteStatement(apps.toList())) {
            setGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"), DatePlugins::stringFromDateDB(Clock::now()));
            NotificationCenter::defaultCenter().post(QStringLiteral("PUBLIC_ATTENTION_BROADCAST"));
        }
    }
    const QVariant dict = data.value(QStringLiteral("dict"));
    if (dict.typeId() == QMetaType::QVariantList)
        DataDictDao::updataDataDictWithType(dict.toList(), QStringLiteral("6"));
}

// ---- sending ---------------------------------------------------------------------

void DataEngine::sendMessage(const QVariantMap &record, ServerEngine::ReplyCallback callback)
{
    // The caller marks its stored echo from the reply: after a change of session that
    // store is another user's, so the reply goes no further.
    const SessionStamp session = currentSession();
    serverCall(QStringLiteral("sendMessage"), record.value(QStringLiteral("content")).toMap(),
        [this, session, callback = std::move(callback)](bool success, int code, const std::optional<QString> &desc,
            const QVariant &data, const QVariantMap &params) {
            if (callback && stillCurrent(session, "sendMessage"))
                callback(success, code, desc, data, params);
        });
    const std::optional<Message> echo = MessageSessionDao::updataDBwithSQLiteStatement(record);
    if (echo)
        sendMessageToUI(*echo, echo->mesSesion_sess_id());
}

#include "data/DataEngine.h"

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/JsonText.h"
#include "base/LocationService.h"
#include "base/NotificationCenter.h"
#include "base/ObjectFormat.h"
#include "base/ReverseGeocoder.h"
#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/MsgEngine.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "base/JsonText.h"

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
// The record batch running on this thread, if any.
thread_local DataEngine::RecordBatch *t_batch = nullptr;

// Global variables that hold a password: they live in the secret store, never in
// the general defaults file.
bool isSecretVariable(const QString &name)
{
    return name == QLatin1String("userPassword") || name == QLatin1String("USER_PASSWORD");
}
}

namespace {
std::function<bool()> &activeCheck()
{
    static std::function<bool()> check;
    return check;
}

std::function<void(const QString &)> &fileEngineUrlListener()
{
    static std::function<void(const QString &)> listener;
    return listener;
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
    fileEngineUrlListener() = std::move(listener);
}

DataEngine *DataEngine::getInstance()
{
    static DataEngine *instance = new DataEngine();
    return instance;
}

DataEngine::DataEngine()
    : m_envelopeKey(QStringLiteral("90461735"))
    , m_machine(QSysInfo::currentCpuArchitecture())
    , m_defaultCity(QStringLiteral("长沙"))
    , m_openIdKeySuffix(QStringLiteral("Xy8t"))
{
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kWeatherRefresh,
                                                    [this](const Notification &n) { dealWeatherChangeNotifier(n); });
}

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

QString DataEngine::serverName() const { return const_cast<DataEngine *>(this)->serverEngine()->serverName(); }
void DataEngine::setServerName(const QString &name) { serverEngine()->setServerName(name); }
QString DataEngine::serverPort() const { return const_cast<DataEngine *>(this)->serverEngine()->serverPort(); }
void DataEngine::setServerPort(const QString &port) { serverEngine()->setServerPort(port); }
QString DataEngine::serverProjectName() const
{
    return const_cast<DataEngine *>(this)->serverEngine()->serverProjectName();
}
void DataEngine::setServerProjectName(const QString &name) { serverEngine()->setServerProjectName(name); }
QString DataEngine::serverUri() const { return const_cast<DataEngine *>(this)->serverEngine()->serverUri(); }
void DataEngine::setServerUri(const QString &endpoint) { serverEngine()->setServerUri(endpoint); }
QString DataEngine::msgServerName() const { return const_cast<DataEngine *>(this)->msgEngine()->msgServerName(); }
void DataEngine::setMsgServerName(const QString &name) { msgEngine()->setMsgServerName(name); }
QString DataEngine::msgServerPort() const { return const_cast<DataEngine *>(this)->msgEngine()->msgServerPort(); }
void DataEngine::setMsgServerPort(const QString &port) { msgEngine()->setMsgServerPort(port); }

#define XY_LOCKED_PROPERTY(getter, setter, member)                                                                     \
    QString DataEngine::getter() const                                                                                 \
    {                                                                                                                  \
        QMutexLocker lock(&m_mutex);                                                                                   \
        return member;                                                                                                 \
    }                                                                                                                  \
    void DataEngine::setter(const QString &value)                                                                      \
    {                                                                                                                  \
        QMutexLocker lock(&m_mutex);                                                                                   \
        member = value;                                                                                                \
    }

XY_LOCKED_PROPERTY(appId, setAppId, m_appId)
XY_LOCKED_PROPERTY(deviceToken, setDeviceToken, m_deviceToken)
XY_LOCKED_PROPERTY(msgBroadcastName, setMsgBroadcastName, m_msgBroadcastName)
XY_LOCKED_PROPERTY(envelopeKey, setEnvelopeKey, m_envelopeKey)
XY_LOCKED_PROPERTY(defaultCity, setDefaultCity, m_defaultCity)
XY_LOCKED_PROPERTY(openIdKeySuffix, setOpenIdKeySuffix, m_openIdKeySuffix)
#undef XY_LOCKED_PROPERTY

QString DataEngine::fileEngineeUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileEngineeUrl;
}

void DataEngine::setFileEngineeUrl(const QString &url)
{
    {
        QMutexLocker lock(&m_mutex);
        m_fileEngineeUrl = url;
    }
    // An empty picture reference comes out as this address: the image loader never fetches it.
    if (const auto &listener = fileEngineUrlListener())
        listener(url);
}

QStringList DataEngine::trustedWebHosts() const
{
    QMutexLocker lock(&m_mutex);
    return m_trustedWebHosts;
}

void DataEngine::setTrustedWebHosts(const QStringList &hosts)
{
    QMutexLocker lock(&m_mutex);
    m_trustedWebHosts = hosts;
}

QString DataEngine::userId()
{
    if (t_batch)
        return t_batch->m_userId;
    QMutexLocker lock(&m_mutex);
    if (!m_userId) {
        const QVariant stored = UserDefaults::standard().value(QStringLiteral("userId"));
        QString id = stored.isValid() ? stored.toString() : QString();
        // A stored id is held to the same rule as a new one.
        if (!isSafeUserId(id)) {
            qCWarning(lcData) << "stored user id is not a plain folder name; signed out";
            id.clear();
        }
        m_userId = id;
    }
    return *m_userId;
}

bool DataEngine::isSafeUserId(const QString &userId)
{
    // The id names the user's folder and push topic, so it must stay a plain name.
    if (userId.isEmpty())
        return true;
    if (userId == QLatin1String(".") || userId == QLatin1String(".."))
        return false;
    return !userId.contains(QLatin1Char('/')) && !userId.contains(QLatin1Char('\\'))
           && !userId.contains(QChar(0));
}

bool DataEngine::setUserId(const QString &userId)
{
    if (!isSafeUserId(userId)) {
        qCWarning(lcData) << "refused a user id that is not a plain folder name";
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_userId = userId;
        UserDefaults::standard().setValue(QStringLiteral("userId"), userId);
    }
    sessionChanged();
    return true;
}

std::optional<QString> DataEngine::accountIdOf(const QVariant &value)
{
    std::optional<QString> id;
    switch (value.typeId()) {
    case QMetaType::QString:
        id = value.toString();
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d)
            id = JsonText::numberText(d);
        break;
    }
    default:
        if (JsonText::isNumber(value))
            id = JsonText::textOf(value);
        break;
    }
    if (!id || id->isEmpty() || !isSafeUserId(*id))
        return std::nullopt;
    return id;
}

void DataEngine::sessionChanged()
{
    ++m_sessionGeneration;
}

SessionStamp DataEngine::currentSession()
{
    if (t_batch)
        return {t_batch->m_userId, t_batch->m_generation};
    const quint64 generation = m_sessionGeneration.load();
    return {userId(), generation};
}

bool DataEngine::stillCurrent(const SessionStamp &since, const char *road)
{
    if (since.generation == m_sessionGeneration.load())
        return true;
    qCInfo(lcData).noquote()
        << QStringLiteral("reply of \"%1\" dropped: the session changed since the request").arg(QLatin1String(road));
    return false;
}

QString DataEngine::userPassword()
{
    if (t_batch)
        return t_batch->m_userPassword;
    QMutexLocker lock(&m_mutex);
    if (!m_userPassword)
        m_userPassword = SecretStore::instance().value(QStringLiteral("userPassword")).value_or(QString());
    return *m_userPassword;
}

void DataEngine::setUserPassword(const QString &password)
{
    QMutexLocker lock(&m_mutex);
    m_userPassword = password;
    SecretStore::instance().setValue(QStringLiteral("userPassword"), password);
}

QString DataEngine::terminalId() const
{
    // No identifier for the vendor here: a stable UUID derived from the machine's id.
    static const QString id = [] {
        QByteArray machine = QSysInfo::machineUniqueId();
        if (machine.isEmpty())
            machine = QSysInfo::machineHostName().toUtf8();
        const QUuid ns = QUuid::fromString(QStringLiteral("{6f1c2b0e-5a57-4d8e-9f0b-7a1f3c2d9e41}"));
        return QUuid::createUuidV5(ns, machine).toString(QUuid::WithoutBraces).toUpper();
    }();
    return id;
}

QString DataEngine::terminalName() const
{
    return QStringLiteral("iOS");
}

void DataEngine::setMachineIdentifier(const QString &machine)
{
    QMutexLocker lock(&m_mutex);
    m_machine = machine;
}

QString DataEngine::osName() const
{
    QString machine;
    {
        QMutexLocker lock(&m_mutex);
        machine = m_machine;
    }
    return osNameForMachine(machine);
}

QString DataEngine::osNameForMachine(const QString &machine)
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> t;
        auto add = [&t](std::initializer_list<const char *> ids, const char *name) {
            for (const char *id : ids)
                t.insert(QString::fromLatin1(id), QString::fromLatin1(name));
        };
        add({"iPhone1,1"}, "iPhone 2G");
        add({"iPhone1,2"}, "iPhone 3G");
        add({"iPhone2,1"}, "iPhone 3GS");
        add({"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4");
        add({"iPhone4,1"}, "iPhone 4S");
        add({"iPhone5,1", "iPhone5,2"}, "iPhone 5");
        add({"iPhone5,3", "iPhone5,4"}, "iPhone 5c");
        add({"iPhone6,1", "iPhone6,2"}, "iPhone 5s");
        add({"iPod1,1"}, "iPod Touch 1G");
        add({"iPod2,1"}, "iPod Touch 2G");
        add({"iPod3,1"}, "iPod Touch 3G");
        add({"iPod4,1"}, "iPod Touch 4G");
        add({"iPod5,1"}, "iPod Touch 5G");
        add({"iPad1,1"}, "iPad");
        add({"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}, "iPad 2");
        add({"iPad3,1", "iPad3,2", "iPad3,3"}, "iPad 3");
        add({"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4");
        add({"iPad4,1", "iPad4,2"}, "iPad Air");
        add({"iPad2,5", "iPad2,6", "iPad2,7", "iPad4,4", "iPad4,5"}, "iPad mini");
        add({"i386", "x86_64"}, "Simulator");
        return t;
    }();
    auto it = names.constFind(machine);
    if (it != names.cend())
        return it.value();
    qCInfo(lcData).noquote() << QStringLiteral("NOTE: Unknown device type: %1").arg(machine);
    return machine;
}

QString DataEngine::osVersion() const
{
    return QStringLiteral(XINGYUAN_BUILD_VERSION);
}

QVariant DataEngine::getGlobalVar(const QString &name) const
{
    if (isSecretVariable(name)) {
        auto v = SecretStore::instance().value(name);
        return v ? QVariant(*v) : QVariant();
    }
    return UserDefaults::standard().value(name);
}

void DataEngine::setGlobalVar(const QString &name, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return; // a missing value leaves the old one in place
    if (isSecretVariable(name)) {
        SecretStore::instance().setValue(name, value.toString());
        if (name == QLatin1String("userPassword")) {
            QMutexLocker lock(&m_mutex);
            m_userPassword = value.toString();
        }
        return;
    }
    UserDefaults::standard().setValue(name, value);
    if (name == QLatin1String("userId")) {
        {
            QMutexLocker lock(&m_mutex);
            m_userId.reset();
        }
        sessionChanged();
    }
}

void DataEngine::setGlobalVars(const QList<std::pair<QString, QVariant>> &values)
{
    QList<std::pair<QString, QVariant>> plain;
    for (const auto &[name, value] : values) {
        if (isSecretVariable(name)) {
            setGlobalVar(name, value); // a store of its own
        } else if (name == QLatin1String("userId")) {
            // It changes the session: what came before it is saved first.
            UserDefaults::standard().setValues(plain);
            plain.clear();
            setGlobalVar(name, value);
        } else {
            plain.append({name, value});
        }
    }
    UserDefaults::standard().setValues(plain);
}

void DataEngine::removeGlobalVar(const QString &name)
{
    if (isSecretVariable(name)) {
        SecretStore::instance().remove(name);
        if (name == QLatin1String("userPassword")) {
            QMutexLocker lock(&m_mutex);
            m_userPassword.reset();
        }
        return;
    }
    UserDefaults::standard().remove(name);
    if (name == QLatin1String("userId")) {
        {
            QMutexLocker lock(&m_mutex);
            m_userId.reset();
        }
        sessionChanged();
    }
}

QString DataEngine::addressBookVersionKey() const
{
    return ObjectFormat::format(QStringLiteral("%@_%@"), {getGlobalVar(QStringLiteral("LOGIN_USER_REALID")),
                                                          getGlobalVar(QStringLiteral("CONTACT_VERSION"))});
}

QString DataEngine::addressBookVersion() const
{
    const QVariant version = getGlobalVar(addressBookVersionKey());
    return version.isValid() ? version.toString() : QStringLiteral("0");
}

QString DataEngine::appPath() const
{
    return AppPaths::documentsFolder() + QLatin1Char('/');
}

namespace {
QString ensureFolder(const QString &path)
{
    if (!QFileInfo::exists(path))
        QDir().mkpath(path); // a failure shows in the later file operation
    return path;
}
}

QString DataEngine::mainPath()
{
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {appPath(), userId()}));
}

QString DataEngine::dataPath()
{
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {mainPath(), QStringLiteral("data")}));
}

QString DataEngine::cachePath()
{
    return ensureFolder(ObjectFormat::format(QStringLiteral("%@%@/"), {mainPath(), QStringLiteral("cache")}));
}

bool DataEngine::checkPath(const QString &path)
{
    return QFileInfo::exists(path);
}

bool DataEngine::createDir(const QString &path)
{
    return QDir().mkpath(path);
}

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
    if (!success || !response)
        return {};
    const QVariantMap data = response->value(QStringLiteral("data")).toMap();
    if (command == QLatin1String("loginCheck")) {
        std::optional<StoreWork> work = handleLoginReply(params, data);
        if (!work) {
            success = false;
            if (refusal)
                *refusal = QStringLiteral("服务器返回的账号信息有误，登录失败");
            return {};
        }
        return *work;
    }
    if (command == QLatin1String("queryKewordsList")) {
        // The list belongs to the user who asked for it.
        if (stillCurrent(requestSession, "queryKewordsList"))
            handleKeywordReply(data);
    }
    return {};
}

void DataEngine::endReplyHook(const QString &command, bool success)
{
    emit replyHookRan(command, success);
}

std::optional<DataEngine::StoreWork> DataEngine::handleLoginReply(const QVariantMap &params, const QVariantMap &data)
{
    const QVariantMap userinfo = data.value(QStringLiteral("userinfo")).toMap();
    // The account id names the user's folder, database and push topic: a reply that
    // names none that can serve is refused before anything is written.
    const std::optional<QString> account = accountIdOf(userinfo.value(QStringLiteral("userId")));
    if (!account) {
        qCWarning(lcData) << "sign-in reply refused: its \"userId\" names no usable account";
        return std::nullopt;
    }
    if (!setUserId(*account))
        return std::nullopt;
    if (userinfo.contains(QStringLiteral("pwd")))
        setUserPassword(userinfo.value(QStringLiteral("pwd")).toString());
    setGlobalVar(QStringLiteral("LOGIN_USER_REALID"), params.value(QStringLiteral("USER_NAME")));

    // The stores go into this user's database; should another session have begun by
    // the time the work runs, they are left out.
    const SessionStamp session = currentSession();
    const std::optional<QVariant> txl
        = data.contains(QStringLiteral("txl")) ? std::optional<QVariant>(data.value(QStringLiteral("txl"))) : std::nullopt;
    const QVariant apps = data.value(QStringLiteral("apps"));
    const QVariant dict = data.value(QStringLiteral("dict"));
    return StoreWork([this, session, txl, apps, dict] {
        if (!stillCurrent(session, "loginCheck"))
            return;
        if (txl)
            storeDirectoryDelta(txl->toMap());
        if (apps.typeId() == QMetaType::QVariantList) {
            if (PublicAccountDao::updataDBwithSQLiteStatement(apps.toList()))
                setGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"), DatePlugins::stringFromDateDB(Clock::now()));
            else
                qCWarning(lcData) << "sign-in: the public accounts were not stored";
        }
        if (dict.typeId() == QMetaType::QVariantList && !DataDictDao::updataDBwithSQLiteStatement(dict.toList()))
            qCWarning(lcData) << "sign-in: the data dictionary was not stored";
    });
}

void DataEngine::handleKeywordReply(const QVariantMap &data)
{
    const QString kid = ObjectFormat::format(QStringLiteral("%@_%@"), {userId(), QStringLiteral("keyBookVersion")});
    const QVariant list = data.value(QStringLiteral("list"));
    if (list.typeId() != QMetaType::QVariantList) {
        qCWarning(lcData) << "word list reply without a list; the stored list stays";
        return;
    }
    // The version follows the list only when the list is stored, so a failed write
    // is asked for again at the next check-in.
    if (KeyWordDao::updateKeyWordList(kid, list.toList())) {
        setGlobalVar(kid, data.value(QStringLiteral("keywordMaxVersion")));
        // The chats check against the newest list from now on, not only after a restart.
        setKeyWordList(keyWordsOf(list.toList()));
    }
}

// ---- sensitive words ----------------------------------------------------------------

std::optional<QStringList> DataEngine::keyWordList()
{
    const QString user = userId();
    QMutexLocker lock(&m_mutex);
    // A list belongs to the user it was loaded for; another user's sign-in starts without.
    if (m_keyWordListUser != user)
        return std::nullopt;
    return m_keyWordList;
}

void DataEngine::setKeyWordList(const std::optional<QStringList> &words)
{
    const QString user = userId();
    QMutexLocker lock(&m_mutex);
    m_keyWordList = words;
    m_keyWordListUser = user;
}

QStringList DataEngine::keyWordsOf(const QVariantList &list)
{
    QStringList words;
    for (const QVariant &value : list) {
        if (value.typeId() == QMetaType::QString)
            words.append(value.toString());
    }
    return words;
}

void DataEngine::loadKeyWordList()
{
    const QString kid = ObjectFormat::format(QStringLiteral("%@_%@"), {userId(), QStringLiteral("keyBookVersion")});
    if (KeyWordDao::queryKeyBooksById(kid).isEmpty()) {
        serverCall(QStringLiteral("queryKewordsList"), QVariantMap(), nullptr);
        return;
    }
    // A stored row that does not decipher to a JSON array gives an empty list (no word
    // is refused by it); one with other elements keeps only its texts.
    const std::optional<QVariantList> stored = KeyWordDao::queryKeyWordList(kid);
    if (!stored)
        qCWarning(lcData) << "the stored word list cannot be read; working without one";
    setKeyWordList(keyWordsOf(stored.value_or(QVariantList())));
}

// ---- push state, receipts, record batches ----------------------------------------

int DataEngine::mqttState()
{
    return msgEngine()->mqttState();
}

void DataEngine::setMqttState(int state)
{
    msgEngine()->setMqttState(state);
}

void DataEngine::recepitMsg(const QStringList &messageIds)
{
    serverCall(QStringLiteral("receipt"), QVariantMap{{QStringLiteral("MSGS"), QVariant(messageIds)}}, nullptr);
}

DataEngine::RecordBatch::RecordBatch()
{
    if (t_batch)
        return; // an inner batch shares the outer one
    DataEngine *hub = DataEngine::getInstance();
    // The generation first: a sign-out in between then makes the batch's replies
    // count as stale, never a stale user's as current.
    m_generation = hub->m_sessionGeneration.load();
    m_userId = hub->userId();
    m_userPassword = hub->userPassword();
    m_outer = true;
    t_batch = this;
}

DataEngine::RecordBatch::~RecordBatch()
{
    if (!m_outer)
        return;
    t_batch = nullptr;
    for (const auto &held : std::as_const(m_held))
        NotificationCenter::defaultCenter().post(held.first, held.second);
}

void DataEngine::postBroadcast(const QString &name, const QVariant &object, bool signOut)
{
    if (signOut && t_batch) {
        t_batch->m_held.append({name, object});
        return;
    }
    NotificationCenter::defaultCenter().post(name, object);
}

// ---- location and weather --------------------------------------------------------

void DataEngine::setGeocoderFactory(std::function<ReverseGeocoder *(QObject *)> factory)
{
    m_geocoderFactory = std::move(factory);
}

void DataEngine::startLocating()
{
    // Each check-in replaces the pair and starts one fix.
    if (m_location)
        m_location->deleteLater();
    if (m_geocoder)
        m_geocoder->deleteLater();
    m_location = new LocationService(this);
    m_geocoder = m_geocoderFactory ? m_geocoderFactory(this) : new ReverseGeocoder(this);
    connect(m_location, &LocationService::didUpdateUserLocation, this, &DataEngine::didUpdateUserLocation);
    connect(m_location, &LocationService::didFailToLocateUser, this, &DataEngine::didFailToLocateUser);
    connect(m_geocoder, &ReverseGeocoder::onGetReverseGeoCodeResult, this, &DataEngine::onGetReverseGeoCodeResult);
    m_location->start();
}

void DataEngine::didUpdateUserLocation(double latitude, double longitude)
{
    qCInfo(lcData, "didUpdateUserLocation lat %f,long %f", latitude, longitude);
    if (sender() != m_location)
        return; // a fix of a replaced service
    m_location->stop(); // one fix per start
    if (!m_geocoder->reverseGeoCode(latitude, longitude)) {
        qCInfo(lcData) << "反geo检索发送失败";
        GetWeatherData(QString());
    } else {
        qCInfo(lcData) << "反geo检索发送成功";
    }
}

void DataEngine::didFailToLocateUser(const QString &error)
{
    qCInfo(lcData).noquote() << QStringLiteral("location error:%1").arg(error);
    if (sender() != m_location)
        return;
    m_location->stop();
    GetWeatherData(QString());
}

void DataEngine::onGetReverseGeoCodeResult(double latitude, double longitude, const QString &city, int error)
{
    if (sender() != m_geocoder)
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
            NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherChange);
        });
}

void DataEngine::dealWeatherChangeNotifier(const Notification &)
{
    qCInfo(lcData) << "接收重新定位消息";
    if (m_location)
        m_location->start(); // before the first check-in there is none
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
    if (!m_checkinRetry)
        m_checkinRetry = new CheckinRetry(this);
    return m_checkinRetry;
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
    if (m_checkinRetry)
        m_checkinRetry->stop();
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
            BroadcastNames::kOtherChange,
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

    const QString kid = ObjectFormat::format(QStringLiteral("%@_%@"), {userId(), QStringLiteral("keyBookVersion")});
    const QVariant latest = reply.value(QStringLiteral("keywordMaxVersion"));
    const QVariant stored = getGlobalVar(kid);
    if (!latest.isValid() || latest.isNull() || !stored.isValid() || latest.toString() != stored.toString())
        serverCall(QStringLiteral("queryKewordsList"), QVariantMap(), nullptr);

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
    const SessionStamp session = currentSession();
    serverCall(QStringLiteral("refreshAdBook"),
        QVariantMap{{QStringLiteral("AddressBookVersion"), addressBookVersion()}},
        [this, session, sessionId, businessId](
            bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (!success)
                return;
            const QVariant txl = data.toMap().value(QStringLiteral("txl"));
            QTimer::singleShot(0, this, [this, session, txl, sessionId, businessId] {
                if (stillCurrent(session, "refreshAdBook"))
                    updateLocalDBContacts(txl, sessionId, businessId, true);
            });
        });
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
    const QVariantMap delta = txl.toMap();
    if (!delta.contains(QStringLiteral("updates")))
        return true;
    int loaded = 0;
    if (!storeDirectoryDelta(delta, &loaded))
        return false;
    if (sendout && loaded > 0) {
        QVariantMap object;
        if (businessId)
            object.insert(QStringLiteral("businessId"), *businessId);
        if (sessionId)
            object.insert(QStringLiteral("sessionID"), *sessionId);
        NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange, object);
    }
    return true;
}

bool DataEngine::storeDirectoryDelta(const QVariantMap &txl, int *loaded)
{
    if (loaded)
        *loaded = 0;
    // The version is stored only once the rows are: a failed load keeps the old
    // version, so the next delta brings the rows again.
    const auto updates = txl.constFind(QStringLiteral("updates"));
    if (updates != txl.cend()) {
        if (updates->typeId() != QMetaType::QVariantList) {
            qCWarning(lcData) << "directory delta whose \"updates\" is not a list; nothing loaded, the address-book "
                                 "version stays";
            return false;
        }
        if (!ContactDao::updataDBwithSQLiteStatement(updates->toList(), false, loaded)) {
            qCWarning(lcData) << "directory delta not stored; the address-book version stays";
            return false;
        }
    }
    setGlobalVar(addressBookVersionKey(), txl.value(QStringLiteral("version")));
    return true;
}

void DataEngine::applyAppRefresh(const QVariantMap &data)
{
    const QVariant apps = data.value(QStringLiteral("apps"));
    // A reply without a list leaves the stored accounts alone.
    if (apps.typeId() == QMetaType::QVariantList) {
        if (PublicAccountDao::updataDBwithSQLiteStatement(apps.toList())) {
            setGlobalVar(QStringLiteral("LAST_REFRESH_PUBLIC_TIME"), DatePlugins::stringFromDateDB(Clock::now()));
            NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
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

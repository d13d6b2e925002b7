#include "data/DataEngine.h"

#include "data/MsgEngine.h"
#include "platform/AppPaths.h"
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
#include <QSysInfo>
#include <QThread>
#include <QUuid>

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
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("WeatherRefreshBroadcast"),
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
XY_LOCKED_PROPERTY(fileEngineeUrl, setFileEngineeUrl, m_fileEngineeUrl)
XY_LOCKED_PROPERTY(envelopeKey, setEnvelopeKey, m_envelopeKey)
XY_LOCKED_PROPERTY(defaultCity, setDefaultCity, m_defaultCity)
XY_LOCKED_PROPERTY(openIdKeySuffix, setOpenIdKeySuffix, m_openIdKeySuffix)
#undef XY_LOCKED_PROPERTY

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
    QMutexLocker lock(&m_mutex);
    m_userId = userId;
    UserDefaults::standard().setValue(QStringLiteral("userId"), userId);
    return true;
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
        QMutexLocker lock(&m_mutex);
        m_userId.reset();
    }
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
        QMutexLocker lock(&m_mutex);
        m_userId.reset();
    }
}

QString DataEngine::addressBookVersionKey() const
{
    return ObjectFormat::format(QStringLiteral("%@_%@"), {getGlobalVar(QStringLiteral("LOGIN_USER_REALID")),
                                                          getGlobalVar(QStringLiteral("CONTACT_VERSION"))});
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
    emit replyHookRan(command, success);
    return true;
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
    serverCall(QStringLiteral("queryWeather"), QVariantMap{{QStringLiteral("cityName"), asked}},
               [asked](bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
                   if (!success || !data.isValid() || data.isNull())
                       return; // a failed reply keeps the earlier weather
                   QVariantMap weather = data.toMap().value(QStringLiteral("weather")).toMap();
                   weather.insert(QStringLiteral("city"), asked);
                   UserDefaults::standard().setValue(QStringLiteral("WeatherData"), weather);
                   NotificationCenter::defaultCenter().post(QStringLiteral("WeatherChangeBroadcast"));
               });
}

void DataEngine::dealWeatherChangeNotifier(const Notification &)
{
    qCInfo(lcData) << "接收重新定位消息";
    if (m_location)
        m_location->start(); // before the first check-in there is none
}

// ---- intake ----------------------------------------------------------------------

DataEngine::Intake DataEngine::takeInRecord(const QVariantMap &record)
{
    Q_UNUSED(record);
    return {};
}

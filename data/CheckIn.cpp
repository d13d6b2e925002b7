#include "data/CheckIn.h"

#include "base/BroadcastNames.h"
#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/GlobalVariables.h"
#include "data/HubSignIn.h"
#include "data/MsgEngine.h"
#include "data/RecordIntake.h"
#include "data/SensitiveWords.h"
#include "data/WeatherLocator.h"
#include "data/roads/ChatRoads.h"
#include "data/roads/PublicRoads.h"
#include "data/store/StoreHealth.h"
#include "data/store/StoreSchema.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <optional>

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

// Main thread only: check-ins are sent and come back there.
int g_underWay = 0;
int g_transportFailures = 0;

// Least time between two catch-ups of a sign-in.
std::atomic<int> g_catchUpGapMs{CheckIn::kCatchUpGapMs};
}

// The catch-ups of a sign-in, at most one in each gap (a minute): one more asked within
// it is held until the gap is up, and asked again meanwhile changes nothing, for that one
// collects all that waits on the server. A user signed in in two places has each copy's
// push client ended by the other's again and again, and each new client asks for one: a
// check-in each time cost the server and both copies a full catch-up every few seconds.
// Held, not dropped: what was published while no client listened comes only with a check-in.
class CatchUpPacing : public QObject
{
public:
    CatchUpPacing(QObject *parent, HubSignIn &current, std::function<void()> catchUp)
        : QObject(parent), m_current(current), m_catchUp(std::move(catchUp))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { runWhenDue(); });
    }

    // A new push client of `signIn` listens.
    void ask(const SignInStamp &signIn)
    {
        if (m_signIn != signIn) {
            // Another sign-in starts its own count.
            m_timer.stop();
            m_signIn = signIn;
            m_lastMs.reset();
            m_held = false;
            m_toldHeld = false;
        }
        if (m_held)
            return; // the one held collects for this one too
        m_held = true;
        runWhenDue();
    }

private:
    void runWhenDue()
    {
        if (!m_held)
            return;
        if (!m_current.stillCurrent(m_signIn, "push catch-up")) {
            m_held = false;
            return;
        }
        // Time that goes on while the machine sleeps: a minute asleep is a minute.
        const qint64 now = Clock::steadyMs() + Clock::suspendedMs();
        const qint64 gap = g_catchUpGapMs.load();
        if (m_lastMs && now - *m_lastMs < gap) {
            if (!m_toldHeld) {
                m_toldHeld = true;
                qCInfo(lcData) << "push connected anew within a minute of the last catch-up: the next catch-up waits"
                                  " for the minute to be up (at most one a minute for this sign-in); said once";
            }
            // Looked at again then (a clock put in by a test may not have moved as time did).
            m_timer.start(int(std::clamp<qint64>(*m_lastMs + gap - now, 1, gap)));
            return;
        }
        m_held = false;
        m_lastMs = now;
        // A store of another layout is rebuilt by the next sign-in; nothing goes into it before.
        if (!StoreSchema::isCurrent())
            return;
        m_catchUp();
    }

    HubSignIn &m_current;
    std::function<void()> m_catchUp;
    QTimer m_timer;
    SignInStamp m_signIn;
    std::optional<qint64> m_lastMs;
    bool m_held = false;
    bool m_toldHeld = false;
};

// Check-in again after a check-in failed in transport (a server that is down or not
// reachable answers nothing; its next check-in would otherwise wait for the window's
// next activation or a change of network): while the sign-in of the failed check-in
// lasts and the application is active, with a growing delay. A check-in the server
// answered, a refusal included, ends it, and so does sign-out.
class CheckinRetry : public QObject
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

    // The check-in made in `signIn` failed in transport.
    void failedInTransport(const SignInStamp &signIn)
    {
        if (signIn.userId.isEmpty() || !applicationActive())
            return stop();
        m_signIn = signIn;
        m_timer.start(CheckIn::retryDelay(++m_failures, m_firstMs, m_longestMs));
    }

    void stop()
    {
        m_timer.stop();
        m_failures = 0;
    }

private:
    void checkInAgain()
    {
        if (!applicationActive() || !m_hub->stillCurrent(m_signIn, "checkIn retry"))
            return stop();
        qCInfo(lcData) << "check-in again after a transport failure";
        m_hub->reload();
    }

    DataEngine *m_hub;
    QTimer m_timer;
    int m_firstMs = 5000;
    int m_longestMs = 60000;
    int m_failures = 0;
    SignInStamp m_signIn;
};

// While the store refuses what is new for want of room (StoreHealth::heldForRoom), what
// the server sends waits there: a pushed record is not acknowledged, nor a check-in's that
// could not be stored. The disk of the store is looked at every few seconds while that
// lasts, and only then, and once it has room again one check-in catches up with what
// waited (and the list of accounts comes again, when the store refused it), with nobody
// touching the application. A refusal while the disk shows room (the
// user's share of it used up) is left to the next check-in: the disk would not tell when
// room comes. Sign-out ends the watch.
class RoomWatch : public QObject
{
public:
    static constexpr int kLookEveryMs = 3000;

    RoomWatch(DataEngine *hub, HubSignIn &signIn, std::function<void()> catchUp)
        : QObject(hub), m_signIn(signIn), m_catchUp(std::move(catchUp)), m_timer(new QTimer(this))
    {
        m_timer->setInterval(kLookEveryMs);
        connect(m_timer, &QTimer::timeout, this, [this] { look(); });
        NotificationCenter::defaultCenter().addObserver(
            this, BroadcastNames::kStoreHeldForRoom,
            [this](const Notification &note) { held(note.object.toMap().value(QStringLiteral("path")).toString()); });
    }

    void stop()
    {
        m_timer->stop();
        StoreHealth::roomAgain(); // a refusal of the next sign-in is news again
    }

private:
    void held(const QString &storeFile)
    {
        m_storeFile = storeFile;
        m_signInHeld = m_signIn.current();
        if (StoreHealth::hasRoomFor(storeFile)) {
            qCInfo(lcData) << "the store refused a write for want of room while its disk shows room (the user's share"
                              " of it used up?): what waits on the server comes with the next check-in";
            StoreHealth::roomAgain();
            return;
        }
        qCInfo(lcData) << "the disk of the store is full: it is looked at until it has room, and then what waits on"
                          " the server is fetched";
        m_timer->start();
    }

    void look()
    {
        if (!StoreHealth::hasRoomFor(m_storeFile))
            return;
        m_timer->stop();
        StoreHealth::roomAgain();
        if (m_signInHeld.userId.isEmpty() || !m_signIn.stillCurrent(m_signInHeld, "room again")
            || !StoreSchema::isCurrent())
            return;
        qCInfo(lcData) << "the disk of the store has room again: check-in to catch up with what waited on the server";
        m_catchUp();
    }

    HubSignIn &m_signIn;
    std::function<void()> m_catchUp;
    QTimer *m_timer;
    QString m_storeFile;
    SignInStamp m_signInHeld;
};

CheckIn::CheckIn(DataEngine *hub, HubSignIn &signIn, GlobalVariables &globals, SensitiveWords &words,
                         DirectorySync &directory, RecordIntake &intake, WeatherLocator *weather)
    : m_hub(hub)
    , m_signIn(signIn)
    , m_globals(globals)
    , m_words(words)
    , m_directory(directory)
    , m_intake(intake)
    , m_weather(weather)
    , m_roomWatch(new RoomWatch(hub, signIn, [this] {
        checkIn(Purpose::CatchUp);
        // The accounts the store refused meanwhile (the apps tab's, the home page's apps)
        // come again too: no check-in brings them.
        if (PublicRoads::appsUnstored()) {
            qCInfo(lcData) << "the apps the store could not keep are asked for again";
            PublicRoads::refreshApps({{QStringLiteral("user_id"), m_signIn.current().userId}}).start();
        }
    }))
{
}

void CheckIn::setActiveCheck(std::function<bool()> check)
{
    activeCheck() = std::move(check);
}

int CheckIn::underWay()
{
    return g_underWay;
}

int CheckIn::transportFailures()
{
    return g_transportFailures;
}

CheckinRetry *CheckIn::retry()
{
    if (!m_retry)
        m_retry = new CheckinRetry(m_hub);
    return m_retry;
}

void CheckIn::setRetryDelays(int firstMs, int longestMs)
{
    retry()->setDelays(firstMs, longestMs);
}

int CheckIn::retryDelay(int failures, int firstMs, int longestMs)
{
    qint64 delay = firstMs;
    for (int n = 1; n < failures && delay < longestMs; ++n)
        delay *= 2;
    return int(std::min<qint64>(delay, longestMs));
}

void CheckIn::setCatchUpGap(int ms)
{
    g_catchUpGapMs = ms;
}

void CheckIn::catchUp(const SignInStamp &signIn)
{
    if (signIn.userId.isEmpty() || !m_signIn.stillCurrent(signIn, "push catch-up"))
        return;
    // A store of another layout is rebuilt by the next sign-in; nothing goes into it before.
    if (!StoreSchema::isCurrent())
        return;
    if (!m_catchUps) {
        m_catchUps = new CatchUpPacing(m_hub, m_signIn, [this] {
            qCInfo(lcData) << "check-in to catch up with what was pushed while push was being connected";
            checkIn(Purpose::CatchUp);
        });
    }
    m_catchUps->ask(signIn);
}

void CheckIn::checkIn(Purpose purpose)
{
    const QVariantMap params{
        {QStringLiteral("msgClientId"), MsgEngine::geMessageClientID()},
        {QStringLiteral("AddressBookVersion"), m_globals.addressBookVersion()},
        {QStringLiteral("USER_PASSWORD"), m_signIn.userPassword()},
        {QStringLiteral("appVersion"), QStringLiteral("1.9996")},
    };
    // A reply that comes after a sign-out (or another sign-in) must not store, acknowledge
    // or reconnect anything under the sign-in that followed.
    const SignInStamp signIn = m_signIn.current();
    ++g_underWay;
    m_hub->serverCall(QStringLiteral("checkIn"), params,
        [this, signIn, purpose](bool success, int code, const std::optional<QString> &, const QVariant &data,
            const QVariantMap &) {
            --g_underWay;
            // No reply came (the request road's transport failure).
            const bool failedInTransport = !success && ServerEngine::failedInTransport(code);
            if (failedInTransport)
                ++g_transportFailures;
            if (!m_signIn.stillCurrent(signIn, "checkIn"))
                return;
            if (failedInTransport)
                retry()->failedInTransport(signIn);
            else
                retry()->stop();
            takeReply(success, data, purpose);
        });
}

void CheckIn::unload()
{
    if (m_retry)
        m_retry->stop();
    m_roomWatch->stop();
    m_hub->msgEngine()->disconnect();
    m_words.setList(std::nullopt);
    m_weather->stop();
}

void CheckIn::takeReply(bool success, const QVariant &data, Purpose purpose)
{
    const QVariantMap reply = data.toMap();
    qCInfo(lcData).noquote() << QStringLiteral("checkin callback =%1    =%2")
                                    .arg(QStringList(reply.keys()).join(QLatin1Char(',')))
                                    .arg(QThread::currentThread() == m_hub->thread() ? 1 : 0);
    if (!success)
        return;
    if (!reply.contains(QStringLiteral("result"))) {
        NotificationCenter::defaultCenter().post(
            BroadcastNames::kOtherChange,
            QVariantMap{{QStringLiteral("code"), QStringLiteral("1")},
                        {QStringLiteral("desc"), QStringLiteral("登录状态已经失效，请重新登录！")}});
        return;
    }
    // The sign-in's first check-in the server answered: its messages stored as not known
    // are looked for (once a sign-in; kept off the start, as it reads every own row).
    ChatRoads::findOutRowsNotKnown();
    if (reply.contains(QStringLiteral("txl")))
        m_directory.store(reply.value(QStringLiteral("txl")).toMap());

    if (reply.contains(QStringLiteral("msg"))) {
        if (m_intake.takeIn(reply.value(QStringLiteral("msg")).toList(), "checkin err=%1", true).signedOut)
            return; // the sign-in is over: no reconnect, word list or location
        // A connection the platform cut (a sleep, another network) is made anew; one
        // that is listening is left, as a new one would leave a gap in which nobody does.
        m_hub->msgEngine()->reconnectUnlessHealthy();
    }

    m_words.askIfNewer(reply.value(QStringLiteral("keywordMaxVersion")));

    if (purpose == Purpose::Asked)
        m_weather->startLocating();
}

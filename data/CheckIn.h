#pragma once

#include "data/SignInStamp.h"

#include <QVariant>

#include <functional>

class CatchUpPacing;
class CheckinRetry;
class DataEngine;
class DirectorySync;
class GlobalVariables;
class HubSignIn;
class RecordIntake;
class RoomWatch;
class SensitiveWords;
class WeatherLocator;

// Check-in: "checkIn" brings the directory delta and the offline messages, then push
// is connected unless it is healthy, the word list checked and one location fix
// started. A check-in that failed in transport goes again by itself while its sign-in
// lasts and the application is active; sign-out ends push and that retry. Each new push
// client, once subscribed, is followed by a catch-up check-in, at most one a minute for a
// sign-in: one asked within the minute is held until it is up (see CatchUpPacing). While
// the store refuses what is new for want of room, the store's disk is looked at every few
// seconds, and once it has room a catch-up check-in fetches what waited on the server
// meanwhile, and the list of accounts is asked for again when the store refused the last
// one (see RoomWatch).
class CheckIn
{
public:
    // What a check-in is for.
    enum class Purpose {
        // The application's own (start, activation, network, notification, the retry
        // after a transport failure): all the reply brings, and one location fix.
        Asked,
        // After a new push client subscribed: what the server published while no client
        // listened (records the old client had read and not taken in among them, as
        // none of them was acknowledged). The reply is taken as any check-in's but
        // starts no location fix: a reconnect of push is no occasion for one, and after
        // an activation it would repeat the fix that activation's check-in just began.
        CatchUp,
    };

    CheckIn(DataEngine *hub, HubSignIn &signIn, GlobalVariables &globals, SensitiveWords &words,
                DirectorySync &directory, RecordIntake &intake, WeatherLocator *weather);
    CheckIn(const CheckIn &) = delete;
    CheckIn &operator=(const CheckIn &) = delete;

    // Least time between two catch-ups of a sign-in.
    static constexpr int kCatchUpGapMs = 60 * 1000;

    void checkIn(Purpose purpose = Purpose::Asked);
    // A new push client of `signIn` has subscribed: one check-in catches up, while that
    // sign-in lasts and its store is at the current layout (as for the application's own).
    // Its answer finds push healthy and leaves it, so the two do not chase each other.
    // Within kCatchUpGapMs of the sign-in's last catch-up it is held until the gap is up
    // (Clock::steadyMs with the time asleep), one for all asked meanwhile.
    void catchUp(const SignInStamp &signIn);
    // The gap between catch-ups; tests shorten it.
    static void setCatchUpGap(int ms);
    // What check-in does with its reply (in the sign-in it was asked in).
    void takeReply(bool success, const QVariant &data, Purpose purpose = Purpose::Asked);
    // Ends push, the retry, the watch for room and the location fix, and forgets the word
    // list (sign-out, forced sign-out).
    void unload();

    // The retry's delays: after `firstMs`, then each time twice the delay before, at
    // most `longestMs`.
    void setRetryDelays(int firstMs, int longestMs);
    // The delay before the check-in that follows the n-th transport failure in a row.
    static int retryDelay(int failures, int firstMs, int longestMs);
    // Whether the application is active (a retried check-in waits for it); until it is
    // set the application counts as active.
    static void setActiveCheck(std::function<bool()> check);

    // What the program's check-ins are doing now (main thread), for whoever must wait
    // on them rather than on time: the check-ins sent whose reply or failure has not
    // come back yet, and those that came back failed in transport so far.
    static int underWay();
    static int transportFailures();

private:
    // Main thread only; made at first use.
    CheckinRetry *retry();

    DataEngine *m_hub;
    HubSignIn &m_signIn;
    GlobalVariables &m_globals;
    SensitiveWords &m_words;
    DirectorySync &m_directory;
    RecordIntake &m_intake;
    WeatherLocator *m_weather;
    CheckinRetry *m_retry = nullptr;
    CatchUpPacing *m_catchUps = nullptr; // main thread only; made at first use
    RoomWatch *m_roomWatch; // a child of the hub, so on its thread
};

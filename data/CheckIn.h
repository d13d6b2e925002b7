#pragma once

#include <QVariant>

#include <functional>

class CheckinRetry;
class DataEngine;
class DirectorySync;
class GlobalVariables;
class HubSignIn;
class RecordIntake;
class SensitiveWords;
class WeatherLocator;

// Check-in: "checkIn" brings the directory delta and the offline messages, then push
// is reconnected, the word list checked and one location fix started. A check-in that
// failed in transport goes again by itself while its sign-in lasts and the application
// is active; sign-out ends push and that retry.
class CheckIn
{
public:
    CheckIn(DataEngine *hub, HubSignIn &signIn, GlobalVariables &globals, SensitiveWords &words,
                DirectorySync &directory, RecordIntake &intake, WeatherLocator *weather);
    CheckIn(const CheckIn &) = delete;
    CheckIn &operator=(const CheckIn &) = delete;

    void checkIn();
    // What check-in does with its reply (in the sign-in it was asked in).
    void takeReply(bool success, const QVariant &data);
    // Ends push and the retry, and forgets the word list (sign-out, forced sign-out).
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
};

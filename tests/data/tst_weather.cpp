/*
 * Drives the shared DataEngine from a fixed position to a city, then to a "queryWeather" request
 * at the server double and a map stored under "WeatherData", announced by a weather-change
 * broadcast. Cities come either from the built-in table or from a fake geocoder that the cases
 * steer through static fields. The engine is a single instance for the whole run, so init() puts
 * back the user, the position and the fake's fields, while the geocoder factory and the stored
 * weather carry over between cases. The first case relies on running before any fix has been
 * started.
 */
#include "base/LocationService.h"
#include "base/NotificationCenter.h"
#include "base/ReverseGeocoder.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "base/BroadcastNames.h"
#include "server-double/CampusServerDouble.h"
#include "support/PushRecords.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"

#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// A geocoder that answers as the test says; held, it answers only when told.
class FakeGeocoder : public ReverseGeocoder
{
public:
    // Static, because the hub builds the geocoder itself through the factory and a test has no
    // instance to steer.
    static inline bool sent = true;
    static inline QString city;
    static inline int error = 0;
    static inline bool hold = false;
    static inline QList<std::function<void()>> held;
    using ReverseGeocoder::ReverseGeocoder;
    bool reverseGeoCode(double latitude, double longitude) override
    {
        if (!sent)
            return false;
        // A held answer can outlive its geocoder, so it checks a guarded pointer first. City and
        // error are copied now: changing the static fields later does not alter an answer already
        // under way.
        const QPointer<FakeGeocoder> self(this);
        const auto answer = [self, latitude, longitude, c = city, e = error] {
            if (self)
                emit self->onGetReverseGeoCodeResult(latitude, longitude, c, e);
        };
        // Even an answer that is not held waits for the event loop, so the caller has its true
        // back before the signal comes.
        if (hold)
            held.append(answer);
        else
            QTimer::singleShot(0, this, answer);
        return true;
    }
    static void answerHeld()
    {
        // The list is emptied before the first answer runs, so a search started and held by an
        // answer joins a new list instead of growing the one being walked.
        for (const auto &answer : std::exchange(held, {}))
            answer();
    }
};
}

// Location and weather: a fix, its city, "queryWeather" and the stored weather.
class TestWeather : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;

    QStringList askedCities() const
    {
        QStringList cities;
        for (const auto &r : server.requests("queryWeather"))
            cities.append(r.data.value("cityName").toString());
        return cities;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        LocationService::setSystemSourceEnabled(false);
        hub = DataEngine::getInstance();
        hub->setUserId("w1");
        // The reply names a different city on purpose: fixCityAndWeather can then tell whether the
        // stored city is the one asked for or the reply's.
        server.setReply("queryWeather",
                        Reply::success(QVariantMap{{"weather", QVariantMap{{"temp", "21"}, {"city", "别处"}}}}));
    }

    void init()
    {
        hub->setUserId("w1");
        server.clearRequests();
        LocationService::setFixedPosition(QGeoCoordinate(39.91, 116.40));
        FakeGeocoder::sent = true;
        FakeGeocoder::city = QStringLiteral("北京");
        FakeGeocoder::error = 0;
        FakeGeocoder::hold = false;
        FakeGeocoder::held.clear();
    }

    void refreshBeforeAnyCheckinDoesNothing()
    {
        // Qt Test runs the slots in the order they are declared, so this one has to stay ahead of
        // those that call startLocating().
        NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherRefresh);
        QTest::qWait(100);
        QCOMPARE(server.count("queryWeather"), 0);
    }

    void builtInTableFindsTheNearestCity_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("city");
        QTest::newRow("campus") << 28.18 << 112.94 << "长沙";
        QTest::newRow("Beijing") << 39.91 << 116.40 << "北京";
        QTest::newRow("near Xiangtan") << 27.85 << 112.90 << "湘潭";
        // The empty result shows that "nearest" has a limit; without one, some city of the table
        // would win even out here.
        QTest::newRow("open sea") << 10.0 << 150.0 << "";
    }
    void builtInTableFindsTheNearestCity()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, city);
        QCOMPARE(ReverseGeocoder::nearestCity(latitude, longitude), city);
    }

    void fixCityAndWeather_data()
    {
        QTest::addColumn<bool>("located");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("city");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("asked");
        QTest::newRow("found") << true << true << "北京" << 0 << "北京";
        QTest::newRow("no position") << false << true << "北京" << 0 << "长沙";
        QTest::newRow("search not sent") << true << false << "北京" << 0 << "长沙";
        // The city is filled in although the error is set, so this row fails if the error code is
        // not looked at. As in the other failing rows, the default city is asked for instead.
        QTest::newRow("geocoding error") << true << true << "北京" << 4 << "长沙";
        QTest::newRow("empty city") << true << true << "" << 0 << "长沙";
    }
    void fixCityAndWeather()
    {
        QFETCH(bool, located);
        QFETCH(bool, sent);
        QFETCH(QString, city);
        QFETCH(int, error);
        QFETCH(QString, asked);
        if (!located)
            LocationService::setFixedPosition(std::nullopt);
        FakeGeocoder::sent = sent;
        FakeGeocoder::city = city;
        FakeGeocoder::error = error;
        hub->setGeocoderFactory([](QObject *parent) { return new FakeGeocoder(parent); });
        // Recording starts before the fix, so the broadcast cannot slip by; the stored map is read
        // only after it has arrived.
        BroadcastRecorder changed(BroadcastNames::kWeatherChange);
        hub->startLocating();
        QTRY_COMPARE(changed.objects.size(), 1);
        QCOMPARE(askedCities(), QStringList{asked});
        // The city asked for wins over the reply's own.
        const QVariantMap weather = UserDefaults::standard().value("WeatherData").toMap();
        QCOMPARE(weather, (QVariantMap{{"temp", "21"}, {"city", asked}}));
    }

    void refreshStartsAnotherFix()
    {
        hub->setGeocoderFactory(nullptr); // the built-in table
        BroadcastRecorder changed(BroadcastNames::kWeatherChange);
        hub->startLocating();
        QTRY_COMPARE(server.count("queryWeather"), 1);
        NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherRefresh);
        QTRY_COMPARE(server.count("queryWeather"), 2);
        QCOMPARE(askedCities(), (QStringList{"北京", "北京"}));
        QTRY_COMPARE(changed.objects.size(), 2); // both replies handled before the next test
    }

    void aFixEndsWithItsSignIn_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("signed out") << true;
        QTest::newRow("another user signed in") << false;
    }
    void aFixEndsWithItsSignIn()
    {
        // The city of a check-in's fix is found after its sign-in has ended: no weather
        // is asked, for nobody, and a refresh starts no fix until the next check-in.
        QFETCH(bool, signOut);
        hub->setGeocoderFactory([](QObject *parent) { return new FakeGeocoder(parent); });
        FakeGeocoder::hold = true;
        hub->startLocating();
        // The search must already be under way when the sign-in ends; ending it earlier would test
        // a fix without a pending city.
        QTRY_COMPARE(FakeGeocoder::held.size(), 1);
        if (signOut)
            hub->endSignIn();
        else
            hub->setUserId("w2");
        // Holding stops before the refresh is posted, so a fix wrongly started by it would get its
        // city unaided and show up as a request.
        FakeGeocoder::hold = false;
        FakeGeocoder::answerHeld();
        NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherRefresh);
        // A fix and its city search each answer a turn after they start.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ScreenFixture::settle(server);
        QTRY_VERIFY(ScreenFixture::nothingOut());
        QCOMPARE(server.count("queryWeather"), 0);
    }

    void failedReplyKeepsTheEarlierWeather()
    {
        UserDefaults::standard().setValue("WeatherData", QVariantMap{{"temp", "5"}, {"city", "旧"}});
        server.queueReply("queryWeather", Reply::failure(1, "no"));
        BroadcastRecorder changed(BroadcastNames::kWeatherChange);
        hub->GetWeatherData(QString());
        QTRY_COMPARE(server.count("queryWeather"), 1);
        // That nothing was broadcast or overwritten means something only once the failure has been
        // processed.
        ScreenFixture::settle(server); // its reply has been handled
        QVERIFY(changed.objects.isEmpty());
        QCOMPARE(UserDefaults::standard().value("WeatherData").toMap().value("temp").toString(), QStringLiteral("5"));
    }

    void defaultCityIsASetting()
    {
        hub->setDefaultCity("株洲");
        hub->GetWeatherData(QString());
        QTRY_COMPARE(askedCities(), QStringList{"株洲"});
        // The hub is shared, and the failing rows of fixCityAndWeather count on this city as the
        // default.
        hub->setDefaultCity("长沙");
    }
};

QTEST_MAIN(TestWeather)
#include "tst_weather.moc"

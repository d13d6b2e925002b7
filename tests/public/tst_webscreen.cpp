// The web screen with a real, headless web engine against pages served by the
// campus-server double: the bridge as a page calls it (by address and from a frame),
// what the page is answered, the trust rule, the authorize rewrite, back and close.

#include "base/LocationService.h"
#include "base/ReverseGeocoder.h"
#include "data/DataEngine.h"
#include "data/OpenIdUtil.h"
#include "data/store/PublicAccountDao.h"
#include "platform/ImagePicker.h"
#include "platform/PictureButton.h"
#include "platform/ProgressHUD.h"
#include "platform/ShakeSource.h"
#include "platform/UrlOpener.h"
#include "platform/WebView.h"
#include "public/WebViewController.h"
#include "server-double/CampusServerDouble.h"
#include "store/StoreFixture.h"
#include "support/HeadlessWebEngine.h"
#include "support/LogWatch.h"
#include "support/ScreenFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QtTest>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// A page that records every answer of the application in `answers`.
const QByteArray kBridgePage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>bridge</title></head>
<body><a id="next" href="other.html" style="display:block;height:60px">下一页</a>
<p id="content">页面内容</p><script>
var answers = [];
function uploadImage(url) { answers.push(['upload', url]); }
function tzmGetLocationCallback(lat, lon, address) { answers.push(['location', lat, lon, address]); }
function tzmShakeCallback() { answers.push(['shake']); }
function go(link) { window.location.href = link; }
function frame(link) { var f = document.createElement('iframe'); f.src = link; document.body.appendChild(f); }
</script></body></html>)";

// Defines no `answers`, so a test that moves here has to wait on document.title; answers() would
// find nothing to read.
const QByteArray kOtherPage
    = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>other</title></head><body>另一页</body></html>)";

// A geocoder that answers 0.5 degrees off the fix, with the address or the error given.
class FakeGeocoder : public ReverseGeocoder
{
public:
    // Static, because the screen builds its geocoder through the factory and a test never holds
    // the instance. It is read when the timer fires, not when the search starts.
    static inline int error = 0;
    // Counts the searches of every instance since init(), so a test can show that none was made.
    static inline int searches = 0;
    using ReverseGeocoder::ReverseGeocoder;
    bool reverseGeoCode(double latitude, double longitude) override
    {
        ++searches;
        // The zero timer lets reverseGeoCode() return true first and the answer follow from the
        // event loop. With `this` as context, a geocoder destroyed in between emits nothing. A
        // nonzero error still comes with shifted coordinates and an address, so a screen that used
        // them in spite of the error would be noticed.
        QTimer::singleShot(0, this, [=] {
            emit onGetReverseGeoCodeResult(latitude + 0.5, longitude + 0.5, QStringLiteral("湖南省长沙市岳麓区"), error);
        });
        return true;
    }
};

QImage picture()
{
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

// The server and the store folder last for the whole run, while init() gives each test a new user,
// stack, position and picture. Settings that init() does not touch, such as the upload reply,
// carry over, so each test that uploads sets its own.
class TestWebScreen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    CampusServerDouble m_server;
    std::unique_ptr<ScreenFixture::Stack> m_stack;

    QString trustedPage() const { return m_server.fileEngineUrl() + QStringLiteral("/pages/bridge.html"); }
    // The same page from the same server, reached by the name localhost and not by the file
    // engine's address. The content is equal, so a different outcome comes from the address alone.
    QString untrustedPage() const
    {
        return QStringLiteral("http://localhost:%1/fe/pages/bridge.html").arg(m_server.port());
    }

    // Pushes a web screen for the address and waits for its page.
    WebViewController *open(const QString &url, const std::optional<QString> &publicId = std::nullopt)
    {
        auto *screen = new WebViewController;
        screen->setWebUrl(url);
        screen->setPublicId(publicId);
        m_stack->push(screen);
        // The spy sees only signals sent after this line. A missed or late one costs a warning and
        // the wait, as the poll below decides on its own whether the page is ready.
        QSignalSpy loaded(screen->webView(), &QWebEngineView::loadFinished);
        if (!loaded.wait(15000))
            qWarning("the page did not load");
        // Waits for the page's script and not just for the load: typeof gives "undefined" without
        // an error until `answers` exists, then "object" for the array. On a timeout the screen is
        // returned all the same, so the caller's own checks have to fail the test.
        if (!QTest::qWaitFor([&] { return run(screen, QStringLiteral("typeof answers")) == QStringLiteral("object"); },
                             15000))
            qWarning("the page did not load");
        return screen;
    }

    // Makes the asynchronous runJavaScript() look like a plain call by running the event loop
    // until the callback has stored a value. Signals and timers of the application are therefore
    // handled during the call. An invalid QVariant comes back both for a script that yields
    // undefined and for one that has not answered in 10 seconds.
    static QVariant run(WebViewController *screen, const QString &script)
    {
        // The answer is kept where it outlives this call: one that comes after the wait
        // below has given up (a busy machine) writes there, not into a frame long gone.
        auto answer = std::make_shared<std::optional<QVariant>>();
        screen->webView()->page()->runJavaScript(script, [answer](const QVariant &value) { *answer = value; });
        // A script sent while the page changes may never answer: then try again.
        (void)QTest::qWaitFor([&] { return answer->has_value(); }, 10000);
        return answer->value_or(QVariant());
    }

    // Every answer the page has received, each as a list of texts.
    static QList<QStringList> answers(WebViewController *screen)
    {
        // The array crosses as JSON text, and each entry becomes one row, such as location,
        // 28.680000, 113.440000 and the address. QJsonValue::toString() gives an empty text for a
        // number, so coordinates compare equal only if the page received them as texts.
        QList<QStringList> out;
        const QJsonArray list
            = QJsonDocument::fromJson(run(screen, QStringLiteral("JSON.stringify(answers)")).toString().toUtf8()).array();
        for (const QJsonValue &entry : list) {
            QStringList row;
            for (const QJsonValue &part : entry.toArray())
                row.append(part.toString());
            out.append(row);
        }
        return out;
    }

    // Has the page call the link (by its address or from a frame) and waits until the
    // screen has decided it; answers whether a command ran.
    static bool call(WebViewController *screen, const QString &link, bool fromFrame = false)
    {
        // Created before the script is sent, so the decision cannot slip by unseen.
        QSignalSpy handled(screen, &WebViewController::bridgeLinkHandled);
        // The link lands inside a single-quoted script text and so must hold no apostrophe. Both
        // markers are filled in one pass, which leaves percent escapes in the link untouched.
        screen->webView()->page()->runJavaScript(QStringLiteral("%1('%2')").arg(fromFrame ? "frame" : "go", link));
        // wait() looks only for a further signal, hence the check for one that is already there.
        // False means either that the link was refused or that nothing was decided within 15
        // seconds.
        if (handled.isEmpty() && !handled.wait(15000))
            return false;
        return handled.first().first().toBool();
    }

    // The user follows the page's link to the other page.
    static void clickNextLink(WebViewController *screen)
    {
        // The web engine takes its input in a child widget, which the view names as its focus
        // proxy; a click sent to the view itself would not reach the page. The link is a block 60
        // pixels high at the top of the page, so the point (20, 20) falls on it.
        QWidget *page = screen->webView()->focusProxy();
        QTest::mouseClick(page ? page : screen->webView(), Qt::LeftButton, {}, QPoint(20, 20));
    }

private slots:
    void initTestCase()
    {
        StoreFixture::setUp(m_dir);
        QVERIFY(m_server.listen());
        m_server.configureHub();
        m_server.setFile(QStringLiteral("/pages/bridge.html"), kBridgePage, "text/html; charset=utf-8");
        m_server.setFile(QStringLiteral("/pages/other.html"), kOtherPage, "text/html; charset=utf-8");
        // Shows the REMARK it was asked with, so a test can read from the page which address was
        // really requested. The value is decoded and then HTML-escaped, so textContent gives it
        // back unchanged. The empty `answers` lets the helpers work on this page too.
        m_server.setPage(QStringLiteral("/connect/oauth2/authorize"), [](const CampusServerDouble::PageRequest &r) {
            const QString remark = QUrlQuery(r.url).queryItemValue(QStringLiteral("REMARK"), QUrl::FullyDecoded);
            return QStringLiteral("<html><body><p id=\"remark\">%1</p><script>var answers = [];</script></body></html>")
                .arg(remark.toHtmlEscaped())
                .toUtf8();
        });
        UrlOpener::setRecording(true);
        // Leaves setFixedPosition() as the one source of a position, whatever the machine offers.
        LocationService::setSystemSourceEnabled(false);
        WebViewController::setGeocoderFactory([](QObject *parent) { return new FakeGeocoder(parent); });
    }

    void init()
    {
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        // Inserted after the sign-in, for the user just made. PUB_1 is the only account the tests
        // add, which makes PUB_9 in title_data() an unknown one.
        QVERIFY(PublicAccountDao::insertPublicAccount({{"appId", "PUB_1"}, {"appName", "校园服务"}, {"type", "3"}}));
        m_stack = std::make_unique<ScreenFixture::Stack>();
        UrlOpener::clearRecorded();
        m_server.clearPageRequests();
        // The fake geocoder moves this fix to 28.68 and 113.44, so the two can be told apart in
        // the page's answer.
        LocationService::setFixedPosition(QGeoCoordinate(28.18, 112.94));
        FakeGeocoder::error = 0;
        FakeGeocoder::searches = 0;
        ImagePicker::setInjectedPicture(picture());
    }

    void cleanup()
    {
        m_stack.reset();
        ImagePicker::setInjectedPicture(std::nullopt);
    }

    void trustedPageCallsIn_data()
    {
        QTest::addColumn<bool>("fromFrame");
        QTest::newRow("by its address") << false;
        QTest::newRow("from a frame") << true;
    }
    // Runs its commands one after another on a single screen, so later checks build on earlier
    // ones. The address way tries to navigate the page itself, the frame way only an iframe inside
    // it; both must have the same effects.
    void trustedPageCallsIn()
    {
        QFETCH(bool, fromFrame);
        WebViewController *screen = open(trustedPage());
        QVERIFY(call(screen, QStringLiteral("objc:callTelApplication:10086"), fromFrame));
        QCOMPARE(UrlOpener::recordedUrls(), QList<QUrl>{QUrl(QStringLiteral("tel://10086"))});

        // The two arguments are stored as they stand in the link, with their percent escapes kept.
        QVERIFY(call(screen, QStringLiteral("objc:passChoosedAddress:%E6%B9%96%E5%8D%97:%E9%95%BF%E6%B2%99"), fromFrame));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_PROV")), QStringLiteral("%E6%B9%96%E5%8D%97"));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_CITY")), QStringLiteral("%E9%95%BF%E6%B2%99"));

        QVERIFY(call(screen, QStringLiteral("objc:showiOSProgress"), fromFrame));
        QCOMPARE(ProgressHUD::allHUDsForView(screen).size(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(screen).first()->labelText(), QStringLiteral("加载中..."));
        QVERIFY(call(screen, QStringLiteral("objc:closeiOSProgress"), fromFrame));
        // Retried, since the overlay may still be on its way out when the command counts as
        // handled.
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());

        // Without a number the command is refused, and the count of recorded addresses stays at
        // the 1 from the first call.
        QVERIFY(!call(screen, QStringLiteral("objc:callTelApplication"), fromFrame));
        QCOMPARE(UrlOpener::recordedUrls().size(), 1);

        // The page stays, with its content.
        QCOMPARE(screen->webView()->pageUrl(), QUrl(trustedPage()));
        // Read from the live document: had one of the links really been followed, the paragraph
        // would be gone.
        QCOMPARE(run(screen, QStringLiteral("document.getElementById('content').textContent")).toString(),
                 QStringLiteral("页面内容"));
        QCOMPARE(m_stack->top(), screen);
    }

    void untrustedPageRunsNothing()
    {
        // Emptied first, so that "<missing>" further down proves passChoosedAddress wrote nothing;
        // had it run, the value would be "a".
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_PROV"), QVariant());
        WebViewController *screen = open(untrustedPage());
        QCOMPARE(screen->webView()->pageUrl().host(), QStringLiteral("localhost"));
        for (const char *link : {"objc:callTelApplication:10086", "objc:passChoosedAddress:a:b", "objc:showiOSProgress",
                                 "objc:tzmGetLocation", "objc:callLoaclPhoto"}) {
            // Each of the five commands is tried from the address and from a frame, as a frame
            // must not get round the trust rule.
            QVERIFY(!call(screen, QLatin1String(link)));
            QVERIFY(!call(screen, QLatin1String(link), true));
        }
        QVERIFY(UrlOpener::recordedUrls().isEmpty());
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_PROV")), QStringLiteral("<missing>"));
        QVERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        // After a tzmGetLocation that is allowed, the screen has a location service, as
        // locationAnswersThePage() shows. Null here means the command was stopped before any
        // service was made.
        QVERIFY(!screen->locService());
        QVERIFY(!screen->takephoto());
        QVERIFY(answers(screen).isEmpty());
    }

    void uploadedPhotoReachesThePageIntact()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/old.png"));
        // Holds an apostrophe, a backslash and a double quote, each of which could end or change a
        // script text if put in unescaped. The page must receive exactly /upload/it's\a"b.png.
        const QString url = QStringLiteral("/upload/it's\\a\"b.png");
        m_server.setUploadReply(QJsonDocument(QJsonObject{{"STATUS", "SUCCEED"}, {"URL", url}}).toJson());
        WebViewController *screen = open(trustedPage(), QStringLiteral("PUB_1"));
        QVERIFY(call(screen, QStringLiteral("objc:callLoaclPhoto")));
        // The alert marks the reply as dealt with. The checks after it are made once, without
        // retrying, so they have to stay behind it.
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("上传图片成功!")));
        QCOMPARE(answers(screen), (QList<QStringList>{{QStringLiteral("upload"), url}}));
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), url);
        // The last one, because init() does not clear the uploads and earlier tests may have left
        // some.
        const CampusServerDouble::Upload sent = m_server.uploads().last();
        QVERIFY(sent.fields.value(QStringLiteral("SavePath")).startsWith(QStringLiteral("webview_app/pic_")));
    }

    void failedUploadLeavesPageAndHeadImageAlone()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/old.png"));
        // A reply whose status is not SUCCEED and that brings no URL: the user gets the failure
        // alert, the page gets no call and the stored head image stays.
        m_server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"FAILED\"}"));
        WebViewController *screen = open(trustedPage());
        QVERIFY(call(screen, QStringLiteral("objc:callLoaclPhoto")));
        QTRY_VERIFY(ScreenFixture::alertWith(QStringLiteral("上传图片失败！")));
        QVERIFY(answers(screen).isEmpty());
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/head/old.png"));
    }

    void uploadOfAnEndedSignInWritesNothing()
    {
        m_server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/late.png\"}"));
        // Holding the reply fixes the order of events: the picture is at the server before the
        // user changes, and its answer comes only afterwards.
        m_server.holdReplies(CampusServerDouble::kUploads);
        WebViewController *screen = open(trustedPage());
        QVERIFY(call(screen, QStringLiteral("objc:callLoaclPhoto")));
        QTRY_COMPARE(m_server.heldCount(), 1);
        // Another user signs in while the picture goes up: it is not that user's.
        ScreenFixture::signIn(StoreFixture::useFreshUser());
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_HEADIMG"), QStringLiteral("/head/next.png"));
        // Set up before the reply is released, so the log line cannot come too early to be seen.
        LogWatch dropped(QStringLiteral("reply of \"upload\" dropped: the sign-in changed"));
        m_server.releaseHeldReplies();
        QTRY_VERIFY(dropped.seen());
        // Anything the drop set off late has come by the time the server has answered
        // everything sent so far.
        ScreenFixture::settle(m_server);
        QCoreApplication::processEvents();
        // Neither the success nor the failure alert may show, as the new user did not send this
        // picture.
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_HEADIMG")), QStringLiteral("/head/next.png"));
        QVERIFY(answers(screen).isEmpty());
    }

    void authorizeAddressCarriesTheOpenId()
    {
        WebViewController *screen = open(trustedPage(), QStringLiteral("PUB_1"));
        // The address has both a query and a fragment. A browser does not send the fragment to the
        // server, so the open id has to go into the query, and the fragment must be gone from the
        // final address.
        const QString authorize = m_server.fileEngineUrl()
                                  + QStringLiteral("/connect/oauth2/authorize?appid=A&redirect_uri=r#wechat_redirect");
        // Sent without call(), because the sign of success is the new page and not a bridge
        // decision.
        screen->webView()->page()->runJavaScript(QStringLiteral("go('%1')").arg(authorize));
        const QString openId = OpenIdUtil::createOpenId(DataEngine::getInstance()->userId(), QStringLiteral("PUB_1"));
        // The script yields null while the old page is still there and the text once the new one
        // has loaded, so the comparison can simply be repeated.
        QTRY_COMPARE_WITH_TIMEOUT(run(screen, QStringLiteral("document.getElementById('remark') && "
                                                              "document.getElementById('remark').textContent")),
                                  QVariant(openId), 10000);
        QList<CampusServerDouble::PageRequest> asked;
        for (const auto &r : m_server.pageRequests())
            if (r.url.path() == QLatin1String("/fe/connect/oauth2/authorize"))
                asked.append(r);
        // Exactly one request: the address without the open id must not have reached the server
        // before the rewritten one.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(QUrlQuery(asked.first().url).queryItemValue(QStringLiteral("REMARK")), openId);
        QVERIFY(!screen->webView()->pageUrl().toString().contains(QStringLiteral("wechat_redirect")));
    }

    void backStepsThroughTheHistoryThenLeaves()
    {
        // A QPointer, because the screen may be destroyed once it leaves the stack. It then turns
        // null, and the last comparison stays valid without touching a dead object.
        QPointer<WebViewController> screen = open(trustedPage());
        auto *back = screen->titlebar()->findChild<QPushButton *>(QStringLiteral("btnBack"));
        QVERIFY(back);
        clickNextLink(screen);
        QTRY_COMPARE(run(screen, QStringLiteral("document.title")).toString(), QStringLiteral("other"));

        QSignalSpy loaded(screen->webView(), &QWebEngineView::loadFinished);
        QTest::mouseClick(back, Qt::LeftButton);
        QVERIFY(loaded.wait(10000));
        QTRY_COMPARE(run(screen, QStringLiteral("document.title")).toString(), QStringLiteral("bridge"));
        // The first click used up the one step of history and stayed on the screen; only the next
        // click, with no history left, leaves it.
        QCOMPARE(m_stack->top(), screen.data());

        QTest::mouseClick(back, Qt::LeftButton);
        QTRY_VERIFY(m_stack->top() != screen.data());
    }

    void closeLeavesWhateverTheHistory()
    {
        QPointer<WebViewController> screen = open(trustedPage());
        QCOMPARE(screen->closeButton()->geometry(), QRect(270, 22, 40, 40));
        clickNextLink(screen);
        QTRY_COMPARE(run(screen, QStringLiteral("document.title")).toString(), QStringLiteral("other"));
        // Makes sure there is a step back to take. Without it, leaving would not show that the
        // close button ignores the history.
        QVERIFY(screen->webView()->canGoBack());
        // Only a press, with no release: the press alone has to close the screen, and the button
        // may be gone before a release could be sent.
        QTest::mousePress(screen->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(m_stack->top() != screen.data());
    }

    void closingAnOverlayThatIsNotThere()
    {
        WebViewController *screen = open(trustedPage());
        // The command counts as run even with no overlay to remove, so call() gives true.
        QVERIFY(call(screen, QStringLiteral("objc:closeiOSProgress")));
        QVERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        QCOMPARE(m_stack->top(), screen);
    }

    void title_data()
    {
        // A QVariant, so that one column can also say "no id": the invalid value of the last row
        // is turned into nullopt when the screen is opened.
        QTest::addColumn<QVariant>("publicId");
        QTest::addColumn<QString>("title");
        QTest::newRow("known app") << QVariant(QStringLiteral("PUB_1")) << "校园服务";
        QTest::newRow("unknown app") << QVariant(QStringLiteral("PUB_9")) << "掌上星园";
        QTest::newRow("no app") << QVariant() << "掌上星园";
    }
    void title()
    {
        QFETCH(QVariant, publicId);
        QFETCH(QString, title);
        WebViewController *screen = open(trustedPage(), publicId.isValid() ? std::optional<QString>(publicId.toString())
                                                                           : std::nullopt);
        QCOMPARE(screen->labelTitle()->text(), title);
    }

    void onlyWebAddressesLoad_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("script") << "javascript:alert(1)";
        QTest::newRow("local file") << "file:///etc/hostname";
        // A bridge link given as the start address must not run as a command either, which the
        // empty list of recorded addresses shows.
        QTest::newRow("bridge link") << "objc:callTelApplication:10086";
        // The bracket of the IPv6 host is never closed, so QUrl cannot parse it.
        QTest::newRow("not an address") << "http://[::1";
    }
    void onlyWebAddressesLoad()
    {
        QFETCH(QString, address);
        // Pushed by hand and not through open(), whose two waits of 15 seconds would both run out
        // here, as no page is to load.
        auto *screen = new WebViewController;
        screen->setWebUrl(address);
        m_stack->push(screen);
        QVERIFY(screen->webView()->pageUrl().isEmpty() || screen->webView()->pageUrl() == QUrl("about:blank"));
        QVERIFY(UrlOpener::recordedUrls().isEmpty());
    }

    void locationAnswersThePage_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QStringList>("answer");
        QTest::newRow("address found") << 0 << QStringList{"location", "28.680000", "113.440000", "湖南省长沙市岳麓区"};
        // The fake still sends 28.68, 113.44 and an address along with the error, yet the page
        // must get the original fix with an empty address.
        QTest::newRow("geocoding failed") << 4 << QStringList{"location", "28.180000", "112.940000", ""};
    }
    void locationAnswersThePage()
    {
        QFETCH(int, error);
        QFETCH(QStringList, answer);
        FakeGeocoder::error = error;
        WebViewController *screen = open(trustedPage());
        QVERIFY(call(screen, QStringLiteral("objc:tzmGetLocation")));
        // Retried, because the command counts as handled before the position and the geocoder have
        // answered.
        QTRY_COMPARE(answers(screen), QList<QStringList>{answer});
        QVERIFY(!screen->locService()->isRunning());
    }

    void locationFailureMakesNoCall()
    {
        // Takes back the position set by init(), so the service has no fix to give.
        LocationService::setFixedPosition(std::nullopt);
        WebViewController *screen = open(trustedPage());
        QVERIFY(call(screen, QStringLiteral("objc:tzmGetLocation")));
        // The service stopping is the sign that the failure has been dealt with; only then do a
        // search count of 0 and an empty answer list mean anything.
        QTRY_VERIFY(!screen->locService()->isRunning());
        QCOMPARE(FakeGeocoder::searches, 0);
        QVERIFY(answers(screen).isEmpty());
    }

    void shakeReachesTheTopScreenOnly()
    {
        WebViewController *screen = open(trustedPage());
        ShakeSource::instance().shake();
        QCOMPARE(answers(screen), QList<QStringList>{{QStringLiteral("shake")}});
        // Covers the web screen without removing it, so its page can still be asked. The count
        // staying at 1 shows the second shake did not reach it.
        m_stack->push(new BaseViewController);
        ShakeSource::instance().shake();
        QCOMPARE(answers(screen).size(), 1);
    }

    // A page whose process ends before its time (it could not start, it crashed, it was
    // killed) leaves the screen blank: that is said on screen, and the application goes
    // on, the screen still there for the user to leave. (Last: the page's process is gone.)
    void aPageWhoseProcessEndsIsSaidOnScreen()
    {
        WebViewController *screen = open(trustedPage());
        const qint64 pid = screen->webView()->page()->renderProcessPid();
        // Must stand before the kill: a pid of 0 would send the signal to the whole process group,
        // the test included.
        QVERIFY(pid > 0);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                // Looked up anew at each retry and matched by its text, so other alerts on screen
                // do not count.
                for (AlertView *alert : AlertView::visibleAlerts())
                    if (alert->message() == QStringLiteral("网页无法显示，请返回后再试"))
                        return true;
                return false;
            }(),
            15000);
        QCOMPARE(m_stack->top(), screen);
    }
};

WEB_TEST_MAIN(TestWebScreen)
#include "tst_webscreen.moc"

/*
 * Shows a web page and connects it to the application in both directions. Every navigation passes
 * through shouldStartLoad, which follows it, replaces it with a rewritten address, or takes it as
 * a bridge link and runs its command. Results travel back as JavaScript calls into the page: the
 * uploaded picture's address, the location and a shake. Uploads and location searches finish
 * later, so their handlers first check that the screen, the sign-in or the sending object is still
 * the one that asked. The address and account id have to be set before viewDidLoad, which reads
 * them once.
 */
#include "public/WebViewController.h"

#include "base/LocationService.h"
#include "base/ReverseGeocoder.h"
#include "data/DataEngine.h"
#include "data/OpenIdUtil.h"
#include "data/SettingsKeys.h"
#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/store/PublicAccount.h"
#include "data/store/PublicAccountDao.h"
#include "data/UploadFile.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/ProgressHUD.h"
#include "platform/ShakeSource.h"
#include "platform/UiLog.h"
#include "platform/UrlOpener.h"
#include "platform/WebView.h"
#include "public/WebBridge.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/TakePhotoController.h"

#include <QLabel>
#include <QShortcut>

namespace {
const QString kDefaultTitle = QStringLiteral("掌上星园");
const QString kPageEndedText = QStringLiteral("网页无法显示，请返回后再试");

// A static inside a function is built at first use, so it does not depend on the order in which
// files initialise their globals. While it is empty, tzmGetLocation() makes a plain
// ReverseGeocoder.
std::function<ReverseGeocoder *(QObject *)> &geocoderFactory()
{
    static std::function<ReverseGeocoder *(QObject *)> factory;
    return factory;
}

void showAlert(QWidget *over, const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {});
    alert->show(over);
}
} // namespace

WebViewController::WebViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

WebViewController::~WebViewController() = default;

TakePhotoController *WebViewController::takephoto() const
{
    return m_takephoto;
}

LocationService *WebViewController::locService() const
{
    return m_locService;
}

// Static because it configures the WebView class and not one screen. The scheme registered here is
// the one shouldStartLoad() recognises as a bridge link.
void WebViewController::registerBridgeScheme()
{
    WebView::prepareEngine();
    WebView::registerLinkScheme(WebBridge::kScheme);
    WebView::setUserAgent(QStringLiteral("iOS_TZM"));
}

void WebViewController::setGeocoderFactory(std::function<ReverseGeocoder *(QObject *)> factory)
{
    geocoderFactory() = std::move(factory);
}

void WebViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("WebViewController { background: white; }"));
    addTitleBarWithBackBtn(kDefaultTitle, true);
    // The default title stays when there is no account id, when no stored account has it, or when
    // that account has no name.
    QString title = kDefaultTitle;
    if (m_publicId && !m_publicId->isEmpty()) {
        if (const auto account = PublicAccountDao::queryForId(*m_publicId))
            title = account->appName().value_or(kDefaultTitle);
    }
    labelTitle()->setText(title);

    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    m_close = new PictureButton(titlebar());
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setBackgroundImageNamed(QStringLiteral("wallet_base_close_normal"), 10, 0);
    m_close->setGeometry(W - 50, DeviceMetrics::statusBarHeight() > 0 ? 22 : 2, 40, 40);
    connect(m_close, &PictureButton::pressed, this, &WebViewController::closeBtn);
    m_close->show();

    m_webView = new WebView(this);
    m_webView->setGeometry(0, DeviceMetrics::topBarHeight(), W, H - 64);
    // The web view can outlive parts of this object during destruction, as it is a child widget.
    // The QPointer makes a late question answer false without calling into a dead screen.
    QPointer<WebViewController> self(this);
    // Set before loadRequest() below, so the first page is judged by the same rules as later ones.
    m_webView->setNavigationDecision([self](const QUrl &url, bool isMainFrame) {
        return self ? self->shouldStartLoad(url, isMainFrame) : false;
    });
    m_webView->show();
    // A page whose process cannot start or ends (the engine refused it, a crash) leaves
    // the screen blank: said on screen; the application goes on.
    connect(m_webView, &WebView::pageEnded, this, [this] { showAlert(this, kPageEndedText); });

    // This machine has no motion sensor: the key stands for a shake.
    auto *shake = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
    // Limits the key to times when the focus is in this screen or one of its children.
    shake->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shake, &QShortcut::activated, this, [] { ShakeSource::instance().shake(); });
    // The source is shared by all web screens, including those covered by others on the stack, so
    // each handler checks isTopScreen() before acting.
    ShakeSource &source = ShakeSource::instance();
    connect(&source, &ShakeSource::motionBegan, this, [this] {
        if (isTopScreen())
            qCInfo(lcUi) << "开始摇动手机";
    });
    connect(&source, &ShakeSource::motionCancelled, this, [this] {
        if (isTopScreen())
            qCInfo(lcUi) << "shake cancelled: 取消";
    });
    connect(&source, &ShakeSource::motionEnded, this, &WebViewController::shakeEnded);

    // Strict parsing makes a malformed address invalid, where tolerant parsing would try to repair
    // it.
    const QUrl url(m_webUrl, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        m_webView->loadRequest(url);
    else
        qCInfo(lcUi) << "web screen: not a web address, the page stays blank";
}

// Visible alone is not enough when a navigation stack exists; a screen shown without one counts as
// the top.
bool WebViewController::isTopScreen() const
{
    NavigationController *nav = navigationController();
    return isVisible() && (!nav || nav->topViewController() == this);
}

void WebViewController::leave()
{
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Steps back through the page's history first and leaves the screen only when that is used up,
// unlike the close button, which leaves at once.
void WebViewController::btnBack()
{
    if (m_webView && m_webView->canGoBack())
        m_webView->goBack();
    else
        leave();
}

void WebViewController::closeBtn()
{
    leave();
}

// Returns true to let the view follow the address. The cases are checked in order: bridge links,
// then web addresses, then the few schemes a frame may use; whatever remains is refused.
bool WebViewController::shouldStartLoad(const QUrl &url, bool isMainFrame)
{
    const QString scheme = url.scheme();
    const QString address = url.toString(QUrl::FullyEncoded);
    if (scheme == QLatin1String(WebBridge::kScheme)) {
        // Only pages of the campus's own hosts (and their frames) may call in. Once
        // handled, the link is not followed: the page stays.
        bool ran = false;
        // The test looks at the page now shown, not at the link, because a bridge link names no
        // host. The list is rebuilt for each link, so changed settings count at once.
        if (m_webView && WebBridge::Trust::current().trusts(m_webView->pageUrl()))
            ran = runBridgeLink(address);
        else
            qCInfo(lcUi) << "web screen: a bridge link of an untrusted page ignored";
        // Sent for refused and unknown links too, with false, so a listener hears about each
        // bridge link once.
        emit bridgeLinkHandled(ran);
        return false;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        const QString openId = OpenIdUtil::createOpenId(DataEngine::getInstance()->userId(),
                                                        m_publicId.value_or(QString()));
        const std::optional<QString> rewritten
            = WebBridge::authorizeRewrite(address, WebBridge::Trust::current(), openId);
        if (!rewritten)
            return true;
        // This load comes back through shouldStartLoad(), where "REMARK=" in the address makes the
        // rewrite return none and the request go through. The original request is refused below so
        // that the two do not compete.
        if (m_webView)
            m_webView->loadRequest(QUrl(*rewritten, QUrl::StrictMode));
        return false;
    }
    // A frame may hold a document of its own making; nothing else leaves the web.
    static const QStringList frameSchemes
        = {QStringLiteral("about"), QStringLiteral("data"), QStringLiteral("blob")};
    // A frame may load "data" content, for example, but the same address in the main frame is
    // refused, as is "mailto" in either.
    return !isMainFrame && frameSchemes.contains(scheme);
}

bool WebViewController::runBridgeLink(const QString &encodedAddress)
{
    const std::optional<WebBridge::Call> call = WebBridge::parseLink(encodedAddress);
    if (!call)
        return false;
    // parseLink() has already checked the argument counts, so at(0) and at(1) below are within
    // range. True means the command was recognised, not that its work succeeded or has finished.
    switch (call->command) {
    case WebBridge::Command::CallLocalPhoto:
        callLocalPhoto();
        break;
    case WebBridge::Command::PassChosenAddress:
        passChosenAddress(call->arguments.at(0), call->arguments.at(1));
        break;
    case WebBridge::Command::CallTelApplication:
        callTelApplication(call->arguments.at(0));
        break;
    case WebBridge::Command::ShowProgress:
        ProgressHUDCalls::showHUDAddedTo(this, QStringLiteral("加载中..."), true);
        break;
    case WebBridge::Command::CloseProgress:
        ProgressHUD::hideHUDForView(this, true);
        break;
    case WebBridge::Command::GetLocation:
        tzmGetLocation();
        break;
    }
    return true;
}

void WebViewController::passChosenAddress(const QString &province, const QString &city)
{
    DataEngine *hub = DataEngine::getInstance();
    // The values are passed on as they stood in the link, with percent escapes still in place.
    hub->setGlobalVar(SettingsKeys::kProvince, province);
    hub->setGlobalVar(SettingsKeys::kCity, city);
}

void WebViewController::callTelApplication(const QString &number)
{
    const QString dialled = WebBridge::dialNumber(number);
    // A text with no diallable character, such as "abc", opens nothing, though the link still
    // counts as handled.
    if (dialled.isEmpty())
        return;
    UrlOpener::openURL(QUrl(QStringLiteral("tel://") + dialled, QUrl::TolerantMode));
}

void WebViewController::callLocalPhoto()
{
    // A second request replaces the first. deleteLater() waits for the event loop, so a controller
    // still inside one of its own calls is not destroyed under it.
    if (m_takephoto)
        m_takephoto->deleteLater();
    m_takephoto = new TakePhotoController(this);
    m_takephoto->setType(1);
    m_takephoto->setIsEdit(true);
    // The completion may run after the screen has closed; the weak pointer then drops the picture.
    QPointer<WebViewController> self(this);
    m_takephoto->setBlockComplete([self](const QImage &, const QVariantMap &params) {
        if (self)
            self->photoStored(params);
    });
    m_takephoto->startTakePhotoFromViewControl(this);
}

void WebViewController::photoStored(const QVariantMap &params)
{
    QPointer<WebViewController> self(this);
    // The picture is the head image of the user who picked it: after a change of
    // sign-in nothing follows the upload.
    const SignInStamp signIn = DataEngine::getInstance()->currentSignIn();
    UploadFile::uploadFileWithFilePath(
        params.value(QStringLiteral("file")).toString(), QStringLiteral("webview_app"), params,
        [self, signIn](bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (!DataEngine::getInstance()->stillCurrent(signIn, "upload"))
                return;
            // A failed upload and a successful one without "URL" both end as an empty text, so one
            // test covers them below.
            const QString url = success ? data.toMap().value(QStringLiteral("URL")).toString() : QString();
            if (!url.isEmpty()) {
                // The uploaded picture becomes the user's head image.
                UserSettings::setHeadImage(url);
                TabRefresh::setNeeded(true);
            }
            // Checked only after the head image is saved: closing the screen during an upload
            // still updates the user's picture, and just the page call and the alerts are skipped.
            if (!self)
                return;
            if (url.isEmpty()) {
                showAlert(self, QStringLiteral("上传图片失败！"));
                return;
            }
            // jsStringLiteral() brings its own quotes, so the pattern has none around %1.
            if (self->m_webView)
                self->m_webView->evaluateJavaScript(
                    QStringLiteral("uploadImage(%1)").arg(WebBridge::jsStringLiteral(url)));
            showAlert(self, QStringLiteral("上传图片成功!"));
        });
}

// Starts a new search with new objects each time. The old ones live on until the event loop
// deletes them and may still report, which is why the handlers compare sender() with the current
// pointer.
void WebViewController::tzmGetLocation()
{
    if (m_locService)
        m_locService->deleteLater();
    if (m_geocodesearch)
        m_geocodesearch->deleteLater();
    m_locService = new LocationService(this);
    // Connected before start(), so that a report made during the start is not lost.
    connect(m_locService, &LocationService::didUpdateUserLocation, this, &WebViewController::didUpdateUserLocation);
    connect(m_locService, &LocationService::didFailToLocateUser, this, &WebViewController::didFailToLocateUser);
    qCInfo(lcUi) << "start locate";
    m_locService->start();
    m_geocodesearch = geocoderFactory() ? geocoderFactory()(this) : new ReverseGeocoder(this);
    connect(m_geocodesearch, &ReverseGeocoder::onGetReverseGeoCodeResult, this,
            &WebViewController::onGetReverseGeoCodeResult);
}

void WebViewController::didUpdateUserLocation(double latitude, double longitude)
{
    if (sender() != m_locService)
        return; // a report of a replaced service
    qCInfo(lcUi, "didUpdateUserLocation lat %f,long %f", latitude, longitude);
    // One position is enough for an answer, so the service stops at the first.
    m_locService->stop();
    // Kept for onGetReverseGeoCodeResult(), which sends this position when the address search
    // fails.
    m_fixLatitude = latitude;
    m_fixLongitude = longitude;
    if (m_geocodesearch && m_geocodesearch->reverseGeoCode(latitude, longitude))
        qCInfo(lcUi) << "反geo检索发送成功";
    else
        qCInfo(lcUi) << "反geo检索发送失败";
}

void WebViewController::didFailToLocateUser(const QString &error)
{
    if (sender() != m_locService)
        return;
    qCInfo(lcUi).noquote() << QStringLiteral("location error:%1").arg(error);
    m_locService->stop();
}

void WebViewController::onGetReverseGeoCodeResult(double latitude, double longitude, const QString &address,
                                                  int error)
{
    if (sender() != m_geocodesearch)
        return;
    // A failed search still answers the page, with the fix itself and no address.
    const bool found = error == 0;
    // The page gets three strings, for example
    // tzmGetLocationCallback("31.230000","121.470000","..."), with "" as the third after a failed
    // search. All three go into one arg() call, which replaces the markers in a single pass, so a
    // "%2" inside an address is left alone.
    const QString script = QStringLiteral("tzmGetLocationCallback(%1,%2,%3)")
                               .arg(WebBridge::jsStringLiteral(
                                        WebBridge::coordinateText(found ? latitude : m_fixLatitude)),
                                    WebBridge::jsStringLiteral(
                                        WebBridge::coordinateText(found ? longitude : m_fixLongitude)),
                                    WebBridge::jsStringLiteral(found ? address : QString()));
    if (m_webView)
        m_webView->evaluateJavaScript(script);
    if (m_locService)
        m_locService->stop();
}

// Only the page on the top screen hears of the shake; web screens lower in the stack get the same
// signal and return here.
void WebViewController::shakeEnded()
{
    if (!isTopScreen() || !m_webView)
        return;
    qCInfo(lcUi) << "shake ended: stop";
    m_webView->evaluateJavaScript(QStringLiteral("tzmShakeCallback()"));
}

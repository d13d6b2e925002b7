#pragma once

#include "widgets/screen/BaseViewController.h"

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class LocationService;
class PictureButton;
class ReverseGeocoder;
class TakePhotoController;
class WebView;

// The one screen that shows web content: web applications, articles, mass-message
// links and public-account menu pages, under the title bar with a back button (page
// history first) and a close button. Pages of the campus's own hosts may call the
// application through links "objc:<command>:..." (photo upload, address choice,
// dialling, a loading overlay, the position with its address) and are told of a
// shake; their authorize links carry the user's OpenId for the app. A page whose process
// cannot start or ends is a notice on screen ("网页无法显示，请返回后再试").
class WebViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit WebViewController(QWidget *parent = nullptr);
    ~WebViewController() override;

    // Before the application object: readies the web engine for this process (see
    // WebView::prepareEngine) and makes it ask this screen about "objc" links (and never
    // fetch them).
    static void registerBridgeScheme();

    // The address to load, read once when the screen is built; only http and https
    // addresses are loaded.
    void setWebUrl(const QString &url) { m_webUrl = url; }
    QString webUrl() const { return m_webUrl; }
    // The app whose page this is: its name is the title and its id the OpenId's app id.
    void setPublicId(const std::optional<QString> &publicId) { m_publicId = publicId; }
    std::optional<QString> publicId() const { return m_publicId; }
    void setAppType(const std::optional<QString> &appType) { m_appType = appType; }
    std::optional<QString> appType() const { return m_appType; }

    void viewDidLoad() override;
    // Steps back in the page's history, or leaves when there is none.
    void btnBack() override;
    // Leaves, whatever the page's history.
    void closeBtn();

    // The navigation decision: false refuses the load (bridge links once run, the
    // rewritten authorize address, anything but http and https).
    bool shouldStartLoad(const QUrl &url, bool isMainFrame);

    // The bridge commands.
    void callLocalPhoto();
    void passChosenAddress(const QString &province, const QString &city);
    void callTelApplication(const QString &number);
    void tzmGetLocation();

    WebView *webView() const { return m_webView; }
    PictureButton *closeButton() const { return m_close; }
    TakePhotoController *takephoto() const;
    LocationService *locService() const;

    // The geocoder of every later position request (tests put a fake in).
    static void setGeocoderFactory(std::function<ReverseGeocoder *(QObject *parent)> factory);

signals:
    // A bridge link was decided: ran is false when its page may not call in or the
    // link names no command.
    void bridgeLinkHandled(bool ran);

private:
    bool runBridgeLink(const QString &encodedAddress);
    void photoStored(const QVariantMap &params);
    void didUpdateUserLocation(double latitude, double longitude);
    void didFailToLocateUser(const QString &error);
    void onGetReverseGeoCodeResult(double latitude, double longitude, const QString &address, int error);
    void shakeEnded();
    bool isTopScreen() const;
    void leave();

    QString m_webUrl;
    std::optional<QString> m_publicId;
    std::optional<QString> m_appType;
    WebView *m_webView = nullptr;
    PictureButton *m_close = nullptr;
    QPointer<TakePhotoController> m_takephoto;
    QPointer<LocationService> m_locService;
    QPointer<ReverseGeocoder> m_geocodesearch;
    double m_fixLatitude = 0;
    double m_fixLongitude = 0;
};

#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

// The page view of the application (Qt WebEngine). Before every navigation of the
// page or of one of its frames it asks its owner, who may refuse it. Every view shares
// one off-the-record profile: no history, cache or cookies reach the disk.
class WebView : public QWebEngineView
{
    Q_OBJECT
public:
    // Answers whether the view may load the address; isMainFrame is false for a frame
    // inside the page.
    using NavigationDecision = std::function<bool(const QUrl &url, bool isMainFrame)>;

    explicit WebView(QWidget *parent = nullptr);

    // Readies the engine for this process, before the application object is built (and
    // with it the engine). Run as root, the engine's sandbox refuses to start, and ends the
    // whole application with it: as root the pages are shown without that sandbox
    // (QTWEBENGINE_DISABLE_SANDBOX), and the log says so.
    static void prepareEngine();

    void setNavigationDecision(NavigationDecision decision) { m_decision = std::move(decision); }
    void loadRequest(const QUrl &url);
    // Runs the script in the page; its result is not waited for.
    void evaluateJavaScript(const QString &script);
    bool canGoBack() const;
    void goBack();
    // The address of the page shown (the top level, never a frame's).
    QUrl pageUrl() const;

    // A scheme that pages use for their own links to the application: such a link
    // reaches the navigation decision, and nothing of that scheme is ever fetched
    // (an image or frame of it loads nothing). Called before the application object
    // is built, as the engine requires.
    static void registerLinkScheme(const QByteArray &scheme);
    // Makes a top-level window fit for page views from its start; called before the
    // window is first shown. A page view draws through the window's graphics surface
    // (as Qt Quick does): a window made without one is made again, a new native window
    // that the window system places anew, when the first view joins it. A hidden widget
    // drawn as the views are lies in the window from its start instead, so the window
    // is made with the surface they need, and a page opening changes nothing of it.
    static void prepareWindow(QWidget *window);
    // The user agent of every page.
    static void setUserAgent(const QString &agent);
    static QWebEngineProfile *sharedProfile();

signals:
    // The page's process ended before its time (it could not start, crashed or was
    // killed): the view shows nothing of the page any more; the application goes on.
    void pageEnded();

private:
    class Page;
    bool decide(const QUrl &url, bool isMainFrame);

    NavigationDecision m_decision;
};

/*
 * Shows web pages through one shared in-memory profile and puts each navigation to the owner's
 * decision. Work falls into two stages: the sandbox choice and the link schemes are settled before
 * the application object exists, while the profile is built on first use, taking up the user agent
 * and schemes collected until then. Each view installs its own page on that profile; the page
 * passes navigation requests back to the view, and an abnormal end of the render process becomes a
 * signal.
 */
#include "platform/WebView.h"

#include "platform/UiLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWidget>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <unistd.h>

namespace {

// A static inside the function is built on first use, so schemes can be collected before the
// application object exists.
QList<QByteArray> &linkSchemes()
{
    static QList<QByteArray> schemes;
    return schemes;
}

QString &userAgent()
{
    static QString agent;
    return agent;
}

// Fails every request of a link scheme: such links are calls, never content.
class RefusingSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
};

} // namespace

class WebView::Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile *profile, WebView *view)
        : QWebEnginePage(profile, view), m_view(view)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // The page is a child of the view; once the view is gone the guarded pointer is null and
        // the navigation is refused.
        return m_view ? m_view->decide(url, isMainFrame) : false;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override
    {
        // Pages write what they like to their console; none of it belongs in our log.
    }

private:
    QPointer<WebView> m_view;
};

WebView::WebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setPage(new Page(sharedProfile(), this));
    connect(page(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                // A normal end of the process is no failure, so it is neither logged nor
                // signalled.
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                qCWarning(lcUi).noquote() << "the web page's process ended (status" << int(status) << ", exit code"
                                          << exitCode << "):" << page()->requestedUrl().toDisplayString();
                emit pageEnded();
            });
}

void WebView::prepareEngine()
{
    // The effective user decides, so a process started by another user but running with root's
    // rights counts as root.
    if (::geteuid() != 0)
        return;
    // Either way of turning the sandbox off, when the environment chose it already.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")
        && !qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--no-sandbox"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qCWarning(lcUi) << "running as root: web pages are shown without the web engine's sandbox, which does not run"
                       " as root";
}

void WebView::registerLinkScheme(const QByteArray &scheme)
{
    // A repeated scheme is left out, so the profile later gets one handler for each scheme.
    if (linkSchemes().contains(scheme))
        return;
    QWebEngineUrlScheme entry(scheme);
    // Path syntax means the address is just the scheme and a path, with no host part to parse.
    entry.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(entry);
    linkSchemes().append(scheme);
}

void WebView::prepareWindow(QWidget *window)
{
    if (!window || window->findChild<QQuickWidget *>(QStringLiteral("webViewSurface"), Qt::FindDirectChildrenOnly))
        return;
    // The views draw with a Quick widget of their own: one more, never shown, gives the
    // window the graphics surface theirs asks for (none, when Qt Quick draws in software).
    auto *surface = new QQuickWidget(window);
    surface->setObjectName(QStringLiteral("webViewSurface"));
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    surface->setFocusPolicy(Qt::NoFocus);
    surface->resize(0, 0);
    surface->hide();
}

void WebView::setUserAgent(const QString &agent)
{
    userAgent() = agent;
    // Before the application object exists the agent is only stored; sharedProfile() applies it
    // when it builds the profile.
    if (QCoreApplication::instance())
        sharedProfile()->setHttpUserAgent(agent);
}

QWebEngineProfile *WebView::sharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    // The application owns the profile, so the pointer turns null with it and cannot dangle.
    if (!profile) {
        // No storage name: off the record.
        profile = new QWebEngineProfile(QCoreApplication::instance());
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        if (!userAgent().isEmpty())
            profile->setHttpUserAgent(userAgent());
        // The handlers are installed only here, so a scheme must be in the list before the first
        // call; the profile owns them.
        for (const QByteArray &scheme : linkSchemes())
            profile->installUrlSchemeHandler(scheme, new RefusingSchemeHandler(profile));
    }
    return profile;
}

void WebView::loadRequest(const QUrl &url)
{
    load(url);
}

void WebView::evaluateJavaScript(const QString &script)
{
    page()->runJavaScript(script);
}

bool WebView::canGoBack() const
{
    return page()->history()->canGoBack();
}

void WebView::goBack()
{
    page()->triggerAction(QWebEnginePage::Back);
}

QUrl WebView::pageUrl() const
{
    return page()->url();
}

bool WebView::decide(const QUrl &url, bool isMainFrame)
{
    // With no decision set, every navigation goes ahead.
    return m_decision ? m_decision(url, isMainFrame) : true;
}

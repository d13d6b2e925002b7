/*
 * Turns Qt's application states into the phone's events and derives the active flag from those
 * events, so one emitted by hand changes the flag just as a real one does.
 */
#include "platform/AppLifecycle.h"

#include <QGuiApplication>

AppLifecycle &AppLifecycle::instance()
{
    static auto *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::AppLifecycle()
{
    // Connected in the constructor, ahead of outside receivers, so with direct connections the
    // flag is already up to date when their slots run.
    connect(this, &AppLifecycle::didBecomeActive, this, [this] { m_active = true; }, Qt::DirectConnection);
    connect(this, &AppLifecycle::willResignActive, this, [this] { m_active = false; }, Qt::DirectConnection);
    connect(this, &AppLifecycle::didEnterBackground, this, [this] { m_active = false; }, Qt::DirectConnection);
}

void AppLifecycle::start()
{
    // A second pass would connect everything twice and double each event.
    if (m_started || !qGuiApp)
        return;
    m_started = true;
    m_active = qGuiApp->applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive:
            emit didBecomeActive();
            break;
        case Qt::ApplicationInactive:
            emit willResignActive();
            break;
        case Qt::ApplicationHidden:
        case Qt::ApplicationSuspended:
            emit didEnterBackground();
            break;
        }
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &AppLifecycle::willTerminate);
}

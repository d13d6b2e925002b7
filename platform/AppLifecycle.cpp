#include "platform/AppLifecycle.h"

#include <QGuiApplication>

AppLifecycle &AppLifecycle::instance()
{
    static auto *lifecycle = new AppLifecycle;
    return *lifecycle;
}

void AppLifecycle::start()
{
    if (m_started || !qGuiApp)
        return;
    m_started = true;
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

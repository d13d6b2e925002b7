#pragma once

#include "public/WebViewController.h"

#include <QApplication>
#include <QByteArray>
#include <QtTest>


// The web engine of a test program that opens pages: no GPU, and the engine readied
// and the bridge scheme registered before the application object, as the application's
// main does (which also lets it run as root).
inline void prepareHeadlessWebEngine()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu"))
        flags += " --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    WebViewController::registerBridgeScheme();
}

// QTEST_MAIN for a test program that opens pages.
#define WEB_TEST_MAIN(TestObject)                                                                                      \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        prepareHeadlessWebEngine();                                                                                    \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

// The application's window opening a web page, end to end against the local campus
// server (build/campus-sim): a signed-in user opens 应用 → 我的 → 校园服务, the page is
// drawn (as root too: the application readies the web engine for that itself), and the
// window stays the native window it was, where it was, while the page comes and goes. The
// window is made fit for page views from its start: where windows have a graphics
// surface (a display), a window made without the surface the views draw through would be
// made again as the first page opens. Offscreen no native window is made, so this test
// runs only on the xcb platform: ctest gives it a display of its own (an Xvfb, through
// scripts/with-display).

#include "AppFixture.h"

#include "public/PublicAccountCell.h"
#include "public/PublicListController.h"
#include "public/AppsViewController.h"
#include "public/WebViewController.h"
#include "platform/WebView.h"
#include "shell/TabbarViewController.h"
#include "support/HeadlessWebEngine.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

class TestWebWindow : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    LocalCampus campus;

    // The row of the app in the list, once the list holds it.
    static std::optional<IndexPath> rowOf(PublicListController *list, const QString &name)
    {
        TableView *table = list->appListTable();
        for (int s = 0; s < table->numberOfSections(); ++s)
            for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
                if (auto *cell = qobject_cast<PublicAccountCell *>(table->cellForRowAtIndexPath({s, r})))
                    if (cell->publicAccount().appName() == name)
                        return IndexPath{s, r};
        return std::nullopt;
    }

    // Whether the picture shows the orange of the page's heading.
    static bool showsHeading(const QImage &picture)
    {
        const QColor heading(0xec, 0x6d, 0x00);
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) {
                const QColor c = picture.pixelColor(x, y);
                if (qAbs(c.red() - heading.red()) < 24 && qAbs(c.green() - heading.green()) < 24
                    && qAbs(c.blue() - heading.blue()) < 24)
                    return true;
            }
        return false;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QVERIFY(campus.start());
    }
    void cleanupTestCase() { campus.stop(); }

    void theWindowStaysAsAPageOpens()
    {
        AppFixture::storeSignedInUser(QStringLiteral("2021010002"));
        OrvaneAppDelegate *app = campus.launchSignedIn();
        QVERIFY(app);
        QWidget *window = app->window();
        QTRY_VERIFY(campus.tabs() && campus.tabs()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Where the user put it, not where a window system would place a new window.
        const QPoint put = window->pos() + QPoint(37, 23);
        window->move(put);
        QTRY_COMPARE(window->pos(), put);
        const WId id = window->winId();
        const QWindow *native = window->windowHandle();
        const QPoint place = window->pos();
        const QRect frame = window->frameGeometry();

        // 应用 → 我的 → 校园服务.
        campus.tabs()->tabbar()->tabbar()->selectItemAtIndex(3);
        PublicListController *mine = campus.tabs()->third()->vc1();
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(mine, QStringLiteral("校园服务")), 15000);
        mine->appListTable()->tapRowAtIndexPath(*rowOf(mine, QStringLiteral("校园服务")));
        auto *web = qobject_cast<WebViewController *>(campus.top());
        QVERIFY(web);
        QSignalSpy loaded(web->webView(), &QWebEngineView::loadFinished);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 30000);
        QVERIFY(loaded.first().first().toBool());
        // Drawn: the page's orange heading shows in the view.
        QTRY_VERIFY_WITH_TIMEOUT(showsHeading(web->webView()->grab().toImage()), 15000);

        QCOMPARE(window->winId(), id);
        QCOMPARE(window->windowHandle(), native);
        QCOMPARE(window->pos(), place);
        QCOMPARE(window->frameGeometry(), frame);

        // And as it goes.
        app->rootNavigationController()->popViewControllerAnimated(false);
        QTRY_COMPARE(AppFixture::topClass(app), QStringLiteral("SideDrawerController"));
        QCOMPARE(window->winId(), id);
        QCOMPARE(window->pos(), place);
    }
};

WEB_TEST_MAIN(TestWebWindow)
#include "tst_webwindow.moc"

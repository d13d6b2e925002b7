// A public account's menu bar: its geometry, the cached menu replaced by the live
// one, pop-ups of sub-entries, and what the chat does with a chosen entry, against
// the campus-server double.

#include "../messaging/ChatFixture.h"

#include "data/ServerEngine.h"
#include "public/WebViewController.h"
#include "support/HeadlessWebEngine.h"
#include "support/TestDataFolder.h"
#include "widgets/controls/PublicBottmMenuView.h"

#include <QPushButton>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;

namespace {
// A parent entry keeps its key and url but loses its type, so sub_button alone marks it as one
// that opens a pop-up. entry("乙", "click", 3) yields the sub-entries 乙-0, 乙-1 and 乙-2 with the
// keys 乙_0 to 乙_2; the tests compare these names with what the bar reports.
QVariantMap entry(const QString &name, const QString &type = QStringLiteral("click"), int subEntries = 0)
{
    QVariantMap e{{"name", name}, {"type", type}, {"key", name + "_KEY"}, {"url", "/pages/" + name + ".html"}};
    if (subEntries > 0) {
        QVariantList sub;
        for (int i = 0; i < subEntries; ++i)
            sub.append(QVariantMap{{"name", QStringLiteral("%1-%2").arg(name).arg(i)}, {"type", "click"},
                                   {"key", QStringLiteral("%1_%2").arg(name).arg(i)}});
        e.insert("sub_button", sub);
        e.remove("type");
    }
    return e;
}

// Gives the data part of a queryMenus reply, with the list under menu.button. The same shape goes
// into the live reply and into the cached envelope, so both take the same way through the bar.
QVariantMap menuReply(const QVariantList &buttons)
{
    return QVariantMap{{"menu", QVariantMap{{"button", buttons}}}};
}

// Records what the bar tells its delegate.
class Listener : public QObject, public OnPublicBottomMenuInitComplete
{
public:
    // Its size counts the menus reported so far, which is what the tests wait on: one after a
    // plain load, two when a cached menu is followed by the live one.
    QList<QVariantMap> loaded;
    QList<QVariantMap> chosen;
    void onPublicBottomMenuInitComplete(const QVariantMap &data) override { loaded.append(data); }
    void onPublicMenuItemClick(const QVariantMap &item) override { chosen.append(item); }
};
} // namespace

// The bar is driven from outside: a reply is prepared on the server double, the bar asks for its
// menu, and real mouse clicks act on the buttons it builds. Results are read from the listener's
// two lists, or in the chat test from the requests sent and the screen on top of the stack. Server
// and listener live through the whole run, while host and bar are made anew by the tests that use
// them.
class TestPublicMenu : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Raised in init before use, so it differs for each test and each data row. It goes into the
    // user id and into the account id build() asks for, which keeps a menu cached by an earlier
    // test from being reported first and upsetting the count of one.
    int userCounter = 0;

    // Owns the bar as its Qt parent and is also the parent of the pop-up table, so destroying it
    // takes both away.
    std::unique_ptr<QWidget> host;
    PublicBottmMenuView *bar = nullptr;
    Listener listener;

    // Puts a bar on a 320 by 568 host and returns once the menu has been reported, so a test can
    // read the buttons right after. Only the bar follows the width argument; the host keeps its
    // size. The reply has to be set before the bar asks.
    void build(const QVariantList &buttons, int width = 320)
    {
        server.setReply(QStringLiteral("queryMenus"), Reply::success(menuReply(buttons)));
        host = std::make_unique<QWidget>();
        host->resize(320, 568);
        bar = new PublicBottmMenuView(QRect(0, 500, width, 40), host.get());
        bar->setDelegate(&listener);
        // The listener is shared by the tests, so what an earlier one left would falsify the
        // counts below.
        listener.loaded.clear();
        listener.chosen.clear();
        bar->getBottomMenuData(QStringLiteral("PUB_menu%1").arg(userCounter));
        QTRY_COMPARE(listener.loaded.size(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
    }

    void init()
    {
        // The counter is raised first: the first test signs in as u2021010401.
        signIn(QStringLiteral("u%1").arg(2021010400 + ++userCounter));
        server.clearRequests();
    }

    void cleanup()
    {
        // Deletes the bar along with its parent; the raw pointer is then cleared so that it does
        // not outlive the object.
        host.reset();
        bar = nullptr;
    }

    void geometry()
    {
        build({entry("甲"), entry("乙"), entry("丙", "click", 4)});
        QCOMPARE(server.requests("queryMenus").first().data, (QVariantMap{{"public_id", "PUB_menu" + QString::number(userCounter)}}));
        const QList<QPushButton *> buttons = bar->buttons();
        QCOMPARE(buttons.size(), 3);
        // Whole pixels only: 320 / 3 gives 106, and the three buttons cover 318, leaving two
        // pixels free at the right.
        QCOMPARE(bar->buttonWidth(), 106);
        QCOMPARE(buttons.at(0)->geometry(), QRect(0, 0, 106, 40));
        QCOMPARE(buttons.at(1)->geometry(), QRect(106, 0, 106, 40));
        QCOMPARE(buttons.at(2)->geometry(), QRect(212, 0, 106, 40));
        QCOMPARE(buttons.at(2)->text(), QStringLiteral("丙"));
        QTest::mouseClick(buttons.at(2), Qt::LeftButton);
        QVERIFY(bar->isPopupShown());
        // In the bar's own coordinates, hence the negative top. Four rows of 30 make 120, so the
        // pop-up ends where the bar begins. It is 40 wider than a button here, and its right edge,
        // 172 + 146 = 318, meets that of the third button, 212 + 106.
        QCOMPARE(bar->popupFrame(), QRect(172, -120, 146, 120));
        // A child of the chat screen, right above the bar.
        QCOMPARE(bar->popupTableView()->parentWidget(), host.get());
        // The same frame in the host's coordinates: the bar sits at y 500, so -120 becomes 380,
        // while x stays because the bar starts at 0.
        QCOMPARE(bar->popupTableView()->geometry(), QRect(172, 380, 146, 120));
        QCOMPARE(bar->nCurselectIndex(), 2);
        QCOMPARE(bar->popupTableView()->numberOfRowsInSection(0), 4);
        // Opening a pop-up is no choice yet; the delegate hears nothing until a row is tapped.
        QVERIFY(listener.chosen.isEmpty());
    }

    // With two buttons of 320 / 2 = 160 the pop-up takes the button's width without the extra 40.
    // It spans 140 to 300, starting 20 left of its button, and two rows of 30 give the height of
    // 60.
    void twoEntriesGiveAPopupOneButtonWide()
    {
        build({entry("甲"), entry("乙", "click", 2)});
        QTest::mouseClick(bar->buttons().at(1), Qt::LeftButton);
        QCOMPARE(bar->buttonWidth(), 160);
        QCOMPARE(bar->popupFrame(), QRect(140, -60, 160, 60));
    }

    void secondTapClosesThePopupAndAChoiceReportsTheSubEntry()
    {
        build({entry("甲"), entry("乙", "click", 3)});
        QPushButton *button = bar->buttons().at(1);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(bar->isPopupShown());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!bar->isPopupShown());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(bar->isPopupShown());
        // Section 0, row 2: rows count from zero, so this is the third sub-entry, 乙-2.
        bar->popupTableView()->tapRowAtIndexPath({0, 2});
        QVERIFY(!bar->isPopupShown());
        QCOMPARE(listener.chosen.size(), 1);
        QCOMPARE(listener.chosen.first().value("name").toString(), QStringLiteral("乙-2"));
        // An entry without sub-entries reports itself at once.
        QTest::mouseClick(bar->buttons().at(0), Qt::LeftButton);
        QCOMPARE(listener.chosen.size(), 2);
        QCOMPARE(listener.chosen.last().value("name").toString(), QStringLiteral("甲"));
    }

    void liveMenuReplacesTheCachedOne()
    {
        const QString appId = QStringLiteral("PUB_cached");
        const QVariantMap params{{"public_id", appId}};
        // An earlier sign-in's reply, cached.
        const QVariantMap head{{"success", "true"}, {"code", "0"}};
        // The entry is filed under the request name and its parameters, so params must equal what
        // the bar sends, public_id alone. The text is a whole encoded envelope with head and data,
        // as the server would have sent it.
        QVERIFY(ServerEngine::writeDataToCache(
            QStringLiteral("queryMenus"), params,
            QString::fromLatin1(server.encodeEnvelope(
                {{"head", head}, {"data", menuReply({entry("一"), entry("二"), entry("三", "click", 2)})}}))));
        // The delay holds the live reply back long enough to look at the cached menu and open one
        // of its pop-ups.
        server.setReply(QStringLiteral("queryMenus"), Reply::success(menuReply({entry("新一"), entry("新二")})).delayed(50));
        host = std::make_unique<QWidget>();
        bar = new PublicBottmMenuView(QRect(0, 500, 320, 40), host.get());
        bar->setDelegate(&listener);
        listener.loaded.clear();
        bar->getBottomMenuData(appId);
        // The cached menu at once ...
        QCOMPARE(listener.loaded.size(), 1);
        // Checked without waiting: the cached menu has to be built within the call to
        // getBottomMenuData, before the event loop turns.
        QCOMPARE(bar->buttons().size(), 3);
        // Opens the pop-up of the third button, which the live menu of two entries no longer has.
        // The swap must therefore close it.
        QTest::mouseClick(bar->buttons().at(2), Qt::LeftButton);
        QVERIFY(bar->isPopupShown());
        // ... then the live one in its place.
        QTRY_COMPARE(listener.loaded.size(), 2);
        QCOMPARE(bar->buttons().size(), 2);
        QVERIFY(!bar->isPopupShown());
        listener.chosen.clear();
        // Clicking the new buttons shows that they report the live entries and not those of the
        // cached menu they replaced.
        for (QPushButton *button : bar->buttons())
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(listener.chosen.size(), 2);
        QCOMPARE(listener.chosen.at(0).value("name").toString(), QStringLiteral("新一"));
        QCOMPARE(listener.chosen.at(1).value("name").toString(), QStringLiteral("新二"));
    }

    // build() still waits for one report, so an empty list reaches the delegate like any other
    // menu; it just leaves no buttons.
    void emptyMenuBuildsNothing()
    {
        build({});
        QVERIFY(bar->buttons().isEmpty());
        QCOMPARE(bar->buttonNumber(), 0);
    }

    void replyAfterTheDelegateWentBuildsNothing()
    {
        server.setReply(QStringLiteral("queryMenus"), Reply::success(menuReply({entry("甲")})).delayed(50));
        host = std::make_unique<QWidget>();
        bar = new PublicBottmMenuView(QRect(0, 500, 320, 40), host.get());
        // A listener of its own, since the shared member cannot be destroyed while the bar still
        // has a request under way.
        auto gone = std::make_unique<Listener>();
        bar->setDelegate(gone.get());
        bar->getBottomMenuData(QStringLiteral("PUB_gone"));
        gone.reset();
        // The request has to be seen first. Before it arrives no reply is waiting, so the wait for
        // a delayed count of zero would end at once and prove nothing.
        QTRY_COMPARE(server.count("queryMenus"), 1);
        // The late reply has been sent and handled.
        QTRY_COMPARE(server.delayedCount(), 0);
        ScreenFixture::settle(server);
        QVERIFY(bar->buttons().isEmpty());
    }

    // ---- the chat as the bar's delegate ----

    void chatActsOnEntries_data()
    {
        QTest::addColumn<QVariantMap>("item");
        QTest::addColumn<QString>("outcome"); // "event", "page" or ""
        QTest::newRow("click") << entry("本周课表") << "event";
        QTest::newRow("view") << entry("校历", "view") << "page";
        // A full address; the "view" row above has a path, /pages/校历.html, which the chat must
        // complete.
        QTest::newRow("view of a web page") << QVariantMap{{"type", "view"}, {"url", "https://pages.example/x"}} << "page";
        QTest::newRow("other type") << entry("扫码", "scancode_push") << "";
    }

    // Opens a real chat with a one-entry menu, clicks the entry and checks its effect: a sendEvent
    // request with the chat still on top, a web page on top, or neither.
    void chatActsOnEntries()
    {
        QFETCH(QVariantMap, item);
        QFETCH(QString, outcome);
        storeAccount(kAccount, QStringLiteral("教务通知"));
        server.setReply(QStringLiteral("queryMenus"), Reply::success(menuReply({item})));
        Stack stack;
        MessageViewController *chat = openChat(stack, [](MessageViewController *c) {
            c->setSessInfo(sessInfo("p2p", "3", kAccount, kAccount));
        });
        // The bar starts 50 from the left and is 265 wide, which leaves 5 free at the right; from
        // y 523 it reaches 563, 5 above the bottom edge.
        QCOMPARE(chat->menuPublic()->geometry(), QRect(50, 568 - 45, 320 - 55, 40));
        QTRY_COMPARE(chat->menuPublic()->buttons().size(), 1);
        QTest::mouseClick(chat->menuPublic()->buttons().first(), Qt::LeftButton);
        if (outcome == QLatin1String("event")) {
            QTRY_COMPARE(server.count("sendEvent"), 1);
            QCOMPARE(server.requests("sendEvent").first().data,
                     (QVariantMap{{"eventType", "CLICK"}, {"eventKey", item.value("key")},
                                  {"senderId", DataEngine::getInstance()->userId()}, {"publicId", kAccount}}));
            QCOMPARE(stack.top(), chat);
        } else if (outcome == QLatin1String("page")) {
            auto *web = qobject_cast<WebViewController *>(stack.top());
            QVERIFY(web);
            const QString url = item.value("url").toString();
            // An address beginning with http is opened as it stands, anything else gets the file
            // engine's address put in front.
            QCOMPARE(web->webUrl(), url.startsWith(QLatin1String("http")) ? url : server.fileEngineUrl() + url);
            QCOMPARE(web->publicId(), std::optional<QString>(kAccount));
        } else {
            QCOMPARE(stack.top(), chat);
            // Gives a request that was queued by the click a chance to go out before the count is
            // read.
            QCoreApplication::processEvents();
            QCOMPARE(server.count("sendEvent"), 0);
        }
    }
};

WEB_TEST_MAIN(TestPublicMenu)
#include "tst_publicmenu.moc"

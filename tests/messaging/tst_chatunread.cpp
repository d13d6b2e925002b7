// What the chat on show shows is read. In this process, with the real push intake and a
// real broker: the count is cleared as the chat comes on show, the messages pushed to it
// while it stays on show leave the store's count at zero, and a chat covered by another
// screen, in a minimized window or in a window not in front counts as a closed one does
// until it is on show again.
// Then the application in a process of its own (this program with --chat, started as the
// application's main starts it): a chat open on show takes in pushed messages, the
// application is ended (SIGTERM, its window closed, or killed outright), and the next
// start shows no count for them, on the session list and on the tab.

#include "ChatFixture.h"

#include "base/AppPaths.h"
#include "base/EndSignals.h"
#include "base/SecretStore.h"
#include "data/MsgEngine.h"
#include "messaging/ChatOnShow.h"
#include "messaging/MessageListViewController.h"
#include "messaging/MessageSessionCell.h"
#include "platform/AppLifecycle.h"
#include "shell/AppFixture.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/TabbarViewController.h"
#include "support/MosquittoBroker.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "support/TiedProcess.h"
#include "widgets/controls/SYTabBarItem.h"
#include "widgets/controls/TabbarView.h"
#include "widgets/screen/Routes.h"

#include <QLabel>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace ChatFixture;

namespace {
const QString kOther = QStringLiteral("u2021010003");
// The user of the application's own process: another client id than this process's.
const QString kProcessNumber = QStringLiteral("2021010006");
const QString kProcessUser = QStringLiteral("u") + kProcessNumber;
constexpr int kStartMs = 30000;

int badgeOf(const QString &peer)
{
    const std::optional<MessageSession> session = MessageSessionDao::queryMsgSessionById(QStringLiteral("p2p_") + peer);
    return session ? session->badgeNumber() : -1;
}

// `count` text messages from `peer` to `user`, from `first` on, a minute apart.
QVariantList fromPeer(const QString &peer, const QString &user, const QString &prefix, int count, int first = 0)
{
    QVariantList records;
    for (int i = first; i < first + count; ++i)
        records.append(record(prefix + QString::number(i), peer, user, {{"text", QStringLiteral("第%1条").arg(i)}},
                              base().addSecs(60 * i)));
    return records;
}

// ---- the application's process -------------------------------------------------------

// The application as its main starts it (end signals quit as closing the window does),
// on the data folder of a stored sign-in; once its main tabs show, the chat with the
// peer is pushed. It says "on show" when the chat is on show, "shown N" whenever the
// chat's list was read again with N rows, and closes its window when its standard input
// says "close".
int runApplicationWithChat(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::ended, &app, &QCoreApplication::quit);
    SecretStore::instance().setKeychainEnabled(false);
    AppPaths::setDataFolder(args.at(2));
    StartupOptions options;
    options.serverHost = QStringLiteral("127.0.0.1");
    options.serverPort = args.at(3);
    options.pushHost = QStringLiteral("127.0.0.1");
    options.pushPort = args.at(4);
    options.filesUrl = QStringLiteral("http://127.0.0.1:%1/fe").arg(args.at(3));
    const QString peer = args.at(5);
    const auto say = [](const QByteArray &line) {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };

    OrvaneAppDelegate delegate(options);
    delegate.didFinishLaunchingWithOptions();
    AppLifecycle::instance().start();

    QPointer<MessageViewController> chat;
    bool saidOnShow = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        TabbarViewController *tabs = AppFixture::mainTabs(&delegate);
        if (!chat && tabs && tabs->isVisible()) {
            chat = new MessageViewController;
            chat->setSessionId(QStringLiteral("p2p_") + peer);
            QObject::connect(chat, &MessageViewController::messagesReloaded, chat, [&chat, say] {
                say("shown " + QByteArray::number(chat->msgList().size()));
            });
            Routes::push(chat, false);
        }
        if (chat && !saidOnShow && chat->onShow()->isOnShow()) {
            saidOnShow = true;
            say("on show");
        }
    });
    poll.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 && QByteArray(buffer, int(n)).contains("close") && delegate.window())
            delegate.window()->close();
        if (n <= 0)
            input.setEnabled(false);
    });
    const int status = app.exec();
    DataEngine::getInstance()->msgEngine()->shutdown();
    return status;
}
} // namespace

class TestChatUnread : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    MosquittoBroker broker;

    static QString topicOf(const QString &userId) { return QStringLiteral("tzm_") + userId; }

    // Starts the application's process on the data folder.
    std::unique_ptr<QProcess> startApplication(const QString &dataFolder)
    {
        auto run = std::make_unique<TiedProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run->setProcessEnvironment(env);
        run->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--chat"), dataFolder, QString::number(server.port()),
                    QString::number(broker.port()), kPeer});
        return run;
    }

    // Waits until the process has said the line; everything it said is kept in `said`.
    static bool waitForLine(QProcess &run, QByteArray &said, const QByteArray &line)
    {
        return QTest::qWaitFor(
            [&] {
                said += run.readAllStandardOutput();
                return said.split('\n').contains(line) || run.state() == QProcess::NotRunning;
            },
            kStartMs)
               && said.split('\n').contains(line);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
        QVERIFY(broker.start());
        server.setReply(QStringLiteral("checkIn"),
                        CampusServerDouble::Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                                                      {QStringLiteral("msg"), QVariantList()}}));
        DataEngine *hub = DataEngine::getInstance();
        hub->msgEngine()->setMsgServerName(broker.host());
        hub->msgEngine()->setMsgServerPort(QString::number(broker.port()));
        signIn(kUser);
        storePerson(kPeer, QStringLiteral("马骏"));
        storePerson(kOther, QStringLiteral("冯雨"));
        const int subscribed = broker.subscriptionsTo(topicOf(kUser));
        hub->msgEngine()->reconnect();
        QTRY_VERIFY_WITH_TIMEOUT(broker.subscriptionsTo(topicOf(kUser)) > subscribed, kStartMs);
    }

    void cleanupTestCase() { DataEngine::getInstance()->unload(); }

    void theChatOnShowCountsNothingUnread()
    {
        for (const QVariant &r : fromPeer(kPeer, kUser, QStringLiteral("before"), 10))
            QVERIFY(take(r.toMap()));
        QCOMPARE(badgeOf(kPeer), 10);
        Stack stack;
        MessageViewController *chat =
            openChat(stack, [](MessageViewController *c) { c->setSessionId(QStringLiteral("p2p_") + kPeer); });
        QVERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);
        const auto push = [this](const QVariantList &records) {
            QVERIFY(broker.publish(MsgEngine::geMessageClientID(), server.pushPayload(records)));
        };

        // Messages of the chat on show come into its list and count nothing; another
        // chat's count as ever.
        push(fromPeer(kPeer, kUser, QStringLiteral("open"), 2, 10)
             + fromPeer(kOther, kUser, QStringLiteral("other"), 1));
        QTRY_COMPARE(chat->msgList().size(), 12);
        QTRY_COMPARE(badgeOf(kOther), 1);
        QCOMPARE(badgeOf(kPeer), 0);

        // Covered by another screen, the chat counts what comes; uncovered, it is read.
        stack.push(new BaseViewController);
        QVERIFY(!chat->onShow()->isOnShow());
        push(fromPeer(kPeer, kUser, QStringLiteral("covered"), 1, 12));
        QTRY_COMPARE(badgeOf(kPeer), 1);
        stack.nav()->popViewControllerAnimated(false);
        QVERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);

        // In a minimized window it counts too, and is read once the window is back.
        stack.nav()->showMinimized();
        QTRY_VERIFY(!chat->onShow()->isOnShow());
        push(fromPeer(kPeer, kUser, QStringLiteral("minimized"), 2, 13));
        QTRY_COMPARE(badgeOf(kPeer), 2);
        stack.nav()->showNormal();
        QTRY_VERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);

        // Left, the chat counts again.
        stack.nav()->popViewControllerAnimated(false);
        push(fromPeer(kPeer, kUser, QStringLiteral("left"), 1, 15));
        QTRY_COMPARE(badgeOf(kPeer), 1);
    }

    // A chat whose window is not in front is not read: behind another window, or with
    // the application no longer active (another application in front, the screen
    // locked), what comes counts, and the chat still lists it; the window in front again
    // clears the count.
    void aChatWhoseWindowIsNotInFrontCounts_data()
    {
        QTest::addColumn<bool>("applicationInactive");
        QTest::newRow("behind another window") << false;
        QTest::newRow("the application not active") << true;
    }
    void aChatWhoseWindowIsNotInFrontCounts()
    {
        QFETCH(bool, applicationInactive);
        const QString prefix = applicationInactive ? QStringLiteral("inactive") : QStringLiteral("behind");
        const int first = applicationInactive ? 40 : 30;
        QVERIFY(take(fromPeer(kPeer, kUser, prefix, 1, first).first().toMap()));
        Stack stack;
        MessageViewController *chat =
            openChat(stack, [](MessageViewController *c) { c->setSessionId(QStringLiteral("p2p_") + kPeer); });
        QTRY_VERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);
        const qsizetype listed = chat->msgList().size();

        QWidget other;
        AppLifecycle &life = AppLifecycle::instance();
        const auto active = qScopeGuard([&life] { life.emitDidBecomeActive(); });
        if (applicationInactive) {
            life.emitWillResignActive();
        } else {
            other.resize(200, 200);
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        QTRY_VERIFY(!chat->onShow()->isOnShow());
        QVERIFY(stack.nav()->isVisible() && !stack.nav()->isMinimized());
        QVERIFY(broker.publish(MsgEngine::geMessageClientID(),
                               server.pushPayload(fromPeer(kPeer, kUser, prefix, 2, first + 1))));
        QTRY_COMPARE(chat->msgList().size(), listed + 2);
        QTRY_COMPARE(badgeOf(kPeer), 2);

        if (applicationInactive) {
            life.emitDidBecomeActive();
        } else {
            stack.nav()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(stack.nav()));
        }
        QTRY_VERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);
    }

    // A chat still on show when another user signs in (a forced sign-out, then a sign-in)
    // and left afterwards is on show no more for its user: signed in again, that user's
    // messages of the session count.
    void aChatLeftAfterAChangeOfUserCountsAgain()
    {
        QVERIFY(take(fromPeer(kPeer, kUser, QStringLiteral("seen"), 1, 19).first().toMap()));
        Stack stack;
        MessageViewController *chat =
            openChat(stack, [](MessageViewController *c) { c->setSessionId(QStringLiteral("p2p_") + kPeer); });
        QTRY_VERIFY(chat->onShow()->isOnShow());
        QCOMPARE(badgeOf(kPeer), 0);
        signIn(kOther);
        stack.nav()->popViewControllerAnimated(false);
        signIn(kUser);
        QVERIFY(take(fromPeer(kPeer, kUser, QStringLiteral("after"), 1, 20).first().toMap()));
        QCOMPARE(badgeOf(kPeer), 1);
    }

    void aMessageReadStaysReadWhateverEndsTheApplication_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("SIGTERM") << "SIGTERM";
        QTest::newRow("the window closed") << "close";
        QTest::newRow("killed outright") << "SIGKILL";
    }
    void aMessageReadStaysReadWhateverEndsTheApplication()
    {
        QFETCH(QString, end);
        QTemporaryDir dataFolder;
        const QString ownFolder = AppPaths::dataFolder();
        const auto back = qScopeGuard([ownFolder] { AppPaths::setDataFolder(ownFolder); });
        AppPaths::setDataFolder(dataFolder.path());
        AppFixture::storeSignedInUser(kProcessNumber);
        storePerson(kPeer, QStringLiteral("马骏"));
        storePerson(kOther, QStringLiteral("冯雨"));
        const QVariantList unread = fromPeer(kPeer, kProcessUser, QStringLiteral("a"), 10)
                                    + fromPeer(kOther, kProcessUser, QStringLiteral("b"), 12);
        for (const QVariant &r : unread)
            QVERIFY(take(r.toMap()));
        QCOMPARE(badgeOf(kPeer), 10);
        QCOMPARE(MessageSessionDao::queryMsgCountNoread(), 22);

        const int subscribed = broker.subscriptionsTo(topicOf(kProcessUser));
        std::unique_ptr<QProcess> run = startApplication(dataFolder.path());
        QByteArray said;
        QVERIFY2(waitForLine(*run, said, "on show"), said.constData());
        QTRY_VERIFY_WITH_TIMEOUT(broker.subscriptionsTo(topicOf(kProcessUser)) > subscribed, kStartMs);
        // The store, read beside the running application: the chat opened on show is read.
        QCOMPARE(badgeOf(kPeer), 0);

        QVERIFY(broker.publish(topicOf(kProcessUser).left(20),
                               server.pushPayload(fromPeer(kPeer, kProcessUser, QStringLiteral("a"), 2, 10)
                                                  + fromPeer(kOther, kProcessUser, QStringLiteral("b"), 1, 12))));
        QVERIFY2(waitForLine(*run, said, "shown 12"), said.constData());
        QTRY_COMPARE(badgeOf(kOther), 13);
        QCOMPARE(badgeOf(kPeer), 0);

        const pid_t pid = pid_t(run->processId());
        if (end == QLatin1String("SIGTERM"))
            QCOMPARE(::kill(pid, SIGTERM), 0);
        else if (end == QLatin1String("SIGKILL"))
            QCOMPARE(::kill(pid, SIGKILL), 0);
        else
            run->write("close\n");
        QVERIFY(run->waitForFinished(kStartMs));
        if (end != QLatin1String("SIGKILL")) {
            QCOMPARE(run->exitStatus(), QProcess::NormalExit);
            QCOMPARE(run->exitCode(), 0);
        }

        // Started again: 马骏 shows no count on the session list, and the tab counts 冯雨's.
        std::unique_ptr<OrvaneAppDelegate> again = AppFixture::launch(AppFixture::optionsFor(server, broker.port()));
        QTRY_VERIFY_WITH_TIMEOUT(AppFixture::mainTabs(again.get()) && AppFixture::mainTabs(again.get())->isVisible(),
                                 kStartMs);
        TabbarViewController *tabs = AppFixture::mainTabs(again.get());
        QCOMPARE(badgeOf(kPeer), 0);
        SYTabBarItem *tab = tabs->tabbar()->tabbar()->itemAtIndex(TabbarViewController::kBadgeTab);
        QTRY_COMPARE(tab->badgeLabel()->text(), QStringLiteral("13"));
        tabs->tabbar()->tabbar()->selectItemAtIndex(TabbarViewController::kBadgeTab);
        TableView *list = tabs->first()->tableView();
        QTRY_COMPARE(list->numberOfRowsInSection(0), 2);
        QMap<QString, QString> shown; // title: count shown, empty when none
        for (int row = 0; row < 2; ++row) {
            auto *cell = qobject_cast<MessageSessionCell *>(list->cellForRowAtIndexPath({0, row}));
            QVERIFY(cell);
            shown.insert(shownText(cell->titleLabel()),
                         cell->badgerNumber()->isVisible() ? shownText(cell->badgerNumber()) : QString());
        }
        QCOMPARE(shown,
                 (QMap<QString, QString>{{QStringLiteral("马骏"), QString()}, {QStringLiteral("冯雨"), "13"}}));
        again.reset();
        DataEngine::getInstance()->msgEngine()->disconnect();
    }
};

int main(int argc, char *argv[])
{
    if (argc == 6 && qstrcmp(argv[1], "--chat") == 0)
        return runApplicationWithChat(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestChatUnread tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_chatunread.moc"

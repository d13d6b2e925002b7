// The screens' request: a reply whose screen has gone or whose sign-in has changed is
// dropped, success is what the road names, the busy overlay lasts as long as the
// request, and a failure is said on the screen, an outcome not known as such.

#include "data/DataEngine.h"
#include "platform/Animations.h"
#include "platform/ProgressHUD.h"
#include "server-double/CampusServerDouble.h"
#include "support/NoticeWatch.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/ScreenRequest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
const QString kCommand = QStringLiteral("probe");
using ScreenFixture::notices;
} // namespace

class TestScreenRequest : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;

    // What became of one request.
    struct Outcome
    {
        int done = 0;
        int fail = 0;
        int replied = 0;
        QVariant data;
        ScreenRequest::Reply failure;
    };
    ScreenRequest probe(QObject *owner, const std::shared_ptr<Outcome> &outcome)
    {
        ScreenRequest request(owner, kCommand, {{QStringLiteral("q"), QStringLiteral("1")}});
        request
            .done([outcome](const QVariant &data) {
                ++outcome->done;
                outcome->data = data;
            })
            .fail([outcome](const ScreenRequest::Reply &reply) {
                ++outcome->fail;
                outcome->failure = reply;
            })
            .replied([outcome](const ScreenRequest::Reply &) { ++outcome->replied; });
        return request;
    }
    // Waits until the held replies have been answered and handed on.
    void releaseAndSettle()
    {
        QSignalSpy hook(hub, &DataEngine::replyHookRan);
        server.releaseHeldReplies();
        QTRY_VERIFY(!hook.isEmpty());
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
    }
    void init()
    {
        hub->setUserId(QStringLiteral("u1"));
        server.clearReply(kCommand);
        server.holdReplies(kCommand);
    }
    void cleanup() { server.releaseHeldReplies(); }

    void replyOfAGoneScreenIsDropped()
    {
        auto outcome = std::make_shared<Outcome>();
        auto *screen = new BaseViewController;
        probe(screen, outcome).send();
        QTRY_COMPARE(server.heldCount(), 1);
        delete screen;
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("reply of \"probe\" dropped: its screen has gone"));
        releaseAndSettle();
        QCOMPARE(outcome->done + outcome->fail + outcome->replied, 0);
    }

    // What a road's answer changes is kept whether or not its screen still waits; the
    // screen's own steps run only while it is there.
    void aRoadKeepsItsAnswerAfterItsScreenHasGone_data()
    {
        QTest::addColumn<bool>("screenStays");
        QTest::newRow("screen gone") << false;
        QTest::newRow("screen there") << true;
    }
    void aRoadKeepsItsAnswerAfterItsScreenHasGone()
    {
        QFETCH(bool, screenStays);
        auto outcome = std::make_shared<Outcome>();
        auto kept = std::make_shared<int>(0);
        auto *screen = new BaseViewController;
        CommandRoad road(kCommand);
        road.keeping([kept](const CommandRoad::Outcome &) {
            ++*kept;
            return true;
        });
        ScreenRequest(screen, std::move(road))
            .busy(screen)
            .done([outcome](const QVariant &) { ++outcome->done; })
            .replied([outcome](const ScreenRequest::Reply &) { ++outcome->replied; })
            .send();
        QTRY_COMPARE(server.heldCount(), 1);
        if (!screenStays) {
            delete screen;
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("reply of \"probe\" dropped: its screen has gone"));
        }
        releaseAndSettle();
        QCOMPARE(*kept, 1);
        QCOMPARE(outcome->done, screenStays ? 1 : 0);
        QCOMPARE(outcome->replied, screenStays ? 1 : 0);
        if (screenStays)
            delete screen;
    }

    void replyOfAnotherSignInIsDropped_data()
    {
        QTest::addColumn<QString>("nextUser");
        QTest::addColumn<bool>("withEffect");
        QTest::newRow("signed out") << QString() << false;
        QTest::newRow("another user") << QStringLiteral("u2") << false;
        QTest::newRow("the same user again") << QStringLiteral("u1") << false;
        QTest::newRow("another user, a road that keeps its answer") << QStringLiteral("u2") << true;
    }
    void replyOfAnotherSignInIsDropped()
    {
        QFETCH(QString, nextUser);
        QFETCH(bool, withEffect);
        auto outcome = std::make_shared<Outcome>();
        auto kept = std::make_shared<int>(0);
        BaseViewController screen;
        CommandRoad road(kCommand, {{QStringLiteral("q"), QStringLiteral("1")}});
        if (withEffect)
            road.keeping([kept](const CommandRoad::Outcome &) {
                ++*kept;
                return true;
            });
        ScreenRequest request(&screen, std::move(road));
        // What ends with the request ends at its answer, whatever the sign-in, on the main thread.
        auto answeredOn = std::make_shared<QList<QThread *>>();
        request.done([outcome](const QVariant &) { ++outcome->done; })
            .fail([outcome](const ScreenRequest::Reply &) { ++outcome->fail; })
            .replied([outcome](const ScreenRequest::Reply &) { ++outcome->replied; })
            .answered([answeredOn] { answeredOn->append(QThread::currentThread()); });
        request.busy(&screen).failureNotice(QStringLiteral("失败")).send();
        QTRY_COMPARE(server.heldCount(), 1);
        hub->setUserId(QString());
        hub->setUserId(nextUser);
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression("reply of \"probe\" dropped: the sign-in changed since the request"));
        releaseAndSettle();
        QCOMPARE(outcome->done + outcome->fail + outcome->replied, 0);
        QCOMPARE(*answeredOn, QList<QThread *>{qApp->thread()});
        QCOMPARE(*kept, 0);
        // The screen still there is not left covered.
        QVERIFY(ProgressHUD::allHUDsForView(&screen).isEmpty());
        QVERIFY(notices(&screen).isEmpty());
    }

    // A road that uploads first: its overlay waits for the command, and an upload that
    // comes back in another sign-in ends the road at once: told as answered (so an
    // overlay hung on it goes), nothing stored, nothing sent, nobody else told.
    void uploadAnsweredInAnotherSignInEndsTheRoad()
    {
        // In this run's own folder: another run of the suite on the machine uses a file of its own.
        const QString file = QDir(folder.path()).filePath(QStringLiteral("probe-upload.png"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(file));
        server.setUploadReply(QByteArrayLiteral("{\"STATUS\":\"SUCCEED\",\"URL\":\"/probe/1.png\"}"));
        server.holdReplies(CampusServerDouble::kUploads);
        const int sentBefore = server.count(kCommand);
        auto answered = std::make_shared<int>(0);
        auto kept = std::make_shared<int>(0);
        auto told = std::make_shared<int>(0);
        BaseViewController screen;
        CommandRoad road(kCommand);
        road.uploadingFirst(file, QStringLiteral("probe"), {{QStringLiteral("file"), file}, {QStringLiteral("filename"), QStringLiteral("probe-upload.png")}}, QStringLiteral("url"))
            .keeping([kept](const CommandRoad::Outcome &) {
                ++*kept;
                return true;
            })
            .whenAnswered([answered] { ++*answered; });
        road.start(&screen, [told](const CommandRoad::Outcome &) { ++*told; });
        QTRY_COMPARE(server.heldCount(), 1);
        hub->setUserId(QString());
        hub->setUserId(QStringLiteral("u2"));
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression("reply of \"upload\" dropped: the sign-in changed since the request"));
        server.releaseHeldReplies();
        QTRY_COMPARE(*answered, 1);
        ScreenFixture::settle(server);
        QCOMPARE(*answered, 1);
        QCOMPARE(*kept, 0);
        QCOMPARE(*told, 0);
        QCOMPARE(server.count(kCommand), sentBefore);

        // Through the screen's request: no overlay while the file goes up, and the
        // command of the other sign-in never goes out.
        hub->setUserId(QStringLiteral("u1"));
        server.holdReplies(CampusServerDouble::kUploads);
        CommandRoad second(kCommand);
        second.uploadingFirst(file, QStringLiteral("probe"), {{QStringLiteral("file"), file}, {QStringLiteral("filename"), QStringLiteral("probe-upload.png")}}, QStringLiteral("url"));
        ScreenRequest(&screen, std::move(second)).busy(&screen).send();
        QTRY_COMPARE(server.heldCount(), 1);
        QVERIFY(ProgressHUD::allHUDsForView(&screen).isEmpty());
        hub->setUserId(QStringLiteral("u2"));
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression("reply of \"upload\" dropped: the sign-in changed since the request"));
        server.releaseHeldReplies();
        ScreenFixture::settle(server);
        QCOMPARE(server.count(kCommand), sentBefore);
        QFile::remove(file);
    }

    void theSignInIsHeldToNone()
    {
        auto outcome = std::make_shared<Outcome>();
        BaseViewController screen;
        probe(&screen, outcome).beginsSignIn().send();
        QTRY_COMPARE(server.heldCount(), 1);
        hub->setUserId(QStringLiteral("u2"));
        releaseAndSettle();
        QCOMPARE(outcome->done, 1);
    }

    void successIsWhatTheRoadNames_data()
    {
        QTest::addColumn<int>("test"); // 0 none, 1 hasResult, 2 hasData
        QTest::addColumn<bool>("serverSuccess");
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<bool>("succeeded");
        const QVariant withResult = QVariantMap{{"result", "0"}};
        const QVariant withoutResult = QVariantMap{{"other", "1"}};
        QTest::newRow("flag: success") << 0 << true << withoutResult << true;
        QTest::newRow("flag: failure") << 0 << false << withResult << false;
        QTest::newRow("result entry, whatever its value") << 1 << true << withResult << true;
        QTest::newRow("result entry missing") << 1 << true << withoutResult << false;
        QTest::newRow("result entry, failed reply") << 1 << false << withResult << false;
        QTest::newRow("data present") << 2 << true << withoutResult << true;
        QTest::newRow("data missing") << 2 << true << QVariant() << false;
    }
    void successIsWhatTheRoadNames()
    {
        QFETCH(int, test);
        QFETCH(bool, serverSuccess);
        QFETCH(QVariant, data);
        QFETCH(bool, succeeded);
        server.setReply(kCommand, serverSuccess ? Reply::success(data) : Reply::failure(7, QStringLiteral("不行"), data));
        auto outcome = std::make_shared<Outcome>();
        BaseViewController screen;
        ScreenRequest request = probe(&screen, outcome);
        if (test == 1)
            request.succeedsWhen(ScreenRequest::hasResult);
        else if (test == 2)
            request.succeedsWhen(ScreenRequest::hasData);
        request.send();
        QTRY_COMPARE(server.heldCount(), 1);
        releaseAndSettle();
        QCOMPARE(outcome->done, succeeded ? 1 : 0);
        QCOMPARE(outcome->fail, succeeded ? 0 : 1);
        QCOMPARE(outcome->replied, 1);
        if (succeeded)
            QCOMPARE(outcome->data, data);
        else if (!serverSuccess)
            QCOMPARE(outcome->failure.desc.value_or(QString()), QStringLiteral("不行"));
    }

    void theOverlayLastsAsLongAsTheRequest_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("loading") << false << false;
        QTest::newRow("prompt, every overlay cleared") << true << true;
    }
    void theOverlayLastsAsLongAsTheRequest()
    {
        QFETCH(bool, prompt);
        QFETCH(bool, clearAll);
        auto outcome = std::make_shared<Outcome>();
        BaseViewController screen;
        bool coveredWhenDone = false;
        ScreenRequest request(&screen, kCommand);
        if (prompt)
            request.busy(&screen, QStringLiteral("正在加载..."), false);
        else
            request.busy(&screen);
        if (clearAll)
            request.clearingAllOverlays(false);
        request.done([&](const QVariant &) { coveredWhenDone = !ProgressHUD::allHUDsForView(&screen).isEmpty(); }).send();
        QCOMPARE(ProgressHUD::allHUDsForView(&screen).size(), 1);
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(&screen).size(), 1);
        releaseAndSettle();
        QVERIFY(!coveredWhenDone);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(&screen).isEmpty());
    }

    // A read or a change the server did not take is said in the screen's words; a change
    // that went and had no answer is not called a failure, since whether it was made is
    // not known, while a read without an answer read nothing.
    void aFailureIsSaidOnTheScreen_data()
    {
        QTest::addColumn<bool>("change"); // a road that names its intent
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QStringList>("shown");
        const QStringList failed{QStringLiteral("失败了")};
        // A refusal says the server's reason after the screen's words.
        const QStringList refused{QStringLiteral("失败了：x")};
        QTest::newRow("read failed") << false << Reply::failure(1, QStringLiteral("x")) << refused;
        QTest::newRow("read refused without a reason") << false << Reply::failure(1, QString()) << failed;
        QTest::newRow("read succeeded") << false << Reply::success() << QStringList();
        QTest::newRow("read lost") << false << Reply::drop() << failed;
        QTest::newRow("change refused") << true << Reply::failure(1, QStringLiteral("x")) << refused;
        QTest::newRow("change lost") << true << Reply::drop() << QStringList{QStringLiteral("网络超时，请稍后查看结果")};
    }
    void aFailureIsSaidOnTheScreen()
    {
        QFETCH(bool, change);
        QFETCH(Reply, reply);
        QFETCH(QStringList, shown);
        server.setReply(kCommand, reply);
        BaseViewController screen;
        CommandRoad road(kCommand);
        if (change)
            road.oneAtATime();
        bool told = false;
        ScreenRequest(&screen, std::move(road))
            .failureNotice(QStringLiteral("失败了"))
            .replied([&told](const ScreenRequest::Reply &) { told = true; })
            .send();
        QTRY_COMPARE(server.heldCount(), 1);
        server.releaseHeldReplies();
        QTRY_VERIFY(told);
        QCOMPARE(notices(&screen), shown);
    }

    // A search dropped for a newer one takes off its own overlay; the newer one's stays
    // until its own answer.
    void aDroppedRequestTakesOffOnlyItsOwnOverlay()
    {
        auto older = std::make_shared<Outcome>();
        auto newer = std::make_shared<Outcome>();
        BaseViewController screen;
        int search = 1;
        probe(&screen, older).busy(&screen).wantedWhile([&search] { return search == 1; }).send();
        QTRY_COMPARE(server.heldCount(), 1);
        search = 2;
        probe(&screen, newer).busy(&screen).send();
        QTRY_COMPARE(server.heldCount(), 2);
        const QPointer<ProgressHUD> newerOverlay = ProgressHUD::allHUDsForView(&screen).last();

        QVERIFY(server.releaseFirstHeldReply());
        QTRY_COMPARE(ProgressHUD::allHUDsForView(&screen).size(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(&screen).first(), newerOverlay.data());
        QVERIFY(newerOverlay->isShown());
        QCOMPARE(older->done + older->fail + older->replied, 0);

        releaseAndSettle();
        QCOMPARE(newer->done, 1);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(&screen).isEmpty());
    }

    // With the overlays fading as on a device: two requests of one screen answered
    // within a fade each take off their own, and back then leaves the screen.
    void twoRequestsAnsweredTogetherLeaveNoOverlay()
    {
        Animations::setEnabled(true);
        ScreenFixture::Stack stack;
        auto *below = stack.push(new BaseViewController);
        auto *screen = stack.push(new BaseViewController);
        auto first = std::make_shared<Outcome>();
        auto second = std::make_shared<Outcome>();
        probe(screen, first).busy(screen).send();
        probe(screen, second).busy(screen).send();
        QTRY_COMPARE(server.heldCount(), 2);
        QCOMPARE(ProgressHUD::allHUDsForView(screen).size(), 2);

        QVERIFY(server.releaseFirstHeldReply());
        QTRY_COMPARE(first->done, 1);
        QTest::qWait(100);
        releaseAndSettle();
        QTRY_COMPARE(second->done, 1);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        screen->btnBack();
        QTRY_COMPARE(stack.top(), below);
        Animations::setEnabled(false);
    }

    // With the overlays fading as on a device: the notice of an outcome shows alone, the
    // loading overlay of its command gone before it, whichever step says it and however
    // the overlay is taken off.
    void theNoticeOfAnOutcomeShowsAlone_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("clearAll");
        QTest::addColumn<QString>("notice");
        QTest::newRow("refused, said by the failure notice")
            << Reply::failure(1, QStringLiteral("x")) << false << QStringLiteral("失败了：x");
        QTest::newRow("done, said by the screen's step") << Reply::success() << false << QStringLiteral("好了");
        QTest::newRow("refused, every overlay taken off")
            << Reply::failure(1, QStringLiteral("x")) << true << QStringLiteral("失败了：x");
    }
    void theNoticeOfAnOutcomeShowsAlone()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, clearAll);
        QFETCH(QString, notice);
        server.setReply(kCommand, reply);
        Animations::setEnabled(true);
        const auto animationsOff = qScopeGuard([] { Animations::setEnabled(false); });
        ScreenFixture::Stack stack;
        auto *screen = stack.push(new BaseViewController);
        NoticeWatch notices(screen->window());
        ScreenRequest request(screen, kCommand);
        request.busy(screen).failureNotice(QStringLiteral("失败了")).done([screen](const QVariant &) {
            screen->showAlertHUD(QStringLiteral("好了"));
        });
        if (clearAll)
            request.clearingAllOverlays(true);
        request.send();
        QTRY_COMPARE(server.heldCount(), 1);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).first()->isVisible());
        server.releaseHeldReplies();
        QTRY_COMPARE(notices.seen().size(), 1);
        QCOMPARE(notices.seen().first().text, notice);
        QCOMPARE(notices.notAlone(), QStringList());
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
    }

    // The overlay holds the keys too: the focused controls it covers start nothing,
    // and have the keys again once it is gone.
    void theOverlayHoldsTheKeys()
    {
        ScreenFixture::Stack stack;
        auto *screen = stack.push(new BaseViewController);
        auto *button = new QPushButton(QStringLiteral("提交"), screen);
        button->setGeometry(20, 100, 120, 40);
        button->show();
        button->setFocus();
        QSignalSpy clicked(button, &QPushButton::clicked);
        probe(screen, std::make_shared<Outcome>()).busy(screen).send();
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(screen).size(), 1);
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(button, key);
        QCOMPARE(clicked.count(), 0);
        QVERIFY(button->hasFocus());

        releaseAndSettle();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(TestScreenRequest)
#include "tst_screenrequest.moc"

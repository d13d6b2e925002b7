// The chat's input bar: the frames of the list and the bar as the keyboard and the
// emoticon panel come and go, the mode switch of a person's and a public account's
// chat, the send and picture buttons trading places as text is typed, and the
// panel's emoticons and delete key in the input.

#include "ChatFixture.h"

#include "platform/PictureButton.h"
#include "support/TestDataFolder.h"
#include "widgets/chat/EmoticonText.h"

#include <QTextEdit>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;

namespace {
// The chat is 320 points wide and 568 high. The expected frames are written out from these figures
// rather than read back from the chat, so a layout that drifts shows as a difference.
constexpr int kH = 568;
// This comes to 454. The list starts at y 64 (44 + 20) and so ends at 518, which is where the 50
// point bar begins at rest. The two keep touching because both give up the same number of points.
constexpr int kTableHeight = 568 - 50 - 44 - 20;

// Every place the bar takes, in order.
class MoveLog : public QObject
{
public:
    // The log does not own the widget and the widget does not own the log. Qt drops an event
    // filter that is destroyed, so a log can be a local that goes before the bar does.
    explicit MoveLog(QWidget *watched) { watched->installEventFilter(this); }
    // One entry for each move, in the parent's coordinates. A stop that is overwritten at once
    // still leaves its entry, which a look at the final geometry would miss.
    QList<int> ys;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends the move event after the new position is set, so y() is already the place moved
        // to.
        if (event->type() == QEvent::Move)
            ys.append(static_cast<QWidget *>(watched)->y());
        // False hands the event on, so watching does not change how the bar behaves.
        return false;
    }
};
} // namespace

// Each data row runs between its own init() and cleanup(): a new user, freshly stored chat
// partners and a new stack. The server double lives for the whole run, so a reply set on it stays
// for later tests.
class TestChatInputBar : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Held by pointer so that init() can build a new stack once the user is signed in and
    // cleanup() can destroy it before the next user comes.
    std::unique_ptr<Stack> stack;
    int userCounter = 0;

    // The chat with kPeer, whom init() has stored. modeSwitch() does not use it, as it needs a
    // group and a public account as well.
    MessageViewController *openPerson()
    {
        return openChat(*stack, [](MessageViewController *c) { c->setSessInfo(sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer)); });
    }

    // A finger lifted where it went down, though the control under it moved (the bar
    // makes room for the keyboard or the panel as the press lands).
    static void tap(QWidget *control)
    {
        const QPoint local = control->rect().center();
        // The screen point has to be taken before the press. Once the press has moved the control,
        // the same local point would map to a different place on the screen.
        const QPoint global = control->mapToGlobal(local);
        QTest::mousePress(control, Qt::LeftButton, {}, local);
        // The fixed screen point is mapped back through the control's place of now. If the press
        // raised the bar by 160 points, the release arrives 160 points lower in the control's own
        // coordinates.
        QTest::mouseRelease(control, Qt::LeftButton, {}, control->mapFromGlobal(global));
    }

    // A text edit takes its mouse events on its viewport, yet the focus goes to the edit itself,
    // so the press and the check use different widgets. The check polls, as the focus may arrive a
    // little later.
    static void clickInput(MessageViewController *chat)
    {
        tap(chat->inputBar()->chatInput()->viewport());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chat->inputBar()->chatInput()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        // Nothing in this class clears the reply, so the menu query fails in every chat opened
        // here.
        server.setReply(QStringLiteral("queryMenus"), Reply::failure(2, QStringLiteral("none")));
    }

    void init()
    {
        // The counter is raised before it is used, so the first row signs in as u2021020101 and no
        // two rows share a user.
        signIn(QStringLiteral("u%1").arg(2021020100 + ++userCounter));
        storePerson(kPeer, QStringLiteral("马骏"));
        storeGroup(QStringLiteral("usergrp_1001"), QStringLiteral("星园摄影协会"));
        storeAccount(kAccount, QStringLiteral("教务通知"));
        stack = std::make_unique<Stack>();
        // Qt names a focus widget only while a window of the application is active. Without this
        // wait the focus checks could fail, or hold for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(stack->nav()));
    }

    // Qt Test calls this after a failed row too, so a chat left half way through its steps does
    // not reach the next one.
    void cleanup() { stack.reset(); }

    // Steps: "key:<k>" the keyboard opens k high, "hide" it closes, "focus" a click
    // into the input, "face" the emoticon button, "swipe" the down swipe.
    void frames_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("taken"); // points the list and the bar give up at the bottom
        QTest::addColumn<bool>("panel");

        QTest::newRow("resting") << QStringList() << 0 << false;
        QTest::newRow("keyboard 216") << QStringList{"key:216"} << 216 << false;
        QTest::newRow("keyboard 253") << QStringList{"key:253"} << 253 << false;
        QTest::newRow("keyboard, then closed") << QStringList{"key:216", "hide"} << 0 << false;
        // Focus by itself takes no room. The frames wait for keyboardWillShow(), which the test
        // calls itself, so a click with no such step leaves 0.
        QTest::newRow("a click into the input") << QStringList{"focus"} << 0 << false;
        QTest::newRow("panel") << QStringList{"face"} << 160 << true;
        QTest::newRow("panel closed again") << QStringList{"face", "face"} << 0 << false;
        // The keyboard takes the panel's place and is not stacked on it: 216 points are given up,
        // not 160 + 216 = 376.
        QTest::newRow("keyboard over the panel") << QStringList{"face", "key:216"} << 216 << false;
        QTest::newRow("input clicked with the panel open") << QStringList{"face", "focus"} << 0 << false;
        QTest::newRow("swipe down closes the panel") << QStringList{"face", "swipe"} << 0 << false;
        QTest::newRow("swipe down closes the keyboard") << QStringList{"focus", "key:216", "swipe"} << 0 << false;
    }

    // Plays the row's steps on a newly opened chat and looks at the frames once, after the last
    // step. The places passed on the way are the matter of emoticonButtonClosesTheKeyboardFirst().
    void frames()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, taken);
        QFETCH(bool, panel);
        MessageViewController *chat = openPerson();
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("key:")))
                chat->inputBar()->keyboardWillShow(step.mid(4).toInt());
            else if (step == QLatin1String("hide"))
                chat->inputBar()->keyboardWillHide();
            else if (step == QLatin1String("focus"))
                clickInput(chat);
            else if (step == QLatin1String("face"))
                tap(chat->inputBar()->faceBtn());
            else if (step == QLatin1String("swipe"))
                chat->handleSwipeFrom();
        }
        // With the panel open, taken is 160: the list is 454 - 160 = 294 high and ends at 358, and
        // the bar's top is 568 - 50 - 160 = 358 too.
        QCOMPARE(chat->messageTableview()->geometry(), QRect(0, 64, 320, kTableHeight - taken));
        QCOMPARE(chat->inputBar()->geometry(), QRect(0, kH - 50 - taken, 320, 50));
        const ZBMessageManagerFaceView *face = chat->inputBar()->faceView();
        // A chat may have no panel object yet, which counts as no panel shown.
        QCOMPARE(face && face->isVisibleTo(chat), panel);
        // A panel that exists keeps its place at the bottom even while hidden, so the rows that
        // close it check this as well.
        if (face)
            QCOMPARE(face->geometry(), QRect(0, kH - 160, 320, 160));
        // The row that clicks into the input before the swipe is the one that gives this check its
        // force: there the swipe has a focus to take away.
        if (steps.contains(QStringLiteral("swipe")))
            QVERIFY(QApplication::focusWidget() != chat->inputBar()->chatInput());
    }

    void emoticonButtonClosesTheKeyboardFirst()
    {
        MessageViewController *chat = openPerson();
        clickInput(chat);
        chat->inputBar()->keyboardWillShow(216);
        QCOMPARE(chat->inputBar()->y(), kH - 50 - 216);
        // Started once the bar already stands at 568 - 50 - 216 = 302, so the log holds just the
        // moves that the tap causes.
        MoveLog log(chat->inputBar());

        // Both stops are required, 518 and then 358. A bar that went straight from 302 to 358
        // would end in the right place but leave a single entry.
        tap(chat->inputBar()->faceBtn());
        // The keyboard goes (the resting frames), then the panel comes.
        QCOMPARE(log.ys, (QList<int>{kH - 50, kH - 210}));
        QVERIFY(QApplication::focusWidget() != chat->inputBar()->chatInput());
        QVERIFY(chat->inputBar()->faceView()->isVisibleTo(chat));
        QCOMPARE(chat->messageTableview()->height(), kTableHeight - 160);
    }

    void modeSwitch_data()
    {
        QTest::addColumn<QVariantMap>("info");
        // Three pictures cover two presses. The third equals the first, as the second press leads
        // back to where the chat began.
        QTest::addColumn<QStringList>("images"); // the switch's picture at first and after each press
        QTest::newRow("person") << sessInfo("p2p", "2", "xyu_cs_" + kPeer, kPeer)
                                << QStringList{"chatting_setmode_voice_btn_normal", "chatting_setmode_keyboard_btn_normal",
                                               "chatting_setmode_voice_btn_normal"};
        QTest::newRow("group") << sessInfo("p2g", "1", "usergrp_1001", "usergrp_1001")
                               << QStringList{"chatting_setmode_voice_btn_normal", "chatting_setmode_keyboard_btn_normal",
                                              "chatting_setmode_voice_btn_normal"};
        QTest::newRow("public account") << sessInfo("p2p", "3", kAccount, kAccount)
                                        << QStringList{"mmfooter_listtotexticon_normal", "mmfooter_texttolisticon_normal",
                                                       "mmfooter_listtotexticon_normal"};
    }

    void modeSwitch()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QStringList, images);
        MessageViewController *chat = openChat(*stack, [&](MessageViewController *c) { c->setSessInfo(info); });
        // The chat's own menu decides which set of checks applies, so the data rows need no column
        // for it.
        const bool account = chat->menuPublic() != nullptr;
        PictureButton *switchButton = chat->inputBar()->switchButton();
        QCOMPARE(switchButton->backgroundImageName(), images.at(0));
        QCOMPARE(switchButton->geometry(), QRect(5, 5, 40, 40));
        // Text mode at first: the input, the emoticon and the picture buttons.
        QVERIFY(chat->inputBar()->chatInput()->isVisibleTo(chat));
        QVERIFY(chat->inputBar()->faceBtn()->isVisibleTo(chat));
        QVERIFY(chat->inputBar()->pictureBtn()->isVisibleTo(chat));
        QVERIFY(!chat->inputBar()->sayButton()->isVisibleTo(chat));
        QVERIFY(!chat->inputBar()->sendButton()->isVisibleTo(chat));
        // An account starts with its menu showing. In the other chats the input is given the focus
        // here, so that the later check that voice mode takes it away has something to prove.
        if (account)
            QVERIFY(chat->menuPublic()->isVisibleTo(chat));
        else
            clickInput(chat);

        QTest::mouseClick(switchButton, Qt::LeftButton);
        QCOMPARE(switchButton->backgroundImageName(), images.at(1));
        if (account) {
            // The menu goes and uncovers the input.
            QVERIFY(!chat->menuPublic()->isVisibleTo(chat));
            QVERIFY(chat->inputBar()->chatInput()->isVisibleTo(chat));
        } else {
            // Voice mode: hold to talk, the picture button, and the keyboard closed.
            QVERIFY(chat->inputBar()->sayButton()->isVisibleTo(chat));
            QVERIFY(chat->inputBar()->pictureBtn()->isVisibleTo(chat));
            QVERIFY(!chat->inputBar()->chatInput()->isVisibleTo(chat));
            QVERIFY(!chat->inputBar()->faceBtn()->isVisibleTo(chat));
            QVERIFY(!chat->inputBar()->sendButton()->isVisibleTo(chat));
            QVERIFY(QApplication::focusWidget() != chat->inputBar()->chatInput());
            QCOMPARE(chat->inputBar()->y(), kH - 50);
            QCOMPARE(chat->inputBar()->sayButton()->text(), QStringLiteral("按住 说话"));
            // Compares pointers: the recorder must hold the very button the bar shows, not one
            // that looks the same. The cast just gives both sides one type.
            QCOMPARE(chat->inputBar()->mp3RecordView()->sayButton(), static_cast<QAbstractButton *>(chat->inputBar()->sayButton()));
        }

        QTest::mouseClick(switchButton, Qt::LeftButton);
        QCOMPARE(switchButton->backgroundImageName(), images.at(2));
        if (account) {
            QVERIFY(chat->menuPublic()->isVisibleTo(chat));
        } else {
            QVERIFY(chat->inputBar()->chatInput()->isVisibleTo(chat));
            QVERIFY(chat->inputBar()->faceBtn()->isVisibleTo(chat));
            QVERIFY(chat->inputBar()->pictureBtn()->isVisibleTo(chat));
            QVERIFY(!chat->inputBar()->sayButton()->isVisibleTo(chat));
        }
    }

    // The panel is first proved open, so the closing is real: the bar comes down from 358 to 518
    // and the shown flag is cleared together with it.
    void voiceModeClosesThePanel()
    {
        MessageViewController *chat = openPerson();
        tap(chat->inputBar()->faceBtn());
        QVERIFY(chat->inputBar()->faceView()->isVisibleTo(chat));
        QTest::mouseClick(chat->inputBar()->switchButton(), Qt::LeftButton);
        QVERIFY(!chat->inputBar()->faceViewShown());
        QCOMPARE(chat->inputBar()->y(), kH - 50);
    }

    void sendAndPictureButtons_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("send");
        QTest::newRow("nothing") << QString() << false;
        QTest::newRow("spaces") << "   " << false;
        // Line breaks count as blank, like spaces, so the rule is whether anything remains once
        // the text is trimmed.
        QTest::newRow("spaces and line breaks") << " \n \n" << false;
        QTest::newRow("one letter among spaces") << "  a " << true;
        QTest::newRow("Chinese") << "你好" << true;
        QTest::newRow("an emoticon token") << "${微笑}" << true;
    }

    void sendAndPictureButtons()
    {
        QFETCH(QString, typed);
        QFETCH(bool, send);
        MessageViewController *chat = openPerson();
        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), typed, false);
        // The input must keep the blanks exactly as typed. If it dropped them, the rows of spaces
        // would test an empty input over again.
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), typed);
        QCOMPARE(chat->inputBar()->sendButton()->isVisibleTo(chat), send);
        QCOMPARE(chat->inputBar()->pictureBtn()->isVisibleTo(chat), !send);
        // They share one place.
        QCOMPARE(chat->inputBar()->sendButton()->geometry(), chat->inputBar()->pictureBtn()->geometry());
        // The x works out at 275, so the button ends at 315, 5 points short of the right edge.
        QCOMPARE(chat->inputBar()->sendButton()->geometry(), QRect(320 - 145 + 100, 5, 40, 40));

        // Taken away again, the picture button returns.
        chat->inputBar()->chatInput()->clear();
        // The text was cleared from code and not by keys, so the buttons have to follow every
        // change of the text and not just typing.
        QVERIFY(!chat->inputBar()->sendButton()->isVisibleTo(chat));
        QVERIFY(chat->inputBar()->pictureBtn()->isVisibleTo(chat));
    }

    void panelKeys_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty stays empty") << QString() << QString();
        QTest::newRow("two letters leave the first") << "ab" << "a";
        // The delete key knows nothing of tokens. Six characters become five, and what is left
        // stays in the input as plain text.
        QTest::newRow("a token loses its closing brace only") << "x${微笑}" << "x${微笑";
        // The emoji is two UTF-16 units. Taking off one unit would leave half a surrogate pair
        // behind the letter.
        QTest::newRow("an emoji beyond the basic plane goes whole") << QStringLiteral("a😀") << "a";
        QTest::newRow("a Chinese character") << "你好" << "你";
    }

    void panelKeys()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        // The text function is checked by itself first, so a failure further down points to the
        // key or the input and not to the cutting.
        QCOMPARE(EmoticonText::removingLastCharacter(before), after);

        // Through the panel's own delete key (tag 0) on the chat's input.
        MessageViewController *chat = openPerson();
        chat->inputBar()->chatInput()->setPlainText(before);
        tap(chat->inputBar()->faceBtn());
        QAbstractButton *deleteKey = chat->inputBar()->faceView()->pages().first()->buttons().at(20);
        QTest::mouseClick(deleteKey, Qt::LeftButton);
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), after);
        // The buttons must follow a deletion made from the panel too: "ab" leaves "a" and the send
        // button stays, while an empty input shows none.
        QCOMPARE(chat->inputBar()->sendButton()->isVisibleTo(chat), !after.trimmed().isEmpty());
    }

    void emoticonIsAppended()
    {
        MessageViewController *chat = openPerson();
        ScreenFixture::typeInto(chat->inputBar()->chatInput()->viewport(), QStringLiteral("hi"), false);
        tap(chat->inputBar()->faceBtn());
        chat->inputBar()->sendTheFaceStr(QStringLiteral("${微笑}"), false);
        // The token goes behind what was typed and replaces nothing, though the panel was opened
        // in between.
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), QStringLiteral("hi${微笑}"));
        // A picture the map does not name adds nothing.
        chat->inputBar()->sendTheFaceStr(std::nullopt, false);
        QCOMPARE(chat->inputBar()->chatInput()->toPlainText(), QStringLiteral("hi${微笑}"));
        QVERIFY(chat->inputBar()->sendButton()->isVisibleTo(chat));
    }
};

// Makes the application object that widgets need. The moc include after it is required because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestChatInputBar)
#include "tst_chatinputbar.moc"

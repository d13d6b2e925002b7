// The personal-label screens against the campus-server double: the stored labels as
// round buttons on the sphere and as ticked rows (split at "，" or ","), pressing a
// label, ticking rows off and on, and the submit that stores what the server took.


#include "me/AddPersonalLabelViewController.h"
#include "me/PersonalLabelViewController.h"
#include "platform/ImageView.h"
#include "platform/ProgressHUD.h"
#include "platform/TagSphereView.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;

namespace {
// The screens here don't need the "result" in it: the row "taken without a result" succeeds with
// empty data.
const QVariantMap kSaved{{QStringLiteral("result"), QStringLiteral("1")}};
}

// Unlike the tests of the personal centre, these get their stack from init() and push the screens
// themselves. Stored labels have to be set before the push, so that the new screen finds them.
class TestPersonalLabels : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Shared by the whole run, so the reply for "updateUserInfo" is cleared after each test.
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // Reads the ticks from the row cells and not from personallabel(), so that a test can compare
    // what the user sees with the selection behind it. Each row of section 0 must be a
    // selectMemberTableViewCell, since the result of the cast is used without a check.
    QList<bool> ticks(AddPersonalLabelViewController *screen)
    {
        QList<bool> shown;
        TableView *table = screen->tabview();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            shown.append(qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, row}))
                             ->isContactSelected());
        return shown;
    }

    // Collects the titles in row order and without sorting, because the order of the rows is part
    // of what the tests check.
    QStringList rowTitles(AddPersonalLabelViewController *screen)
    {
        QStringList titles;
        TableView *table = screen->tabview();
        for (int row = 0; row < table->numberOfRowsInSection(0); ++row)
            titles.append(shownText(
                qobject_cast<selectMemberTableViewCell *>(table->cellForRowAtIndexPath({0, row}))->titleLabel()));
        return titles;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(ScreenFixture::serveHub(server));
    }

    // The fresh start comes before the stack, so that no screen is built on values left by the
    // previous row.
    void init()
    {
        ScreenFixture::freshStart(server);
        stack = std::make_unique<ScreenFixture::Stack>();
    }

    void cleanup()
    {
        stack.reset();
        server.clearReply(QStringLiteral("updateUserInfo"));
    }

    // Both kinds of comma split the text, and an empty piece gives no label: "摄影，" is one label,
    // not two. An empty value and an absent one both give an empty list.
    void storedLabels_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("full-width commas") << QVariant("摄影，旅行，编程") << QStringList{"摄影", "旅行", "编程"};
        QTest::newRow("commas") << QVariant("摄影,旅行") << QStringList{"摄影", "旅行"};
        QTest::newRow("a trailing comma") << QVariant("摄影，") << QStringList{"摄影"};
        // The text must come back letter for letter on the button and in the row. Taken as rich
        // text it would show as a bold x.
        QTest::newRow("a label that looks like markup") << QVariant("<b>x</b>") << QStringList{"<b>x</b>"};
        QTest::newRow("empty") << QVariant("") << QStringList();
        QTest::newRow("absent") << QVariant() << QStringList();
    }

    // Follows one stored text through both screens: first as buttons on the sphere, then, through
    // the add button, as rows of the list. The two have to split it alike, so both are compared
    // with the same labels.
    void storedLabels()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, labels);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), stored);
        auto *sphere = stack->push(new PersonalLabelViewController);
        QStringList shown;
        // The buttons are compared in the order they come, so they have to keep the order of the
        // stored text.
        for (QAbstractButton *button : sphere->labelButtons()) {
            shown.append(button->text());
            QCOMPARE(button->parentWidget(), sphere->sphereView());
        }
        QCOMPARE(shown, labels);
        // The sphere turns even in the rows without labels.
        QVERIFY(sphere->sphereView()->isRotating());
        // The head image sits on the sphere whether or not there are labels.
        QCOMPARE(sphere->userimage()->parentWidget(), sphere->sphereView());
        QCOMPARE(sphere->sphereView()->geometry(), QRect(0, 114, 220, 469));

        QTest::mouseClick(sphere->addLabelBtn(), Qt::LeftButton);
        auto *list = qobject_cast<AddPersonalLabelViewController *>(stack->top());
        QVERIFY(list);
        QCOMPARE(rowTitles(list), labels);
        // Builds a list with as many ticks as there are labels: whatever is stored starts out
        // chosen.
        QCOMPARE(ticks(list), QList<bool>(labels.size(), true));
        QCOMPARE(list->personallabel(), labels);
    }

    // A press stops the sphere and enlarges the label, and a release on the label undoes both. The
    // second half shows that a release elsewhere undoes neither.
    void pressingALabel()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("摄影，旅行"));
        auto *screen = stack->push(new PersonalLabelViewController);
        TagSphereView *sphere = screen->sphereView();
        QAbstractButton *label = screen->labelButtons().first();
        const QPoint inside = label->rect().center();

        QTest::mousePress(label, Qt::LeftButton, {}, inside);
        QVERIFY(!sphere->isRotating());
        QCOMPARE(sphere->tagScale(label), PersonalLabelViewController::kPressedScale);
        // The centre is asked for again instead of reusing the earlier point, since the press has
        // enlarged the label.
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
        QCOMPARE(sphere->tagScale(label), 1.0);
        QVERIFY(sphere->isRotating());

        // Lifted outside the label: it stays large and the sphere stays still.
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
        // The point is in the label's own coordinates, so negative values lie above and to the
        // left of it.
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(-200, -200));
        QCOMPARE(sphere->tagScale(label), PersonalLabelViewController::kPressedScale);
        QVERIFY(!sphere->isRotating());
    }

    // The screen keeps two lists: personallabelold() as loaded, which the rows follow, and
    // personallabel(), which changes with the ticks. Unticking removes an entry from the second,
    // and ticking adds it at the end.
    void rowsTickOffAndOn()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("摄影，旅行，编程"));
        auto *list = stack->push(new AddPersonalLabelViewController);
        // Takes 摄影 out of the selection, which leaves 旅行 and 编程, while its row stays in the table
        // without a tick.
        list->tabview()->tapRowAtIndexPath({0, 0});
        QCOMPARE(list->personallabel(), (QStringList{"旅行", "编程"}));
        QCOMPARE(ticks(list), (QList<bool>{false, true, true}));
        list->tabview()->tapRowAtIndexPath({0, 0});
        // Ticked again, it comes last; the rows keep their order.
        QCOMPARE(list->personallabel(), (QStringList{"旅行", "编程", "摄影"}));
        QCOMPARE(ticks(list), (QList<bool>{true, true, true}));
        QCOMPARE(rowTitles(list), (QStringList{"摄影", "旅行", "编程"}));
        QCOMPARE(list->personallabelold(), (QStringList{"摄影", "旅行", "编程"}));
    }

    // A tick shows whether the label's text is in the selection, not which row was tapped. From
    // 摄影, 摄影 the first tap leaves one entry, so both rows still find it. The second tap leaves
    // none, and both lose their tick.
    void twoEqualLabelsTurnTogether()
    {
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("摄影，摄影"));
        auto *list = stack->push(new AddPersonalLabelViewController);
        list->tabview()->tapRowAtIndexPath({0, 1});
        // Each tap takes one entry away: both rows still show it until the second.
        QCOMPARE(ticks(list), (QList<bool>{true, true}));
        list->tabview()->tapRowAtIndexPath({0, 0});
        QCOMPARE(ticks(list), (QList<bool>{false, false}));
    }

    // The test moves 摄影 to the end before it submits, so the text sent differs in order from the
    // stored one. It is also joined with ",", although it was stored with "，", so a refused row
    // can be told by its untouched full-width commas.
    void submit_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("typed"); // into the custom-label field
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("notice");
        QTest::newRow("taken") << Reply::success(kSaved) << "" << "旅行,编程,摄影" << "旅行,编程,摄影"
                               << "提交成功！";
        // The blanks around the typed text are dropped, and the label is added after the chosen
        // ones.
        QTest::newRow("with a label of the user's own")
            << Reply::success(kSaved) << "  篮球 " << "旅行,编程,摄影,篮球" << "旅行,编程,摄影,篮球" << "提交成功！";
        // A typed label that is already in the selection is not sent twice.
        QTest::newRow("a typed label already chosen")
            << Reply::success(kSaved) << "编程" << "旅行,编程,摄影" << "旅行,编程,摄影" << "提交成功！";
        // The server's reason is added to the notice, and the stored text keeps its old order and
        // commas.
        QTest::newRow("refused") << Reply::failure(2, QStringLiteral("没有要修改的信息")) << "" << "旅行,编程,摄影"
                                 << "摄影，旅行，编程" << "提交失败！没有要修改的信息";
        // The labels count the success flag alone.
        QTest::newRow("taken without a result") << Reply::success(QVariantMap()) << "" << "旅行,编程,摄影"
                                                << "旅行,编程,摄影" << "提交成功！";
        // Sent, and no answer came: whether the labels were taken is not known, and they
        // are kept as asked (no read tells them; a lost answer is most often a change made).
        QTest::newRow("connection dropped") << Reply::drop() << "" << "旅行,编程,摄影" << "旅行,编程,摄影"
                                            << "网络超时，请稍后查看结果";
    }

    void submit()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        QFETCH(QString, notice);
        server.setReply(QStringLiteral("updateUserInfo"), reply);
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("摄影，旅行，编程"));
        auto *list = stack->push(new AddPersonalLabelViewController);
        // Two taps on the first row untick and tick it again. All three labels are chosen as
        // before, but in the new order 旅行, 编程, 摄影.
        list->tabview()->tapRowAtIndexPath({0, 0});
        list->tabview()->tapRowAtIndexPath({0, 0});
        QCOMPARE(list->userlabel()->placeholderText(), QStringLiteral("自定义标签"));
        // With nothing to type the field is left untouched, so that it still holds what it had
        // when the screen opened.
        if (!typed.isEmpty())
            ScreenFixture::typeInto(list->userlabel(), typed, false);
        QTest::mouseClick(list->btAddLabel(), Qt::LeftButton);
        QCOMPARE(ProgressHUD::allHUDsForView(list).size(), 1);
        // Compares the whole list of notices, so a second one would fail the test as well.
        QTRY_COMPARE(ScreenFixture::notices(list), QStringList{notice});
        QCOMPARE(server.requests(QStringLiteral("updateUserInfo")).first().data,
                 (QVariantMap{{QStringLiteral("userTags"), sent}}));
        // Read without waiting: the labels must be stored by the time the notice shows.
        QCOMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), stored);
        QTRY_VERIFY(ProgressHUD::allHUDsForView(list).isEmpty());
        // The screen stays, with its selection.
        QCOMPARE(stack->top(), list);
        // The typed label is sent and stored but doesn't join the selection: in the 篮球 row four
        // labels went out, and three remain chosen here.
        QCOMPARE(list->personallabel(), (QStringList{"旅行", "编程", "摄影"}));
    }

    // Typing a second label must not add to the first. The field is emptied when editing begins
    // again, so the first text has to be used before the user returns to the field.
    void fieldStartsEmptyWhenEditingBegins()
    {
        auto *list = stack->push(new AddPersonalLabelViewController);
        ScreenFixture::typeInto(list->userlabel(), QStringLiteral("篮球"), false);
        QCOMPARE(list->userlabel()->text(), QStringLiteral("篮球"));
        // The focus has to leave the field first, because only gaining it again begins a new edit.
        list->setFocus();
        QTRY_VERIFY(!list->userlabel()->hasFocus());
        ScreenFixture::typeInto(list->userlabel(), QStringLiteral("足球"), false);
        QCOMPARE(list->userlabel()->text(), QStringLiteral("足球"));
    }

    // Checks that the two screens meet in the stored value: the sphere opened after the submit
    // reads what the submit stored, without being told by the list.
    void submittedLabelsShowOnTheNextSphere()
    {
        server.setReply(QStringLiteral("updateUserInfo"), Reply::success(kSaved));
        ScreenFixture::setGlobal(QStringLiteral("LOGIN_USER_TAGS"), QStringLiteral("摄影，旅行"));
        auto *list = stack->push(new AddPersonalLabelViewController);
        // Unticks 旅行, so that 摄影 alone is sent and stored.
        list->tabview()->tapRowAtIndexPath({0, 1});
        QTest::mouseClick(list->btAddLabel(), Qt::LeftButton);
        // The store changes when the answer arrives. A sphere pushed before that would still show
        // both labels.
        QTRY_COMPARE(ScreenFixture::global(QStringLiteral("LOGIN_USER_TAGS")), QStringLiteral("摄影"));
        auto *sphere = stack->push(new PersonalLabelViewController);
        QCOMPARE(sphere->labelButtons().size(), 1);
        QCOMPARE(sphere->labelButtons().first()->text(), QStringLiteral("摄影"));
    }
};

QTEST_MAIN(TestPersonalLabels)
#include "tst_personallabels.moc"

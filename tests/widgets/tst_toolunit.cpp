// The shell's small helpers: screens made by registered class name only, the blank
// test, date texts in a Chinese locale, the stored clearing flag, text measuring, the
// alert, the two overlays over the window, and the check box's delegate calls.

#include "base/UserDefaults.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/ScreenFactory.h"
#include "widgets/screen/ToolUnit.h"
#include "widgets/controls/UICheckBox.h"

#include <QtTest>

namespace {
// Calls the helpers of ToolUnit with fixed input and compares exact results, then checks its
// overlays and UICheckBox through their state and delegate calls. initTestCase() runs once and
// sets what the whole process shares: the registered screen NamedScreen and the default locale, on
// which the screen and date tests depend. cleanup() runs after each test, a failed one included,
// so a dialog left open cannot reach the next.
class NamedScreen : public ViewController
{
    Q_OBJECT
};

struct CheckBoxOwner : UICheckBoxDelegate
{
    void didSelectedCheckBox(UICheckBox *box, bool checked) override { calls.append({box, checked}); }
    QList<QPair<UICheckBox *, bool>> calls;
};
}

class TestToolUnit : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    void initTestCase()
    {
        ScreenFactory::registerScreen(QStringLiteral("NamedScreen"), [] { return new NamedScreen; });
        // The date texts below expect the Chinese 上午 and 下午, whatever locale the machine has.
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    }

    void cleanup()
    {
        for (ChoiceDialog *dialog : ChoiceDialog::visibleDialogs())
            delete static_cast<QWidget *>(dialog);
    }

    void screensByName()
    {
        std::unique_ptr<ViewController> screen(ToolUnit::loadFromVC(QStringLiteral("NamedScreen")));
        QVERIFY(qobject_cast<NamedScreen *>(screen.get()));
        std::unique_ptr<ViewController> fromLayout(ToolUnit::loadFromNib(QStringLiteral("NamedScreen")));
        QVERIFY(qobject_cast<NamedScreen *>(fromLayout.get()));
        std::unique_ptr<NavigationController> nav(ToolUnit::loadFromNav(QStringLiteral("NamedScreen")));
        QVERIFY(nav);
        QVERIFY(qobject_cast<NamedScreen *>(nav->topViewController()));
        QCOMPARE(nav->viewControllers().size(), 1);

        // Only registered names: anything else makes nothing, and says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no screen registered under.*QProcess")));
        // ignoreMessage() has to come before the call it covers, and the test fails if the warning
        // never arrives. QProcess is a real Qt class, so the refusal shows that the registry
        // decides, not whether a class exists.
        QVERIFY(!ToolUnit::loadFromVC(QStringLiteral("QProcess")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no screen registered")));
        QVERIFY(!ToolUnit::loadFromNav(QStringLiteral("LoginMainViewController")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no screen registered")));
        // The name only starts like the registered one; a partial match makes nothing.
        QVERIFY(!ToolUnit::loadFromNib(QStringLiteral("NamedScreenBody"), QStringLiteral("")));
        ToolUnit unit;
        QVERIFY(!unit.loadTabBar(QStringLiteral("NamedScreen")));
    }

    void blankTexts_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("blank");
        QTest::newRow("missing") << std::optional<QString>() << true;
        QTest::newRow("empty") << std::optional<QString>(QString()) << true;
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   ")) << true;
        QTest::newRow("blanks and tabs") << std::optional<QString>(QStringLiteral(" \t ")) << true;
        QTest::newRow("a letter among blanks") << std::optional<QString>(QStringLiteral(" a ")) << false;
        // A line break and the ideographic space count as text. QString::trimmed() strips both, so
        // a check built on it would fail these two rows.
        QTest::newRow("a line break") << std::optional<QString>(QStringLiteral("\n")) << false;
        QTest::newRow("an ideographic space") << std::optional<QString>(QStringLiteral("\u3000")) << false;
    }

    void blankTexts()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, blank);
        QCOMPARE(ToolUnit::checkEmptyOrWhitespace(text), blank);
    }

    void dateTexts()
    {
        const QString wire = QStringLiteral("2015-06-03 08:00:00");
        QCOMPARE(ToolUnit::monthDayFromTime(wire), QStringLiteral("6月3日"));
        QCOMPARE(ToolUnit::hourSecondFromTime(wire), QStringLiteral("08:00"));
        const std::optional<QDateTime> date = ToolUnit::dateFromString(wire);
        QVERIFY(date);
        QCOMPARE(*date, QDateTime(QDate(2015, 6, 3), QTime(8, 0)));
        // Drops the seconds; stringFromDateLength() keeps them and gives back the wire text
        // unchanged.
        QCOMPARE(ToolUnit::stringFromDate(*date), QStringLiteral("2015-06-03 08:00"));
        QCOMPARE(ToolUnit::stringFromDateLength(*date), wire);
        // The month has no leading zero but the day has one, unlike the 6月3日 of
        // monthDayFromTime().
        QCOMPARE(ToolUnit::yearMonthDayFromDate(*date), QStringLiteral("2015年6月03日 上午8:00"));
        // The hour just after noon counts as 0, so 12:05 reads 下午0:05, not 下午12:05.
        QCOMPARE(ToolUnit::yearMonthDayFromDate(QDateTime(QDate(2015, 12, 25), QTime(12, 5))),
                 QStringLiteral("2015年12月25日 下午0:05"));
        // A text of another pattern is no date.
        QVERIFY(!ToolUnit::dateFromString(QStringLiteral("20150603080000000")));
        // Text that cannot be read as a time gives an empty string here, where dateFromString()
        // gives no value.
        QCOMPARE(ToolUnit::monthDayFromTime(QStringLiteral("昨天")), QString());
    }

    void clearingFlag()
    {
        // Starting from an empty store shows that a flag never written reads as false.
        UserDefaults::standard().clear();
        QVERIFY(!ToolUnit::getIsClearTableCatchData());
        ToolUnit::setIsClearTableCatchData(true);
        QVERIFY(ToolUnit::getIsClearTableCatchData());
        // The flag is stored as the number 1, which anything else that reads this key has to
        // expect.
        QCOMPARE(UserDefaults::standard().value(QStringLiteral("isClearTableCatch")), QVariant(1));
        ToolUnit::setIsClearTableCatchData(false);
        QVERIFY(!ToolUnit::getIsClearTableCatchData());
    }

    void textMeasuring()
    {
        QFont font;
        font.setPixelSize(14);
        const QString text = QStringLiteral("校园新闻 今天 下午 三点 在 图书馆 报告厅 举行 学术 讲座 欢迎 参加");
        const QSizeF oneLine = ToolUnit::sizeOfText(QStringLiteral("校园"), font, 300);
        const QSizeF wrapped = ToolUnit::sizeOfText(text, font, 100);
        QVERIFY(wrapped.width() <= 100);
        // The 27 characters at about 14 pixels each need some 378, so close to four lines of 100;
        // asking for three leaves room for differences between fonts.
        QVERIFY(wrapped.height() >= 3 * oneLine.height());
    }

    void alertAndOverlays()
    {
        QWidget window;
        window.resize(320, 568);
        window.show();
        window.activateWindow();
        // ToolUnit is never handed this window and has to find it, so the test waits until it is
        // the active one.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        ToolUnit::alert(QStringLiteral("提示"), QStringLiteral("网络不可用"));
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        AlertView *alert = AlertView::visibleAlerts().first();
        QCOMPARE(alert->title(), QStringLiteral("提示"));
        QCOMPARE(alert->message(), QStringLiteral("网络不可用"));
        QCOMPARE(alert->buttonTitles(), QStringList{QStringLiteral("关闭")});
        alert->pressButtonAtIndex(0);

        ToolUnit unit;
        ProgressHUD *plain = unit.HUD();
        QVERIFY(plain);
        QCOMPARE(plain->parentWidget(), &window);
        QCOMPARE(unit.HUD(), plain);
        // Text mode is set so that the return to Indeterminate after hiding can be seen.
        plain->setMode(ProgressHUD::Text);
        plain->show(false);

        unit.showWithCustomView(QStringLiteral("保存成功"));
        // A QPointer turns null when its overlay is deleted, which is how the test sees that it is
        // gone.
        QPointer<ProgressHUD> custom = unit.HUDCustom();
        QVERIFY(custom && custom->isShown());
        QCOMPARE(custom->labelText(), QStringLiteral("保存成功"));
        QCOMPARE(custom->mode(), ProgressHUD::CustomView);
        QCOMPARE(custom->parentWidget(), &window);
        // Hiding the plain overlay drops the picture overlay showing now.
        unit.HUDHide();
        QVERIFY(!plain->isShown());
        // The deletion and the mode reset may come only after HUDHide() has returned, so both are
        // waited for with the event loop running.
        QTRY_VERIFY(!custom);
        QTRY_COMPARE(plain->mode(), ProgressHUD::Indeterminate);
        // The next notice gets a new picture overlay, which goes by itself.
        unit.showWithCustomView(QStringLiteral("已删除"));
        QPointer<ProgressHUD> next = unit.HUDCustom();
        QVERIFY(next);
        // QTRY_VERIFY waits five seconds by default, so the notice has to end within that time.
        QTRY_VERIFY(!next);
    }

    void checkBox()
    {
        // Declared before the box, so the delegate outlives it.
        CheckBoxOwner owner;
        UICheckBox box(&owner);
        box.setText(QStringLiteral("记住密码"));
        box.resize(120, 30);
        QVERIFY(!box.isChecked());
        // The same value from code: nothing to tell.
        box.setChecked(false);
        QVERIFY(owner.calls.isEmpty());
        box.setChecked(true);
        QCOMPARE(owner.calls.size(), 1);
        QCOMPARE(owner.calls.last(), qMakePair(&box, true));
        // A tap always flips and tells.
        QTest::mouseClick(&box, Qt::LeftButton);
        QVERIFY(!box.isChecked());
        QCOMPARE(owner.calls.size(), 2);
        QCOMPARE(owner.calls.last(), qMakePair(&box, false));
        // With no position given the click lands in the middle of the box, on the title, so the
        // title is tappable as well as the picture.
        QTest::mouseClick(&box, Qt::LeftButton);
        QCOMPARE(owner.calls.last(), qMakePair(&box, true));
        // The picture is 20 high in a row of 30, so y is (30 - 20) / 2 = 5. The title starts 5
        // after the picture, at 25, and takes the remaining 95.
        QCOMPARE(UICheckBox::imageRectForContentRect(box.rect()), QRect(0, 5, 20, 20));
        QCOMPARE(UICheckBox::titleRectForContentRect(box.rect()), QRect(25, 0, 95, 30));
        // Without a delegate a tap still flips.
        box.setDelegate(nullptr);
        QTest::mouseClick(&box, Qt::LeftButton);
        QVERIFY(!box.isChecked());
        QCOMPARE(owner.calls.size(), 3);
        box.setUserInfo(QVariantMap{{QStringLiteral("id"), 7}});
        QCOMPARE(box.userInfo().toMap().value(QStringLiteral("id")).toInt(), 7);
    }
};

QTEST_MAIN(TestToolUnit)
#include "tst_toolunit.moc"

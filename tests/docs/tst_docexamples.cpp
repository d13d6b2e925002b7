// The examples of docs/architecture.md are code of the house: each is compiled here, and
// the test checks the page still shows each one as it stands below, so neither drifts.

#include "data/roads/GroupRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "widgets/BaseViewController.h"
#include "widgets/Routes.h"
#include "widgets/ScreenRequest.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// ---- the page's examples, as they stand on it ----

// data/roads: what the answer changes, for every screen that mutes a group.
CommandRoad muting(const QString &rowKey, const QString &groupId, bool muted)
{
    const QString flag = muted ? QStringLiteral("0") : QStringLiteral("1");
    CommandRoad road(QStringLiteral("updateUsrGrpNotifyStatus"),
                     {{QStringLiteral("isNotify"), flag}, {QStringLiteral("groupId"), groupId}});
    road.succeedsWhen(CommandRoad::hasResult).keeping([rowKey, groupId, flag](const CommandRoad::Outcome &) {
        MessageSessionDao::setSessionRemind(SessionIds::ofGroup(groupId), flag);
        return ContactDao::updateActivated(rowKey, flag);
    });
    return road;
}

// A screen: the overlay, the notice and its redraw; the store is the road's.
void askToMute(BaseViewController *screen, const Contact &group, bool muted)
{
    ScreenRequest(screen, GroupRoads::setMuted(group, muted))
        .busy(screen)
        .failureNotice(QStringLiteral("设置失败！"))
        .done([screen](const QVariant &) { screen->showAlertHUD(QStringLiteral("设置成功！")); })
        .send();
}

// Any feature: the chat with a person of the directory, on the main stack.
void openChatWith(const Contact &person) { Routes::push(Routes::chat(ChatTarget::person(person)), true); }

// ---- the check ----

class TestDocExamples : public QObject
{
    Q_OBJECT

private slots:
    void everyExampleOfThePageIsCompiledHere()
    {
        const QString root = qEnvironmentVariable("XINGYUAN_SOURCE_DIR");
        QFile page(root + QStringLiteral("/docs/architecture.md"));
        QFile source(root + QStringLiteral("/tests/docs/tst_docexamples.cpp"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        const QString compiled = QString::fromUtf8(source.readAll());

        static const QRegularExpression block(QStringLiteral("```cpp\\n(.*?)```"),
                                              QRegularExpression::DotMatchesEverythingOption);
        int examples = 0;
        for (const QRegularExpressionMatch &m : block.globalMatch(QString::fromUtf8(page.readAll()))) {
            ++examples;
            QVERIFY2(compiled.contains(m.captured(1)), qPrintable(QStringLiteral("not compiled here:\n") + m.captured(1)));
        }
        QVERIFY(examples > 0);
    }
};

QTEST_GUILESS_MAIN(TestDocExamples)
#include "tst_docexamples.moc"

/*
 * Carries out what the screens of a group have in common: muting, naming, leaving, fetching the QR
 * code and reading change notices. Commands come from GroupRoads or are named here, go out through
 * ScreenRequest, and their replies are turned into notices, alerts and caller callbacks. No state
 * is kept between calls: rows are read again from the stores when an answer or a change signal
 * arrives. Callbacks are checked before they run, so a caller may pass an empty one.
 */
#include "groups/GroupSteps.h"

#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "platform/ChoiceDialog.h"
#include "platform/Switch.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/ScreenRequest.h"

#include <QPointer>

using JsonText::textOf;

namespace {
// What a screen says of a command the server did not take, or may not have taken.
QString refusalText(const GroupSteps::Words &words, const CommandRoad::Outcome &outcome)
{
    // The screen's own wording wins even when the outcome is unknown. Without it an unknown
    // outcome gets its own text, then comes the server's description, and last the action with the
    // failure ending.
    if (!words.refused.isEmpty())
        return CommandRoad::failureText(words.refused, outcome);
    if (outcome.unknown())
        return CommandRoad::unknownText();
    const QString desc = outcome.desc.value_or(QString());
    return desc.isEmpty() ? words.action + QStringLiteral("失败！") : desc;
}
} // namespace

void GroupSteps::setMuted(BaseViewController *screen, Switch *toggle, const std::optional<Contact> &group, bool muted,
                          const Words &words, std::function<void(const Contact &)> kept)
{
    // The answer comes later, and the switch may be deleted by then; the guarded pointer turns
    // null in that case.
    const QPointer<Switch> knob(toggle);
    if (!group) {
        // Nothing to send it for: the switch stays as the group is.
        if (knob)
            knob->setOn(!muted);
        return;
    }
    // Only the row's key is kept for the answer, which reads the row afresh instead of trusting
    // the copy held at the time of the tap.
    const QString rowKey = group->mPK_ID().value_or(QString());
    ScreenRequest(screen, GroupRoads::setMuted(*group, muted))
        .replied([screen, knob, muted, words, rowKey, kept](const ScreenRequest::Reply &reply) {
            // Turned again since: the switch shows the newest change asked, whose answer
            // alone is told.
            if (reply.newerAsked)
                return;
            const std::optional<Contact> stored = ContactDao::getContactByPKId(rowKey);
            if (knob) {
                // The switch shows the group as stored; a change the server took whose
                // row could not be written, and one being found out, stay where the user
                // put it.
                bool shown = reply.accepted() || reply.unknown() ? muted : !muted;
                // The stored row overrides the first guess except after a store fault or an
                // unknown outcome. Example: muting is asked and refused, so the guess is off; if
                // the stored row holds "0" all the same, the switch ends up on. With a store fault
                // on an accepted change the old row is ignored and the switch stays on.
                if (stored && reply.kind != ScreenRequest::Reply::StoreFault && !reply.unknown())
                    shown = isMuted(*stored);
                knob->setOn(shown);
            }
            if (!reply.accepted()) {
                screen->showAlertHUD(refusalText(words, reply));
                return;
            }
            // Runs before the notice, and is skipped when the row can no longer be found even
            // though the server accepted the change.
            if (kept && stored)
                kept(*stored);
            screen->showAlertHUD(reply.done() ? words.done : CommandRoad::outcomeText(words.action, reply));
        })
        .send();
}

bool GroupSteps::isMuted(const Contact &group)
{
    // Any value other than "0" reads as not silenced.
    return group.mIS_ACTIVATED() == QStringLiteral("0");
}

bool GroupSteps::mutedShown(const Contact &group)
{
    // A change still on its way comes before the row, so a screen opened in between does not show
    // the old state.
    return GroupRoads::muteAsked(group.mID().value_or(QString())).value_or(isMuted(group));
}

namespace {
// The title of the group's chat, when one is stored with a title.
std::optional<QString> chatTitleOf(const QString &groupId)
{
    if (groupId.isEmpty())
        return std::nullopt;
    const std::optional<MessageSession> chat = MessageSessionDao::queryMsgSessionById(SessionIds::ofGroup(groupId));
    const QString title = chat ? chat->title().value_or(QString()) : QString();
    // An empty title counts as none, so that nameOf falls back to the directory's name instead of
    // showing a blank.
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}
} // namespace

QString GroupSteps::nameOf(const QString &groupId)
{
    if (const std::optional<QString> title = chatTitleOf(groupId))
        return *title;
    const std::optional<Contact> row = ContactDao::getContactById(groupId);
    return row ? row->mNAME().value_or(QString()) : QString();
}

QString GroupSteps::nameOf(const Contact &group)
{
    // Uses the name in the row passed in, which saves the directory lookup the other overload
    // makes.
    return chatTitleOf(group.mID().value_or(QString())).value_or(group.mNAME().value_or(QString()));
}

void GroupSteps::followChanges(QObject *screen, const QString &groupId, Switch *toggle,
                               std::function<void(const Contact &stored)> reread)
{
    const QPointer<Switch> knob(toggle);
    // Passing the screen as the context object ends the connection when the screen is destroyed.
    // The switch has its own guard because it may go earlier.
    QObject::connect(&SettledChanges::instance(), &SettledChanges::groupChanged, screen,
                     [groupId, knob, reread](const QString &changed) {
                         if (changed != groupId)
                             return;
                         const std::optional<Contact> stored = ContactDao::getContactById(groupId);
                         // With no stored row there is nothing to show, so the switch and the
                         // screen keep what they have.
                         if (!stored)
                             return;
                         if (knob)
                             knob->setOn(mutedShown(*stored));
                         if (reread)
                             reread(*stored);
                     });
}

void GroupSteps::confirmLeaving(BaseViewController *screen, bool dissolve, const QString &question,
                                std::function<void()> confirmed)
{
    // One tap would end the group, or the user's place in it: the user confirms first.
    auto *alert = new AlertView(QStringLiteral("提示"), question, QStringLiteral("取消"), {QStringLiteral("确定")},
                                [confirmed](ChoiceDialog *, int index) {
                                    // Index 1 is "确定"; "取消" and any other way of closing that
                                    // reports another index do nothing.
                                    if (index == 1 && confirmed)
                                        confirmed();
                                });
    alert->setTag(dissolve ? kDissolveConfirmTag : kLeaveConfirmTag);
    alert->show(screen);
}

void GroupSteps::leave(BaseViewController *screen, const QString &groupId, bool dissolve, const Words &words,
                       std::function<void()> closed)
{
    ScreenRequest(screen, GroupRoads::leave(groupId, dissolve))
        .busy(screen)
        .clearingAllOverlays(false)
        .replied([screen, words, closed](const ScreenRequest::Reply &reply) {
            if (!reply.accepted()) {
                // Still in the group: its chat stays in the session list.
                screen->showAlertHUD(refusalText(words, reply));
                return;
            }
            // Accepted but not done means the server made the change while the local copy lags.
            // The user gets a notice and `closed` does not run.
            if (!reply.done()) {
                screen->showAlertHUD(CommandRoad::outcomeText(words.action, reply));
                return;
            }
            auto *alert = new AlertView(QStringLiteral("提示"), words.done, QStringLiteral("确定"), {},
                                        [closed](ChoiceDialog *, int) {
                                            // The index is not looked at, because the alert has a
                                            // single button.
                                            if (closed)
                                                closed();
                                        });
            alert->show(screen);
        })
        .send();
}

void GroupSteps::askForQrCode(BaseViewController *screen, const QString &groupId, const QString &failed,
                              std::function<void(const QString &)> shown)
{
    ScreenRequest(screen, QStringLiteral("getJoinGrpQrCode"), {{QStringLiteral("groupId"), groupId}})
        .busy(screen)
        .failureNotice(failed)
        .done([shown](const QVariant &data) {
            if (shown)
                shown(textOf(data.toMap(), "qrCodeSrc"));
        })
        .send();
}

GroupSteps::Change GroupSteps::changeOf(const Notification &notification, const QString &groupId)
{
    // A notification without a map, or an empty group id, reads as no change.
    if (notification.object.typeId() != QMetaType::QVariantMap || groupId.isEmpty())
        return {};
    const QVariantMap object = notification.object.toMap();
    const QString session = SessionIds::ofGroup(groupId);
    // Notices are matched by session id, not by the bare group id, so the id is converted first.
    if (textOf(object, "sessionID") != session)
        return {};
    const QString business = textOf(object, "businessId");
    if (business == QLatin1String("updateGrpName"))
        return {Change::Renamed};
    // Both kinds count as the end, but only when the notice carries this group's session.
    if (business == QLatin1String("dropGrp") || business == QLatin1String("endFriendship"))
        return {Change::Ended};
    return {};
}

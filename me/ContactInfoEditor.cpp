#include "me/ContactInfoEditor.h"

#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "platform/NavigationController.h"
#include "platform/Switch.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>

ContactInfoEditor::ContactInfoEditor(const Texts &texts, QWidget *parent)
    : BaseViewController(parent)
    , m_texts(texts)
{
}

void ContactInfoEditor::switchesFor(const QString &state, bool *friendOn, bool *groupOn)
{
    *friendOn = state != QLatin1String("2") && state != QLatin1String("0");
    *groupOn = state != QLatin1String("1") && state != QLatin1String("0");
}

QString ContactInfoEditor::stateFor(bool friendOn, bool groupOn)
{
    if (friendOn && groupOn)
        return QStringLiteral("3");
    if (groupOn)
        return QStringLiteral("2");
    if (friendOn)
        return QStringLiteral("1");
    return QStringLiteral("0");
}

void ContactInfoEditor::setUpEditor(QLineEdit *field, Switch *friendSwitch, Switch *groupSwitch)
{
    m_field = field;
    m_friendSwitch = friendSwitch;
    m_groupSwitch = groupSwitch;
    // A detail whose save is out shows as asked.
    m_oldText = ProfileRoads::contactShown(m_texts.parameter, m_texts.global);
    field->setText(m_oldText);
    connect(field, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_field); });
    m_slinkstatusOld = ProfileRoads::shown(m_texts.parameter, QStringLiteral("linkInfoState"),
                                           UserSettings::text(SettingsKeys::kLinkInfoState));
    bool friendOn = true;
    bool groupOn = true;
    switchesFor(m_slinkstatusOld, &friendOn, &groupOn);
    friendSwitch->setOn(friendOn);
    groupSwitch->setOn(groupOn);
}

bool ContactInfoEditor::textFieldShouldReturn(QLineEdit *field)
{
    if (field)
        field->clearFocus();
    return true;
}

void ContactInfoEditor::leaveWithNotice(QPointer<ContactInfoEditor> editor, const QString &text)
{
    // An editor gone already (left when the outcome was not known, and found out since)
    // has the screen now on top say it.
    NavigationController *nav = editor ? editor->navigationController() : MainDrawer::navigationController();
    if (!nav)
        return;
    if (editor && nav->topViewController() == editor)
        nav->popViewControllerAnimated(true);
    if (auto *below = qobject_cast<BaseViewController *>(nav->topViewController()))
        below->showAlertHUD(text);
}

void ContactInfoEditor::btnBack()
{
    if (!m_field || !m_friendSwitch || !m_groupSwitch)
        return BaseViewController::btnBack();
    // A save under way holds the screen: a second back (the button is covered, but the
    // swipe is not) would send the value again.
    if (ProgressHUDCalls::holdsView(this))
        return;
    const QString text = m_field->text();
    if (!checkText(text)) {
        leaveWithNotice(this, m_texts.checkFailed);
        return;
    }
    const QString state = stateFor(m_friendSwitch->isOn(), m_groupSwitch->isOn());
    if (text == m_oldText && state == m_slinkstatusOld) {
        BaseViewController::btnBack();
        return;
    }
    // The editor leaves at the answer, and at one not known too: what is found out later
    // is said all the same, in the words of the answer, whether or not the editor is
    // still there. The request is the user's, not the editor's.
    const QPointer<ContactInfoEditor> editor(this);
    ScreenRequest(nullptr, ProfileRoads::saveContactInfo(m_texts.parameter, text, m_texts.global, state))
        .askedOn(this)
        .busy(this)
        .done([editor, saved = m_texts.saved](const QVariant &) { leaveWithNotice(editor, saved); })
        .fail([editor, notSaved = m_texts.notSaved](const ScreenRequest::Reply &reply) {
            leaveWithNotice(editor, CommandRoad::failureText(notSaved, reply));
        })
        .send();
    m_field->clearFocus();
}

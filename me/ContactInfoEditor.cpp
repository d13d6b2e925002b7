#include "me/ContactInfoEditor.h"

#include "data/DataEngine.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "platform/NavigationController.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "widgets/MainDrawer.h"
#include "widgets/ProgressHUDCalls.h"
#include "widgets/ScreenRequest.h"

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
    m_oldText = UserSettings::text(m_texts.global);
    field->setText(m_oldText);
    connect(field, &QLineEdit::returnPressed, this, [this] { textFieldShouldReturn(m_field); });
    m_slinkstatusOld = UserSettings::text(SettingsKeys::kLinkInfoState);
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
    NavigationController *nav = editor ? editor->navigationController() : nullptr;
    if (!nav)
        return;
    if (nav->topViewController() == editor)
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
    if (ViewTags::viewWithTag(this, ProgressHUDCalls::kHUDTag))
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
    const QVariantMap params{{m_texts.parameter, text}, {QStringLiteral("linkInfoState"), state}};
    QPointer<ContactInfoEditor> self(this);
    const Texts texts = m_texts;
    // What the server took is the user's, stored screen or not.
    ScreenRequest(this, QStringLiteral("updateUserInfo"), params)
        .outlivingOwner()
        .busy(this)
        .succeedsWhen(ScreenRequest::hasResult)
        .done([self, texts, text, state](const QVariant &) {
            DataEngine *hub = DataEngine::getInstance();
            hub->setGlobalVar(texts.global, text);
            hub->setGlobalVar(SettingsKeys::kLinkInfoState, state);
            leaveWithNotice(self, texts.saved);
        })
        .fail([self, texts](const ScreenRequest::Reply &) { leaveWithNotice(self, texts.notSaved); })
        .send();
    m_field->clearFocus();
}

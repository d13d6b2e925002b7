/*
 * The mobile-number counterpart of the e-mail editor: it provides the form, the notices and a
 * digits-only check, while ContactInfoEditor loads the stored value and saves on the way back. A
 * text that fails the check is never sent; the screen closes with the checkFailed notice instead.
 */
#include "me/EditMobileViewController.h"

#include "data/SettingsKeys.h"
#include "platform/DeviceMetrics.h"
#include "platform/Switch.h"

#include "ui_EditMobileViewBody.h"

#include <QLineEdit>
#include <QRegularExpression>

EditMobileViewController::EditMobileViewController(QWidget *parent)
    : ContactInfoEditor({SettingsKeys::kMobile, QStringLiteral("phone"),
                         QStringLiteral("修改失败，号码只能为纯数字"), QStringLiteral("修改手机号码成功"), QStringLiteral("修改手机号码失败")},
                        parent)
    , m_ui(std::make_unique<Ui::EditMobileViewBody>())
{
}

EditMobileViewController::~EditMobileViewController() = default;

QLineEdit *EditMobileViewController::textmobile() const { return m_body ? m_ui->textmobile : nullptr; }
Switch *EditMobileViewController::friendSwitchBtn() const { return m_body ? m_ui->friendSwitchBtn : nullptr; }
Switch *EditMobileViewController::groupSwitchBtn() const { return m_body ? m_ui->groupSwitchBtn : nullptr; }

void EditMobileViewController::viewDidLoad()
{
    ContactInfoEditor::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("手机"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    // The casts give both widgets one common type, which the braced list needs for its element
    // type to be deduced.
    for (QWidget *row : {static_cast<QWidget *>(m_ui->textmobile), static_cast<QWidget *>(m_ui->switchPanel)})
        row->setGeometry(0, row->y(), W, row->height());
    m_ui->friendSwitchBtn->move(W - 66, m_ui->friendSwitchBtn->y());
    m_ui->groupSwitchBtn->move(W - 66, m_ui->groupSwitchBtn->y());
    m_body->show();
    // Fills the field and switches with the stored values, which btnBack later compares against to
    // see whether anything changed.
    setUpEditor(m_ui->textmobile, m_ui->friendSwitchBtn, m_ui->groupSwitchBtn);
}

bool EditMobileViewController::checkText(const QString &text) const
{
    return isPureInt(text);
}

bool EditMobileViewController::isPureInt(const QString &text)
{
    // White space around the number is skipped as the phone's number scanner skips it.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("\\s*[+-]?[0-9]+\\s*")));
    // Only the form is tested and no number is converted, so length is not limited and cannot
    // overflow. "+8613" passes; "139-00", "139 00" and an empty text fail. Outer white space that
    // passes here is not removed, since btnBack sends the field's text as it stands.
    return pattern.match(text).hasMatch();
}

/*
 * Supplies the e-mail form and its validity check to ContactInfoEditor, which does the loading,
 * comparing and saving. viewDidLoad builds and stretches the form, then hands its field and
 * switches to the base; on the way back the base calls checkText before it sends anything.
 */
#include "me/EditMailViewController.h"

#include "data/SettingsKeys.h"
#include "platform/DeviceMetrics.h"
#include "platform/Switch.h"

#include "ui_EditMailViewBody.h"

#include <QLineEdit>
#include <QRegularExpression>

// The texts are matched to the struct's fields by position: stored key, request parameter, then
// the notices for a failed check, a save and a failed save.
EditMailViewController::EditMailViewController(QWidget *parent)
    : ContactInfoEditor({SettingsKeys::kEmail, QStringLiteral("email"),
                         QStringLiteral("修改失败，请输入正确的邮箱地址"), QStringLiteral("修改邮箱成功"), QStringLiteral("修改邮箱失败")},
                        parent)
    , m_ui(std::make_unique<Ui::EditMailViewBody>())
{
}

EditMailViewController::~EditMailViewController() = default;

QLineEdit *EditMailViewController::usermail() const { return m_body ? m_ui->usermail : nullptr; }
Switch *EditMailViewController::btfriend() const { return m_body ? m_ui->btfriend : nullptr; }
Switch *EditMailViewController::btgroup() const { return m_body ? m_ui->btgroup : nullptr; }

void EditMailViewController::viewDidLoad()
{
    ContactInfoEditor::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("邮箱"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    for (QWidget *row : {static_cast<QWidget *>(m_ui->usermail), static_cast<QWidget *>(m_ui->switchPanel)})
        row->setGeometry(0, row->y(), W, row->height());
    m_ui->btfriend->move(W - 66, m_ui->btfriend->y());
    m_ui->btgroup->move(W - 66, m_ui->btgroup->y());
    m_body->show();
    // Has to follow setupUi, which creates the widgets; until it has run, btnBack just goes back
    // without saving.
    setUpEditor(m_ui->usermail, m_ui->btfriend, m_ui->btgroup);
}

bool EditMailViewController::checkText(const QString &text) const
{
    return text.contains(QLatin1Char('@')) && isEmail(text);
}

bool EditMailViewController::isEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

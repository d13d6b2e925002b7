#include "me/FriendSetViewController.h"

#include "data/DataEngine.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ProgressHUD.h"
#include "platform/Switch.h"
#include "widgets/ProfileText.h"
#include "widgets/ProgressHUDCalls.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kPanelHeight = 40;
const QString kRangeKey = QStringLiteral("LOGIN_USER_FRIEDNRANG");
}

FriendSetViewController::FriendSetViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

QString FriendSetViewController::rangeFor(bool teachers, bool students)
{
    return QString(teachers ? QStringLiteral("T") : QString()) + (students ? QStringLiteral("S") : QString());
}

void FriendSetViewController::switchesFor(const QString &range, bool *teachers, bool *students)
{
    *teachers = range == QLatin1String("T") || range == QLatin1String("TS");
    *students = range == QLatin1String("S") || range == QLatin1String("TS");
}

void FriendSetViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FriendSetViewController { background: rgb(236,235,243); } "
                                 "#friendPanel { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("好友设置"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    int y = DeviceMetrics::isAboveSeven() ? 84 : 64;
    const struct
    {
        const char *label;
        Switch **field;
        bool separator;
    } rows[] = {{"允许老师添加", &m_teacher, true}, {"允许学生添加", &m_student, false}};
    for (const auto &row : rows) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("friendPanel"));
        panel->setAttribute(Qt::WA_StyledBackground, true);
        panel->setGeometry(0, y, W, kPanelHeight);
        auto *label = new QLabel(QString::fromUtf8(row.label), panel);
        label->setGeometry(10, 9, 120, 21);
        label->setStyleSheet(QStringLiteral("color: rgb(51,51,51); background: transparent; font-size: 15px;"));
        auto *toggle = new Switch(panel);
        toggle->move(W - 80, 5);
        *row.field = toggle;
        if (row.separator) {
            auto *line = new QWidget(panel);
            line->setGeometry(0, 39, W, 1);
            line->setStyleSheet(QStringLiteral("background: rgb(236,235,243);"));
        }
        panel->show();
        y += kPanelHeight;
    }
    bool teachers = false;
    bool students = false;
    switchesFor(ProfileText::global(kRangeKey), &teachers, &students);
    m_teacher->setOn(teachers);
    m_student->setOn(students);

    m_submit = new QPushButton(QStringLiteral("确定"), this);
    m_submit->setObjectName(QStringLiteral("submitBtn"));
    m_submit->setGeometry(10, 205, W - 20, 35);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,135,30); color: white; border: none; "
                                           "border-radius: 4px; font-size: 16px; } "
                                           "QPushButton:pressed { background: rgb(230,115,20); }"));
    connect(m_submit, &QPushButton::clicked, this, [this] { submitBtn(); });
    m_submit->show();
}

void FriendSetViewController::submitBtn()
{
    const QString range = rangeFor(m_teacher->isOn(), m_student->isOn());
    ProgressHUDCalls::showHUDAddedTo(this, true);
    QPointer<FriendSetViewController> self(this);
    DataEngine::getInstance()->serverCall(
        QStringLiteral("updateFriendConfig"), QVariantMap{{QStringLiteral("friendRange"), range}},
        [self, range](bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (self)
                ProgressHUD::hideHUDForView(self, true);
            const bool saved = ProfileText::isSaved(success, data);
            if (saved)
                DataEngine::getInstance()->setGlobalVar(kRangeKey, range);
            auto *alert = new AlertView(QStringLiteral("提示"), saved ? QStringLiteral("设置成功!") : QStringLiteral("设置失败!"),
                                        QStringLiteral("确定"), {});
            alert->show(self);
        });
}

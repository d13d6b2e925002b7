/*
 * Lets the user choose with two switches whether teachers and students may add them, and sends the
 * choice as a short text code. switchesFor() decodes the stored code into the switches when the
 * screen loads, and rangeFor() encodes their positions when the button is pressed; the two must
 * stay exact opposites. Moving a switch sends nothing by itself, so leaving without pressing the
 * button sends no change. An alert reports the outcome of the request.
 */
#include "me/FriendSetViewController.h"

#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/Switch.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kPanelHeight = 40;
}

FriendSetViewController::FriendSetViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

// T always comes before S, because switchesFor() compares whole texts: both on gives "TS",
// students alone "S", both off an empty text. An "ST" would be read back as both off.
QString FriendSetViewController::rangeFor(bool teachers, bool students)
{
    return QString(teachers ? QStringLiteral("T") : QString()) + (students ? QStringLiteral("S") : QString());
}

// Whatever is not exactly "T", "S" or "TS", the empty text included, turns both off. Both outputs
// are written in every case, so the caller's earlier values don't matter; neither pointer may be
// null.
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
    int y = DeviceMetrics::topBarHeight() + 20;
    // Each row holds the address of the member that receives its switch, so the loop fills
    // m_teacher and m_student. Both must be set before the setOn() calls below.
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
        // The line takes the last pixel row, 39, of the 40-high panel. Only the upper panel has
        // one, as it parts the two panels, which touch.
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
    switchesFor(ProfileRoads::shown(QStringLiteral("friendRange"), QStringLiteral("friendRange"),
                                    UserSettings::text(SettingsKeys::kFriendRange)),
                &teachers, &students);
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
    // The switches are read at the moment of the press; moving them while the request runs doesn't
    // change what was sent.
    const QString range = rangeFor(m_teacher->isOn(), m_student->isOn());
    const auto tell = [this](const QString &message) {
        // The empty list leaves the alert with its one closing button, and no handler is passed
        // because nothing depends on the answer.
        auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {});
        alert->show(this);
    };
    // Both callbacks hold their own copy of tell, a local of this method, so they don't rely on it
    // after submitBtn() has returned.
    ScreenRequest(this, ProfileRoads::setFriendRange(range))
        .busy(this)
        .done([tell](const QVariant &) { tell(QStringLiteral("设置成功!")); })
        .fail([tell](const ScreenRequest::Reply &reply) {
            tell(CommandRoad::failureText(QStringLiteral("设置失败!"), reply));
        })
        .send();
}

/*
 * Shows a text box over a background picture with a submit button, and sends what the user typed
 * to the server. submit() turns empty text away itself and otherwise starts a request; when that
 * succeeds, it starts the reload through checkPublicToUpdate() and shows the success notice
 * without waiting for the reload's answer. viewDidLoad() makes the text box that submit() reads,
 * so it has to run first.
 */
#include "me/FeedbackViewController.h"

#include "data/DataEngine.h"
#include "data/roads/PublicRoads.h"
#include "data/roads/ProfileRoads.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/UiLog.h"
#include "widgets/screen/ScreenRequest.h"

#include <QPlainTextEdit>
#include <QPushButton>

FeedbackViewController::FeedbackViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void FeedbackViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FeedbackViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("意见反馈"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const bool above = DeviceMetrics::isAboveSeven();

    auto *background = new ImageView(ImageNamed::image(QStringLiteral("feedbackbackground.png")), this);
    // The picture reaches 5 past the text box on each side: with the higher top bar it spans 69 to
    // 249, the box 74 to 244. Move the two together.
    background->setGeometry(5, above ? 69 : 49, W - 10, 180);
    background->show();

    m_feedbackTextView = new QPlainTextEdit(this);
    m_feedbackTextView->setObjectName(QStringLiteral("feedbackTextView"));
    m_feedbackTextView->setGeometry(10, above ? 74 : 54, W - 20, 170);
    QFont font = m_feedbackTextView->font();
    font.setPixelSize(16);
    m_feedbackTextView->setFont(font);
    m_feedbackTextView->setPlaceholderText(QStringLiteral("请输入您的意见或建议"));
    m_feedbackTextView->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_feedbackTextView->show();

    m_submit = new QPushButton(QStringLiteral("提交"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    // QRect::bottom() is y + height - 1, so the 1 gives the true lower edge and 25 is the gap: a
    // box from 74, 170 high, puts the button at 269.
    m_submit->setGeometry(10, m_feedbackTextView->geometry().bottom() + 1 + 25, W - 20, 35);
    m_submit->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,135,30); color: white; border: none; "
                                           "border-radius: 4px; font-size: 16px; } "
                                           "QPushButton:pressed { background: rgb(230,115,20); }"));
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    m_submit->show();
}

void FeedbackViewController::submit()
{
    const QString text = m_feedbackTextView->toPlainText();
    if (text.isEmpty()) {
        showAlertHUD(QStringLiteral("请输入内容！"));
        return;
    }
    // Nothing here clears the text box, so after a failure the user's words are still there to be
    // sent again.
    ScreenRequest(this, ProfileRoads::submitFeedback(text))
        .busy(this)
        .failureNotice(QStringLiteral("提交失败！"))
        .done([this](const QVariant &) {
            // The reload's overlay first, so that the notice shows above it, not under.
            checkPublicToUpdate();
            showAlertHUD(QStringLiteral("提交成功！"));
        })
        .send();
}

// A request of its own, so that its failure can't turn an accepted submission into a failed one.
// It has no done step: a reload that succeeds says nothing.
void FeedbackViewController::checkPublicToUpdate()
{
    // The feedback was taken ("提交成功！" shows); the reload's failure is told after
    // it, and the stored apps stay.
    ScreenRequest(this, PublicRoads::refreshApps({{QStringLiteral("user_id"), DataEngine::getInstance()->userId()}}))
        .busy(this)
        .failureNotice(QStringLiteral("提交失败！"))
        .send();
}

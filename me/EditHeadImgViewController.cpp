/*
 * Lets the user change the head image and the display name, which are saved separately. A click on
 * the picture starts the pick in AccountSteps, which also uploads and registers the result; the
 * picture on this screen changes only when that reports success. The finish button sends the name
 * alone and answers with an alert, and the screen stays open until the user goes back.
 */
#include "me/EditHeadImgViewController.h"

#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "me/AccountSteps.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/screen/TakePhotoController.h"

#include "ui_EditHeadImgViewBody.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
void tell(QWidget *over, const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {});
    alert->show(over);
}
}

EditHeadImgViewController::EditHeadImgViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::EditHeadImgViewBody>())
{
}

EditHeadImgViewController::~EditHeadImgViewController() = default;

QPushButton *EditHeadImgViewController::btImage() const { return m_body ? m_ui->btImage : nullptr; }
QLineEdit *EditHeadImgViewController::username() const { return m_body ? m_ui->username : nullptr; }
// The member is a QPointer, so this turns to nullptr by itself once the controller is deleted.
TakePhotoController *EditHeadImgViewController::takephoto() const { return m_takephoto; }
QPushButton *EditHeadImgViewController::finishButton() const { return m_body ? m_ui->finishBtn : nullptr; }

void EditHeadImgViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("头像名称"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->btImage->move((W - m_ui->btImage->width()) / 2, m_ui->btImage->y());
    m_ui->imageHint->setGeometry(20, m_ui->imageHint->y(), W - 40, m_ui->imageHint->height());
    m_ui->username->setGeometry(20, m_ui->username->y(), W - 40, m_ui->username->height());
    m_ui->finishBtn->setGeometry(20, m_ui->finishBtn->y(), W - 40, m_ui->finishBtn->height());
    m_body->show();

    m_headImage = new ImageView(m_ui->btImage);
    m_headImage->setGeometry(0, 0, 65, 65);
    m_headImage->setContentMode(ImageView::ScaleAspectFill);
    m_headImage->setCornerRadius(32);
    // The picture lies on top of the button; letting the mouse through means a click on it still
    // starts the pick.
    m_headImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageLoader::sharedManager().setImageWithURL(m_headImage, headImageUrl(), QStringLiteral("empty_photo"));
    m_headImage->show();

    m_ui->username->setText(ProfileRoads::nameShown());
    connect(m_ui->btImage, &QPushButton::clicked, this, [this] { btHeadImgClick(); });
    connect(m_ui->finishBtn, &QPushButton::clicked, this, [this] { finishBtn(); });
}

void EditHeadImgViewController::btHeadImgClick()
{
    // A controller left from an earlier pick is discarded before a new one takes its place. The
    // deletion is deferred to the event loop, so it is not destroyed while one of its own calls
    // may be running.
    if (m_takephoto)
        m_takephoto->deleteLater();
    // The upload can outlast the screen, so the callback holds a weak pointer and does nothing
    // once the screen is gone.
    QPointer<EditHeadImgViewController> self(this);
    m_takephoto = AccountSteps::pickHeadImage(this, [self](const QImage &picture) {
        if (self && self->m_headImage)
            self->m_headImage->setImage(picture);
    });
}

void EditHeadImgViewController::finishBtn()
{
    const QString name = m_ui->username->text();
    // Both callbacks use the bare this, so the request has to stay bound to this screen.
    // ContactInfoEditor passes nullptr instead and needs a QPointer for the same job.
    ScreenRequest(this, ProfileRoads::saveName(name))
        .busy(this)
        .done([this](const QVariant &) { tell(this, QStringLiteral("信息提交成功！！")); })
        .fail([this](const ScreenRequest::Reply &reply) {
            tell(this, CommandRoad::failureText(QStringLiteral("信息提交失败！！"), reply));
        })
        .send();
    m_ui->username->clearFocus();
}

void EditHeadImgViewController::btnBack()
{
    // Set on every way back through here, even when nothing was changed, and before the base class
    // leaves the screen.
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

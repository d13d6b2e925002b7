/*
 * Edits a group's name and head image, each submitted as a request of its own. viewDidLoad builds
 * the form and reads the stored contact, whose name becomes the baseline finishBtn compares with,
 * so the group id has to be set before that. An accepted name closes the screen and leaves the
 * notice to the one beneath. A picture goes from btImgClicked through the picker to uploadPicture,
 * and the editor stays open.
 */
#include "groups/EditGroupImgViewController.h"

#include "data/FileAddress.h"
#include "data/roads/GroupRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSession.h"
#include "data/TabRefresh.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/SideDrawerController.h"
#include "widgets/members/GroupLimits.h"
#include "widgets/screen/HeadImageChange.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/screen/TakePhotoController.h"

#include "ui_EditGroupImgViewBody.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
// Side of the square head image; half of it, 23, is the corner radius that turns the picture into
// a circle.
constexpr int kHeadSide = 46;
}

EditGroupImgViewController::EditGroupImgViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::EditGroupImgViewBody>())
{
}

// Defined here, where the Ui class is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
EditGroupImgViewController::~EditGroupImgViewController() = default;

// Null until viewDidLoad has created m_body: m_ui exists from construction on, but setupUi is what
// fills in its widget pointers.
QPushButton *EditGroupImgViewController::btImage() const { return m_body ? m_ui->btImage : nullptr; }
QLineEdit *EditGroupImgViewController::groupName() const { return m_body ? m_ui->groupName : nullptr; }
TakePhotoController *EditGroupImgViewController::takephoto() const { return m_takephoto; }

void EditGroupImgViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("修改头像与名称"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    // The form supplies each row's y and height, and the screen width W replaces its x and width.
    // With W = 320 the name caption spans 15 to 305.
    m_ui->imageRow->setGeometry(0, m_ui->imageRow->y(), W, m_ui->imageRow->height());
    m_ui->btImage->move(W - 15 - m_ui->btImage->width(), m_ui->btImage->y());
    m_ui->nameCaption->setGeometry(15, m_ui->nameCaption->y(), W - 30, m_ui->nameCaption->height());
    m_ui->groupName->setGeometry(0, m_ui->groupName->y(), W, m_ui->groupName->height());
    PlainText::apply(m_ui->imageCaption);
    PlainText::apply(m_ui->nameCaption);
    m_body->show();

    // The lookup may find nothing. The name is then empty, the placeholder picture is shown and
    // btImgClicked returns at once, while a rename still works from m_groupId alone.
    m_contact = ContactDao::getContactById(m_groupId);
    m_sOldName = m_contact ? m_contact->mNAME().value_or(QString()) : QString();

    m_headImage = new ImageView(m_ui->btImage);
    m_headImage->setGeometry(0, 0, kHeadSide, kHeadSide);
    m_headImage->setContentMode(ImageView::ScaleAspectFill);
    m_headImage->setCornerRadius(kHeadSide / 2.0);
    // The picture is a child lying on the button; letting the mouse through leaves the tap to
    // btImage, whose clicked signal starts the picking.
    m_headImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString head = m_contact ? m_contact->mHEAD_IMG().value_or(QString()) : QString();
    if (head.isEmpty())
        m_headImage->setImage(ImageNamed::image(QStringLiteral("empty_photo"), QSize(kHeadSide, kHeadSide)));
    else
        ImageLoader::sharedManager().setImageWithURL(m_headImage, FileAddress::absoluteUrl(head),
                                                     QStringLiteral("empty_photo"));
    m_headImage->show();
    connect(m_ui->btImage, &QPushButton::clicked, this, [this] { btImgClicked(); });

    m_ui->groupName->setText(m_sOldName);
    m_ui->groupName->setPlaceholderText(QStringLiteral("请填写群名称(2-10个字)"));
    connect(m_ui->groupName, &QLineEdit::returnPressed, m_ui->groupName, &QWidget::clearFocus);

    m_finishButton = new QPushButton(QStringLiteral("完成"), titlebar());
    m_finishButton->setObjectName(QStringLiteral("finishBtn"));
    // Centres the 30-high button in the lowest 44 of the title bar: 7 + 30 + 7 = 44. For a bar 64
    // high, y is 27.
    m_finishButton->setGeometry(W - 60, titlebar()->height() - 44 + 7, 50, 30);
    m_finishButton->setFlat(true);
    m_finishButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: white; font-size: 14px; }"));
    connect(m_finishButton, &QPushButton::clicked, this, [this] { finishBtn(); });
    m_finishButton->show();
}

void EditGroupImgViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    NoticeOverlay::show(this, text, QRectF(rect()).center(), options);
}

void EditGroupImgViewController::btnBack()
{
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

// ---- name ----

namespace {
// Leaves the editor and has the screen under it tell the user the name is saved.
void closeWithSuccess(EditGroupImgViewController *editor)
{
    // The cast gives null when closeScreen returns no screen or one of another type; the editor
    // then closes without a notice.
    if (auto *screen = qobject_cast<BaseViewController *>(editor->closeScreen()))
        screen->showAlertHUD(QStringLiteral("修改成功！"));
}
}

void EditGroupImgViewController::finishBtn()
{
    const QString name = m_ui->groupName->text();
    // Compared with the name the screen opened with.
    if (name == m_sOldName) {
        // An unchanged name sends no request. This test comes before the length check, so an old
        // name outside the limits can be kept as it is.
        closeWithSuccess(this);
        return;
    }
    // Both limits are inclusive. The notice and the placeholder spell them out as digits, so a
    // change in GroupLimits needs both texts changed too.
    if (name.size() < GroupLimits::kMinNameLength || name.size() > GroupLimits::kMaxNameLength) {
        showAlertHUD(QStringLiteral("群名称需要2-10个字符"));
        return;
    }
    m_ui->groupName->clearFocus();
    ScreenRequest(this, GroupRoads::rename(m_groupId, name))
        .busy(this)
        .failureNotice(QStringLiteral("修改失败！"))
        .done([this](const QVariant &) { closeWithSuccess(this); })
        .fail([this](const ScreenRequest::Reply &reply) {
            // A reply that was accepted and still ended here gets words of its own; for other
            // failures this handler adds nothing. The editor stays open with the typed name.
            if (reply.accepted())
                showAlertHUD(CommandRoad::outcomeText(QStringLiteral("修改"), reply));
        })
        .send();
}

// ---- head image ----

void EditGroupImgViewController::btImgClicked()
{
    // Only an ordinary group has a picture of its own.
    if (!m_contact || m_contact->mORG_TYPE() != QStringLiteral("Group"))
        return;
    // Drops the picker of an earlier tap before a new one is made. deleteLater waits for the event
    // loop, so a call still running inside the old picker can finish.
    if (m_takephoto)
        m_takephoto->deleteLater();
    // The picture may arrive after the editor is gone; the QPointer then reads null and nothing is
    // uploaded.
    QPointer<EditGroupImgViewController> self(this);
    m_takephoto = HeadImageChange::pick(this, [self](const QImage &picture, const QVariantMap &file) {
        if (self)
            self->uploadPicture(picture, file);
    });
}

void EditGroupImgViewController::uploadPicture(const QImage &picture, const QVariantMap &params)
{
    // The picture is the group's only once the server has taken it; the directory
    // follows it, screen or not, and a lagging local copy does not undo what the
    // server took.
    QPointer<EditGroupImgViewController> self(this);
    HeadImageChange::send(
        this, GroupRoads::setHeadImage(m_groupId, params.value(QStringLiteral("file")).toString(), params),
        [](const CommandRoad::Outcome &outcome) { return outcome.accepted(); },
        [self, picture] {
            // Shows the picked picture itself instead of loading it back. It is captured by value,
            // since the reference passed in may not outlive this call; QImage shares its pixels,
            // so the copy is cheap.
            if (self && self->m_headImage)
                self->m_headImage->setImage(picture);
        });
}

/*
 * Builds an inbox row from its designer form and turns a click on the button into a call to the
 * listener with the message the row holds. The owner sets listener and message; the click reads
 * both at that moment.
 */
#include "contacts/FriendVerifyCell.h"

#include "platform/ImageView.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"

#include "ui_FriendVerifyCell.h"

FriendVerifyCell::FriendVerifyCell(QWidget *parent)
    : TableViewCell(QString(), parent)
    , m_ui(std::make_unique<Ui::FriendVerifyCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->nameLabel);
    PlainText::apply(m_ui->detailLabel);
    m_ui->headImage->setContentMode(ImageView::ScaleAspectFill);
    connect(m_ui->chooseBtn, &QAbstractButton::clicked, this, &FriendVerifyCell::onBtnClick);
}

FriendVerifyCell::~FriendVerifyCell() = default;

ImageView *FriendVerifyCell::headImage() const { return m_ui->headImage; }
QLabel *FriendVerifyCell::nameLabel() const { return m_ui->nameLabel; }
QLabel *FriendVerifyCell::detailLabel() const { return m_ui->detailLabel; }
PictureButton *FriendVerifyCell::chooseBtn() const { return m_ui->chooseBtn; }

void FriendVerifyCell::setOnPsBtnListener(OnOperateButtonClick *listener)
{
    m_listener = listener;
    // The plain interface pointer cannot tell that its object is gone, so the QObject side goes
    // into a QPointer, which turns null on destruction and stops the click below.
    m_listenerObject = dynamic_cast<QObject *>(listener);
}

void FriendVerifyCell::onBtnClick()
{
    if (m_listener && m_listenerObject)
        m_listener->onOperateButtonClick(m_message, true);
}

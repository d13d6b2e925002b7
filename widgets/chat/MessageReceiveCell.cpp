/*
 * Shows a message received from someone else as a head image, an optional name and time, and a
 * bubble holding text, a voice mark or a picture. setMsgCellValue stores the message and session
 * and asks for a layout; layoutSubviews then measures the text, takes the frames from
 * MessageCellLayout::receiveCell and fills the views, leaving the sender's picture and name to
 * layoutSender. Since cells are reused, a layout pass must set again whatever an earlier message
 * may have changed.
 */
#include "widgets/chat/MessageReceiveCell.h"

#include "base/DatePlugins.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "widgets/chat/CellPictures.h"
#include "widgets/chat/GroupSenders.h"
#include "widgets/chat/MessageCellLayout.h"

namespace {
// A group's chat: its received rows show their sender's name.
bool isGroupChat(const MessageSession &session)
{
    // A session without a type counts as no group, so its rows show no name.
    return session.sessionType().value_or(QString()) == QLatin1String("p2g");
}
} // namespace

// The voice mark, picture and text are children of the bubble, so their frames are relative to it
// and they move with it. The time, head image and name belong to the cell itself. What is set here
// holds for the life of the cell, except the head image's corner radius, which layoutSender
// changes by session type.
MessageReceiveCell::MessageReceiveCell(const QString &reuseIdentifier, QWidget *parent)
    : BaseTableCell(reuseIdentifier, parent)
    , m_timeLabel(new PlainLabel(this))
    , m_headImage(new ImageView(this))
    , m_nameLabel(new PlainLabel(this))
    , m_bubbleImageView(new StretchableImageView(this))
    , m_audioFlag(new ImageView(m_bubbleImageView))
    , m_imageContentView(new ImageView(m_bubbleImageView))
    , m_textContentLabel(new RichTextLabel(m_bubbleImageView))
{
    setSelectionStyle(SelectionNone);
    QFont timeFont = m_timeLabel->font();
    timeFont.setPixelSize(12);
    m_timeLabel->setFont(timeFont);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->setStyleSheet(QStringLiteral("color: rgb(170,170,170); background: transparent;"));
    QFont nameFont = m_nameLabel->font();
    nameFont.setPixelSize(10);
    m_nameLabel->setFont(nameFont);
    m_nameLabel->setAlignment(Qt::AlignCenter);
    m_headImage->setCornerRadius(8);
    m_audioFlag->setContentMode(ImageView::ScaleAspectFit);
    m_imageContentView->setContentMode(ImageView::ScaleAspectFit);
    m_textContentLabel->setLineSpacing(BaseTableCell::kLineSpacing);
    m_textContentLabel->setNumberOfLines(0);
    m_textContentLabel->setLineBreakMode(RichTextLabel::WordWrapping);
    m_audioFlag->setImage(ImageNamed::image(QStringLiteral("message_flag_sound_left")));
    m_bubbleImageView->setImageNamed(QStringLiteral("message_left"), 20, 20);
}

void MessageReceiveCell::setMsgCellValue(
    const Message &message, const Message *preMessage, const MessageSession &session)
{
    // Copies are kept because the layout pass reads them later, possibly after the caller's
    // references have ended.
    m_message = message;
    m_msgSession = session;
    m_isShowTimeLabel = MessageCellLayout::showsTimeLabel(message, preMessage);
    m_isShowAudioFlag = message.mediaType().value_or(QString()) == QLatin1String("audio");
    // Needed on reuse too: without it the cell would go on showing the row it held before.
    setNeedsLayout();
}

void MessageReceiveCell::layoutSubviews()
{
    using namespace MessageCellLayout;
    const qreal W = DeviceMetrics::screenSize().width();
    const Content content = contentOf(m_message);

    // A message without an update time gives an empty label, which also removes the time left by
    // the cell's previous message.
    m_timeLabel->setText(m_message.update_time() ? DatePlugins::stringFromDate(*m_message.update_time()) : QString());

    QSizeF textSize;
    if (content == Content::Picture) {
        const QVariant url = m_message.getValue(QStringLiteral("url"));
        CellPictures::showServerPicture(m_imageContentView, url.isValid() ? url.toString() : QString());
        // Drops the text of an earlier message in this cell; the label is also hidden below.
        m_textContentLabel->clear();
    } else {
        BaseTableCell::addCoreTextMessage(bubbleText(m_message), m_textContentLabel);
        // The width is capped and the height is passed as 0, so the label answers with the size
        // its wrapped text takes. MessageRowHeight::bubbleTextHeight asks in the same way, which
        // keeps the row as high as the bubble needs.
        textSize = m_textContentLabel->sizeThatFits(QSizeF(textWidthLimit(W), 0));
    }

    // For a picture, textSize is still the invalid default of QSizeF, so the content kind has to
    // tell the layout which size to use.
    const Frames frames = receiveCell(W, m_isShowTimeLabel, isGroupChat(m_msgSession), content, textSize);
    m_timeLabel->setGeometry(frames.timeLabel.toRect());
    m_headImage->setGeometry(frames.headImage.toRect());
    m_nameLabel->setGeometry(frames.nameLabel.toRect());
    m_bubbleImageView->setGeometry(frames.bubble.toRect());
    m_imageContentView->setGeometry(frames.picture.toRect());
    m_textContentLabel->setGeometry(frames.text.toRect());
    m_audioFlag->setGeometry(frames.audioFlag.toRect());

    layoutSender();

    m_imageContentView->setVisible(content == Content::Picture);
    m_textContentLabel->setVisible(content != Content::Picture);
    m_timeLabel->setVisible(m_isShowTimeLabel);
    m_audioFlag->setVisible(m_isShowAudioFlag);
}

// Fills the head image and name by session type: the system icon and no name for "cmd", the
// session's own picture and no name for other chats that are not groups, and the message's sender
// for a group. Each path sets both the picture and the name's visibility, so nothing of the
// previous row remains.
void MessageReceiveCell::layoutSender()
{
    const QString type = m_msgSession.sessionType().value_or(QString());
    if (type == QLatin1String("cmd")) {
        // A picture still loading for this view's earlier row could otherwise arrive later and
        // replace the icon.
        ImageLoader::sharedManager().cancelImageForView(m_headImage);
        m_headImage->setImage(ImageNamed::image(QStringLiteral("system_message_icon")));
        m_headImage->setCornerRadius(20);
        m_nameLabel->setText(QString());
        m_nameLabel->hide();
        return;
    }
    // Undoes the radius of 20 that a system row may have left on this reused cell.
    m_headImage->setCornerRadius(8);
    if (!isGroupChat(m_msgSession)) {
        CellPictures::showServerPicture(m_headImage, m_msgSession.sessionPic().value_or(QString()));
        m_nameLabel->setText(QString());
        m_nameLabel->hide();
        return;
    }
    // A group message: the sender as the session's own list has them, else as the
    // directory has them, else the placeholder and no name.
    const QString senderId = m_message.senderId().value_or(QString());
    QString name;
    QString headImg;
    const QVariantMap known = m_msgSession.getValue(QStringLiteral("grupContacts")).toMap();
    const QVariant entry = known.value(senderId);
    // A map entry in the session wins as a whole: if it lacks a name or picture, that part stays
    // empty and the directory is not asked.
    if (entry.typeId() == QMetaType::QVariantMap) {
        const QVariantMap sender = entry.toMap();
        name = sender.value(QStringLiteral("senderName")).toString();
        headImg = sender.value(QStringLiteral("senderHeadImg")).toString();
    } else if (const auto sender = GroupSenders::shared().lookup(senderId)) {
        name = sender->name;
        headImg = sender->headImg;
    }
    CellPictures::showServerPicture(m_headImage, headImg);
    m_nameLabel->setText(name);
    m_nameLabel->show();
}

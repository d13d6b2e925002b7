/*
 * Shows a message the user sent, with its bubble and the state of its sending. setMsgCellValue
 * stores the message and session, turns the message's "isSucceed" value into flags and asks for a
 * layout; layoutSubviews then fills the views, places them by the frames of
 * MessageCellLayout::sendCell and applies the flags. The failed mark, the unknown mark and the
 * spinner share one place beside the bubble, which works because at most one of their flags is
 * set.
 */
#include "widgets/chat/MessageSendCell.h"

#include "base/DatePlugins.h"
#include "data/FileAddress.h"
#include "data/UserSettings.h"
#include "data/roads/ChatRoads.h"
#include "platform/ActivityIndicatorView.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "widgets/chat/CellPictures.h"
#include "widgets/chat/MessageCellLayout.h"

namespace {
// A stored extra value as text, or an empty string when the message has none under that key.
QString extraText(const Message &message, const QString &key)
{
    const QVariant value = message.getValue(key);
    return value.isValid() ? value.toString() : QString();
}
} // namespace

// The voice mark, picture and text are children of the bubble and are placed relative to it. The
// two state marks and the spinner are children of the cell, since they stand outside the bubble.
MessageSendCell::MessageSendCell(const QString &reuseIdentifier, QWidget *parent)
    : BaseTableCell(reuseIdentifier, parent)
    , m_timeLabel(new PlainLabel(this))
    , m_headImage(new ImageView(this))
    , m_bubbleImageView(new StretchableImageView(this))
    , m_audioFlag(new ImageView(m_bubbleImageView))
    , m_imageContentView(new ImageView(m_bubbleImageView))
    , m_textContentLabel(new RichTextLabel(m_bubbleImageView))
    , m_sendFlag(new ImageView(this))
    , m_unknownFlag(new ImageView(this))
    , m_progressView(new ActivityIndicatorView(this))
{
    setSelectionStyle(SelectionNone);
    QFont font = m_timeLabel->font();
    font.setPixelSize(12);
    m_timeLabel->setFont(font);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->setStyleSheet(QStringLiteral("color: rgb(170,170,170); background: transparent;"));
    m_headImage->setCornerRadius(8);
    m_audioFlag->setContentMode(ImageView::ScaleAspectFit);
    m_imageContentView->setContentMode(ImageView::ScaleAspectFit);
    m_sendFlag->setContentMode(ImageView::ScaleAspectFit);
    m_unknownFlag->setContentMode(ImageView::ScaleAspectFit);
    m_textContentLabel->setNumberOfLines(0);
    m_textContentLabel->setLineBreakMode(RichTextLabel::WordWrapping);
    m_audioFlag->setImage(ImageNamed::image(QStringLiteral("message_flag_sound_right")));
    m_sendFlag->setImage(ImageNamed::image(QStringLiteral("send_fail")));
    m_unknownFlag->setImage(ImageNamed::image(QStringLiteral("send_unknown")));
    m_bubbleImageView->setImageNamed(QStringLiteral("message_right"), 18, 18);
}

// Works out the flags once, from the message as it is now. A later change of the sending state
// shows after this is called again, not by a new layout pass alone.
void MessageSendCell::setMsgCellValue(const Message &message, const Message *preMessage, const MessageSession &session)
{
    m_message = message;
    m_msgSession = session;
    m_isShowTimeLabel = MessageCellLayout::showsTimeLabel(message, preMessage);
    // Read as text: "false" sets the failed mark, "wait" the spinner, and "unknown" one of the two
    // by whether a check is running. Other values, and none at all, show no mark.
    const QString state = extraText(message, QStringLiteral("isSucceed"));
    m_isShowSendFlag = state == QLatin1String("false");
    // Not known is not failed: its own mark, and the spinner while it is being found out.
    const bool unknown = state == QLatin1String("unknown");
    // ChatRoads is asked just for an unknown state. While the check runs the spinner shows; when
    // the cell is filled again after it, with the state still unknown, the mark takes its place.
    const bool checking = unknown && ChatRoads::isBeingChecked(message.mesSession_sess_id().value_or(QString()));
    m_isShowWaitFlag = state == QLatin1String("wait") || checking;
    m_isShowUnknownFlag = unknown && !checking;
    m_isShowAudioFlag = message.mediaType().value_or(QString()) == QLatin1String("audio");
    setNeedsLayout();
}

void MessageSendCell::setSelected(bool, bool)
{
    // No highlight and no selected state: the chat acts on the tap itself.
}

void MessageSendCell::layoutSubviews()
{
    using namespace MessageCellLayout;
    const qreal W = DeviceMetrics::screenSize().width();
    const Content content = contentOf(m_message);

    m_timeLabel->setText(m_message.update_time() ? DatePlugins::stringFromDate(*m_message.update_time()) : QString());

    // Read from the settings in each layout pass, not from the message, so older rows also show
    // the user's present head image.
    CellPictures::showServerPicture(m_headImage, UserSettings::headImage());

    QSizeF textSize;
    if (content == Content::Picture) {
        // The picture taken on this device shows at once, before its upload ends; a
        // path from elsewhere (history brings own messages back) is not read.
        const QString file = extraText(m_message, QStringLiteral("file"));
        // Both conditions must hold for the local file to be used; otherwise the picture's address
        // is taken from the message's text. Received pictures differ, having theirs under "url".
        if (!file.isEmpty() && FileAddress::isFileInsideUserFolder(file))
            CellPictures::showLocalPicture(m_imageContentView, file);
        else
            CellPictures::showServerPicture(m_imageContentView, m_message.text().value_or(QString()));
        // Removes the text a reused cell may still hold from an earlier message.
        m_textContentLabel->clear();
    } else {
        BaseTableCell::addCoreTextMessage(bubbleText(m_message), m_textContentLabel);
        // textSize is set on this path alone; for a picture it stays invalid and sendCell has to
        // go by the content kind.
        textSize = m_textContentLabel->sizeThatFits(QSizeF(textWidthLimit(W), 0));
    }

    const Frames frames = sendCell(W, m_isShowTimeLabel, content, textSize);
    m_timeLabel->setGeometry(frames.timeLabel.toRect());
    m_headImage->setGeometry(frames.headImage.toRect());
    m_bubbleImageView->setGeometry(frames.bubble.toRect());
    m_imageContentView->setGeometry(frames.picture.toRect());
    m_textContentLabel->setGeometry(frames.text.toRect());
    m_audioFlag->setGeometry(frames.audioFlag.toRect());
    m_sendFlag->setGeometry(frames.sendFlag.toRect());
    // The same frame serves both marks and the spinner. The flags exclude one another: an unknown
    // state sets either the wait flag or the unknown flag, never both, and the failed flag needs a
    // different state.
    m_unknownFlag->setGeometry(frames.sendFlag.toRect());
    m_progressView->setGeometry(frames.sendFlag.toRect());

    m_imageContentView->setVisible(content == Content::Picture);
    m_textContentLabel->setVisible(content != Content::Picture);
    m_timeLabel->setVisible(m_isShowTimeLabel);
    m_audioFlag->setVisible(m_isShowAudioFlag);
    m_sendFlag->setVisible(m_isShowSendFlag);
    m_unknownFlag->setVisible(m_isShowUnknownFlag);
    // The spinner is driven by starting and stopping, so the stop is needed as well: a reused cell
    // may still be spinning for its earlier row.
    if (m_isShowWaitFlag)
        m_progressView->startAnimating();
    else
        m_progressView->stopAnimating();
}

#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "widgets/chat/BaseTableCell.h"

class ActivityIndicatorView;
class ImageView;
class QLabel;
class RichTextLabel;
class StretchableImageView;

// A chat row for a text, picture or voice message the user sent: the user's head
// image at the right edge, a bubble left of it, the send-state mark (failed, or not
// known) or the spinner (waiting, or being checked) left of the bubble, and the time
// above when the gap calls for it.
class MessageSendCell : public BaseTableCell
{
    Q_OBJECT
public:
    explicit MessageSendCell(
        const QString &reuseIdentifier = QStringLiteral("MessageSendCell"), QWidget *parent = nullptr);

    // Keeps the message and the session and sets the flags; the next layout pass draws.
    void setMsgCellValue(const Message &message, const Message *preMessage, const MessageSession &session);
    void layoutSubviews() override;
    // Selecting the row shows nothing.
    void setSelected(bool selected, bool animated = false) override;

    const Message &message() const { return m_message; }
    const MessageSession &msgSession() const { return m_msgSession; }
    bool isShowTimeLabel() const { return m_isShowTimeLabel; }
    bool isShowSendFlag() const { return m_isShowSendFlag; }
    bool isShowAudioFlag() const { return m_isShowAudioFlag; }
    bool isShowWaitFlag() const { return m_isShowWaitFlag; }
    // The send went and no answer came: not known whether the server has the message.
    bool isShowUnknownFlag() const { return m_isShowUnknownFlag; }

    QLabel *timeLabel() const { return m_timeLabel; }
    ImageView *headImage() const { return m_headImage; }
    StretchableImageView *bubbleImageView() const { return m_bubbleImageView; }
    ImageView *audioFlag() const { return m_audioFlag; }
    ImageView *imageContentView() const { return m_imageContentView; }
    RichTextLabel *textContentLabel() const { return m_textContentLabel; }
    ImageView *sendFlag() const { return m_sendFlag; }
    ImageView *unknownFlag() const { return m_unknownFlag; }
    ActivityIndicatorView *progressView() const { return m_progressView; }

protected:
    // Placed by the screen's width, whatever the row's height.
    bool layoutFollowsSize() const override { return false; }

private:
    Message m_message;
    MessageSession m_msgSession;
    bool m_isShowTimeLabel = false;
    bool m_isShowSendFlag = false;
    bool m_isShowAudioFlag = false;
    bool m_isShowWaitFlag = false;
    bool m_isShowUnknownFlag = false;

    QLabel *m_timeLabel;
    ImageView *m_headImage;
    StretchableImageView *m_bubbleImageView;
    ImageView *m_audioFlag;
    ImageView *m_imageContentView;
    RichTextLabel *m_textContentLabel;
    ImageView *m_sendFlag;
    ImageView *m_unknownFlag;
    ActivityIndicatorView *m_progressView;
};

#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "widgets/chat/BaseTableCell.h"

class ImageView;
class QLabel;
class RichTextLabel;
class StretchableImageView;

// A chat row for a text, picture or voice message someone else sent: the sender's
// head image at the left edge (the system icon in a system session), the sender's
// name above it in a group chat, a bubble right of it, and the time above when the
// gap calls for it.
class MessageReceiveCell : public BaseTableCell
{
    Q_OBJECT
public:
    explicit MessageReceiveCell(
        const QString &reuseIdentifier = QStringLiteral("MessageReceiveCell"), QWidget *parent = nullptr);

    // Keeps the message and the session and sets the flags; the next layout pass draws.
    void setMsgCellValue(const Message &message, const Message *preMessage, const MessageSession &session);
    void layoutSubviews() override;

    const Message &message() const { return m_message; }
    const MessageSession &msgSession() const { return m_msgSession; }
    bool isShowTimeLabel() const { return m_isShowTimeLabel; }
    bool isShowAudioFlag() const { return m_isShowAudioFlag; }

    QLabel *timeLabel() const { return m_timeLabel; }
    ImageView *headImage() const { return m_headImage; }
    QLabel *nameLabel() const { return m_nameLabel; }
    StretchableImageView *bubbleImageView() const { return m_bubbleImageView; }
    ImageView *audioFlag() const { return m_audioFlag; }
    ImageView *imageContentView() const { return m_imageContentView; }
    RichTextLabel *textContentLabel() const { return m_textContentLabel; }

protected:
    // Placed by the screen's width, whatever the row's height.
    bool layoutFollowsSize() const override { return false; }

private:
    void layoutSender();

    Message m_message;
    MessageSession m_msgSession;
    bool m_isShowTimeLabel = false;
    bool m_isShowAudioFlag = false;

    QLabel *m_timeLabel;
    ImageView *m_headImage;
    QLabel *m_nameLabel;
    StretchableImageView *m_bubbleImageView;
    ImageView *m_audioFlag;
    ImageView *m_imageContentView;
    RichTextLabel *m_textContentLabel;
};

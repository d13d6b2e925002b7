/*
 * Holds the message that the next layout pass will show, and builds the card and labels the
 * derived cells share. Text is measured in a label from the same factory that makes the drawn
 * ones, so both wrap alike.
 */
#include "widgets/chat/PublicCardCell.h"

#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"

void PublicCardCell::setMsgCellValue(const Message &message, const QString &publicId)
{
    m_message = message;
    m_publicId = publicId;
    setNeedsLayout();
}

QVariantList PublicCardCell::articles(const Message &message)
{
    // A missing "news" or "Articles" turns into an empty map or list here, so callers just test
    // for emptiness.
    return message.getValue(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList();
}

StretchableImageView *PublicCardCell::makeCard(QWidget *parent)
{
    auto *card = new StretchableImageView(parent);
    card->setImageNamed(QStringLiteral("news_background_normal"), 5, 5);
    return card;
}

RichTextLabel *PublicCardCell::makeTextLabel(QWidget *parent, const QFont &font, int lines)
{
    auto *label = new RichTextLabel(parent);
    label->setFont(font);
    label->setNumberOfLines(lines);
    label->setLineBreakMode(lines > 0 ? RichTextLabel::TruncatingTail : RichTextLabel::WordWrapping);
    return label;
}

QSizeF PublicCardCell::measureText(const QString &text, const QFont &font, qreal width)
{
    // One label, never shown, laid out exactly as the cards' labels are. It lives for
    // the whole run (main thread only).
    static RichTextLabel *measure = makeTextLabel(nullptr, QFont(), 0);
    // The label is shared between calls, so font and text are both replaced before measuring.
    measure->setFont(font);
    measure->setText(text);
    return measure->sizeThatFits(QSizeF(width, 0));
}

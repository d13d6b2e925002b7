#pragma once

#include "data/store/Message.h"
#include "widgets/chat/LayoutCell.h"

#include <QFont>
#include <QVariantList>

class RichTextLabel;
class StretchableImageView;

// The common part of the public-account cards: the message and the account it came
// from, set by the owner before each display, and the card picture.
class PublicCardCell : public LayoutCell
{
    Q_OBJECT
public:
    using LayoutCell::LayoutCell;

    // Keeps the message and the account id; the next layout pass shows them.
    virtual void setMsgCellValue(const Message &message, const QString &publicId);

    const Message &message() const { return m_message; }
    QString publicId() const { return m_publicId; }

    // The articles of a news message ("news" "Articles"); empty when it has none.
    static QVariantList articles(const Message &message);

protected:
    // The card: "news_background_normal" stretched with caps of 5.
    static StretchableImageView *makeCard(QWidget *parent);
    // A label for a title or text from outside: plain runs in `font`, wrapped at
    // words; `lines` 0 for as many as the text needs, else cut with an ellipsis.
    static RichTextLabel *makeTextLabel(QWidget *parent, const QFont &font, int lines);
    // The size `text` takes in such a label (lines 0) within `width`.
    static QSizeF measureText(const QString &text, const QFont &font, qreal width);

    Message m_message;
    QString m_publicId;
};

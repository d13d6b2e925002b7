#pragma once

#include "widgets/chat/PublicCardCell.h"

class ImageView;
class QLabel;

// A news message with one article: its title, the message time, its picture, two
// lines of its description and "查看全文". Taps go to the owner's row selection.
class SingleNewsCell : public PublicCardCell
{
    Q_OBJECT
public:
    explicit SingleNewsCell(
        const QString &reuseIdentifier = QStringLiteral("SingleNewsCell"), QWidget *parent = nullptr);

    void layoutSubviews() override;
    static qreal contentHeight();

    QWidget *allcontentView() const { return m_allcontentView; }
    StretchableImageView *backgroundImage() const { return m_backgroundImage; }
    RichTextLabel *titleLabel() const { return m_titleLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    ImageView *myImageView() const { return m_myImageView; }
    RichTextLabel *contentLabel() const { return m_contentLabel; }
    QLabel *lookLabel() const { return m_lookLabel; }

private:
    StretchableImageView *m_backgroundImage;
    QWidget *m_allcontentView;
    RichTextLabel *m_titleLabel;
    QLabel *m_timeLabel;
    ImageView *m_myImageView;
    RichTextLabel *m_contentLabel;
    QLabel *m_lookLabel;
};

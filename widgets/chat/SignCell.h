#pragma once

#include "widgets/chat/PublicCardCell.h"

class PictureButton;
class QLabel;

// A sign-for notice: its text, its time, and the state button ("签收", or "已签收" once
// signed). The button takes no touches: signing starts from the owner's row tap.
class SignCell : public PublicCardCell
{
    Q_OBJECT
public:
    explicit SignCell(const QString &reuseIdentifier = QStringLiteral("SignCell"), QWidget *parent = nullptr);

    void layoutSubviews() override;
    // The row's height: the text's height plus 56, in whole points.
    static qreal contentHeight(const Message &message);

    QWidget *allcontentView() const { return m_allcontentView; }
    StretchableImageView *backgroundImage() const { return m_backgroundImage; }
    RichTextLabel *titleLabel() const { return m_titleLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    PictureButton *signBox() const { return m_signBox; }

private:
    static QSizeF textSize(const QString &text);

    QWidget *m_allcontentView;
    StretchableImageView *m_backgroundImage;
    RichTextLabel *m_titleLabel;
    QLabel *m_timeLabel;
    PictureButton *m_signBox;
};

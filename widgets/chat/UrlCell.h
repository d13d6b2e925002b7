#pragma once

#include "widgets/chat/PublicCardCell.h"

class QLabel;

// A link message: its title over as many lines as it needs, the author and the
// publishing time, and "点击阅读". Taps go to the owner's row selection.
class UrlCell : public PublicCardCell
{
    Q_OBJECT
public:
    explicit UrlCell(const QString &reuseIdentifier = QStringLiteral("UrlCell"), QWidget *parent = nullptr);

    void layoutSubviews() override;
    // The row's height: the title's height plus 76, in whole points.
    static qreal contentHeight(const Message &message);
    // The link's dictionary ("url") of a message; empty when it has none.
    static QVariantMap link(const Message &message);

    QWidget *allcontentView() const { return m_allcontentView; }
    StretchableImageView *backgroundImage() const { return m_backgroundImage; }
    RichTextLabel *titleLabel() const { return m_titleLabel; }
    QLabel *authorLabel() const { return m_authorLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *lookLabel() const { return m_lookLabel; }

private:
    static qreal titleHeight(const QString &title);

    QWidget *m_allcontentView;
    StretchableImageView *m_backgroundImage;
    RichTextLabel *m_titleLabel;
    QLabel *m_authorLabel;
    QLabel *m_timeLabel;
    QLabel *m_lookLabel;
};

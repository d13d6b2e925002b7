/*
 * Lays out a card of fixed height for the first article of a news message. No text is measured:
 * the title is held to one line and the description to two, so the frames depend on the screen
 * width alone. A layout pass places the views, fills them from the stored message, and then shows
 * or hides them together depending on whether there is an article.
 */
#include "widgets/chat/SingleNewsCell.h"

#include "base/DatePlugins.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "widgets/chat/CellPictures.h"
#include "widgets/chat/PublicCardLayout.h"

using JsonText::textOf;

// Members are built in the order the header declares them, not the order of this list. The card
// has to be declared before the labels and the picture that take it as their parent, and before
// the clear view that must lie above it.
SingleNewsCell::SingleNewsCell(const QString &reuseIdentifier, QWidget *parent)
    : PublicCardCell(reuseIdentifier, parent)
    , m_backgroundImage(makeCard(this))
    , m_allcontentView(new QWidget(this))
    , m_titleLabel(makeTextLabel(m_backgroundImage, PublicCardLayout::titleFont(15), 1))
    , m_timeLabel(new PlainLabel(m_backgroundImage))
    , m_myImageView(new ImageView(m_backgroundImage))
    , m_contentLabel(makeTextLabel(m_backgroundImage, PublicCardLayout::systemFont(13), 2))
    , m_lookLabel(new PlainLabel(QStringLiteral("查看全文"), m_backgroundImage))
{
    setSelectionStyle(SelectionNone);
    // Above the card, empty and clear: it must not take the row's taps.
    m_allcontentView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timeLabel->setFont(PublicCardLayout::systemFont(12));
    m_timeLabel->setStyleSheet(QStringLiteral("color: rgb(170,170,170); background: transparent;"));
    // The picture frame is 150 high and as wide as the screen allows, so its proportions rarely
    // match the picture's; this mode fills the frame without distorting it.
    m_myImageView->setContentMode(ImageView::ScaleAspectFill);
    m_lookLabel->setFont(PublicCardLayout::titleFont(14));
}

qreal SingleNewsCell::contentHeight()
{
    return PublicCardLayout::kSingleNewsHeight;
}

void SingleNewsCell::layoutSubviews()
{
    const qreal W = DeviceMetrics::screenSize().width();
    const PublicCardLayout::SingleNews frames = PublicCardLayout::singleNews(W);
    m_allcontentView->setGeometry(frames.allcontent.toRect());
    m_backgroundImage->setGeometry(frames.card.toRect());
    m_titleLabel->setGeometry(frames.title.toRect());
    m_timeLabel->setGeometry(frames.time.toRect());
    m_myImageView->setGeometry(frames.picture.toRect());
    m_contentLabel->setGeometry(frames.content.toRect());
    m_lookLabel->setGeometry(frames.look.toRect());

    const QVariantList list = articles(m_message);
    // A list without articles leaves the card empty.
    const bool hasArticle = !list.isEmpty();
    // Further articles in the list are ignored here.
    const QVariantMap first = hasArticle ? list.first().toMap() : QVariantMap();
    m_titleLabel->setText(textOf(first, QStringLiteral("Title")));
    m_contentLabel->setText(textOf(first, QStringLiteral("Description")));
    // The time belongs to the message, not to the article.
    m_timeLabel->setText(m_message.update_time() ? DatePlugins::stringFromDate(*m_message.update_time()) : QString());
    // Without an article the view keeps its earlier picture, which the loop below hides.
    if (hasArticle)
        CellPictures::showServerPicture(m_myImageView, textOf(first, QStringLiteral("PicUrl")));
    // Visibility is set both ways, so a cell reused after an empty message shows its contents
    // again. The casts give the list a single element type.
    for (QWidget *view : {static_cast<QWidget *>(m_titleLabel), static_cast<QWidget *>(m_timeLabel),
             static_cast<QWidget *>(m_myImageView), static_cast<QWidget *>(m_contentLabel),
             static_cast<QWidget *>(m_lookLabel)})
        view->setVisible(hasArticle);
}

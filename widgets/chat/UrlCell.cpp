/*
 * Shows a link's title in full, with author and time on one line and a fixed prompt below. The
 * title's height drives everything: contentHeight() turns it into the row height, and
 * layoutSubviews() measures the same title again to place the lines beneath it. Both read the link
 * map from the message through link(), so they work on the same title.
 */
#include "widgets/chat/UrlCell.h"

#include "platform/DeviceMetrics.h"
#include "base/JsonText.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "widgets/chat/PublicCardLayout.h"

using JsonText::textOf;

namespace {
// Shared by the drawn title and its measure; they must stay equal for the row height to fit.
constexpr int kTitleSize = 14;
const char *const kPaleText = "color: rgb(212,212,212); background: transparent;";
} // namespace

UrlCell::UrlCell(const QString &reuseIdentifier, QWidget *parent)
    : PublicCardCell(reuseIdentifier, parent)
    , m_allcontentView(new QWidget(this))
    , m_backgroundImage(makeCard(m_allcontentView))
    , m_titleLabel(makeTextLabel(m_backgroundImage, PublicCardLayout::titleFont(kTitleSize), 0))
    , m_authorLabel(new PlainLabel(m_backgroundImage))
    , m_timeLabel(new PlainLabel(m_backgroundImage))
    , m_lookLabel(new PlainLabel(QStringLiteral("点击阅读"), m_backgroundImage))
{
    setSelectionStyle(SelectionNone);
    for (QLabel *label : {m_authorLabel, m_timeLabel, m_lookLabel})
        label->setFont(PublicCardLayout::systemFont(12));
    m_authorLabel->setStyleSheet(QLatin1String(kPaleText));
    m_timeLabel->setStyleSheet(QLatin1String(kPaleText));
    // The author and time frames overlap by 12 points in the middle of the card. Aligning the time
    // to the right keeps a short one clear of the author and ends it at the card's inner margin.
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QVariantMap UrlCell::link(const Message &message)
{
    return message.getValue(QStringLiteral("url")).toMap();
}

qreal UrlCell::titleHeight(const QString &title)
{
    // Measured in the face the title is drawn in, so a long title never loses its
    // last line to a measure in a narrower face.
    const qreal W = DeviceMetrics::screenSize().width();
    return measureText(title, PublicCardLayout::titleFont(kTitleSize), PublicCardLayout::urlTitleWidth(W)).height();
}

qreal UrlCell::contentHeight(const Message &message)
{
    // Needs no cell, so a row can be sized before one exists for it.
    return PublicCardLayout::urlHeight(titleHeight(textOf(link(message), QStringLiteral("title"))));
}

void UrlCell::layoutSubviews()
{
    const QVariantMap u = link(m_message);
    const QString title = textOf(u, QStringLiteral("title"));
    const qreal W = DeviceMetrics::screenSize().width();
    // Measured at the current screen width, as in contentHeight(); a height kept from another
    // width would put the author and time lines in the wrong place.
    const PublicCardLayout::Url frames = PublicCardLayout::url(W, titleHeight(title));
    m_allcontentView->setGeometry(frames.allcontent.toRect());
    m_backgroundImage->setGeometry(frames.card.toRect());
    m_titleLabel->setGeometry(frames.title.toRect());
    m_authorLabel->setGeometry(frames.author.toRect());
    m_timeLabel->setGeometry(frames.time.toRect());
    m_lookLabel->setGeometry(frames.look.toRect());
    m_titleLabel->setText(title);
    m_authorLabel->setText(textOf(u, QStringLiteral("author")));
    // Shown as the link supplies it, with no date formatting, and taken from the link rather than
    // from the message's update time.
    m_timeLabel->setText(textOf(u, QStringLiteral("publishTime")));
}

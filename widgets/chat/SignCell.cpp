/*
 * Shows a notice's text beside a signed or unsigned box, with the time underneath. The row height
 * and the layout both go through textSize(), which measures at the width left beside the box, so
 * the height given to the list fits the frames set later. Each layout pass rereads the stored
 * message and sets the texts and box again, which lets one cell serve different messages.
 */
#include "widgets/chat/SignCell.h"

#include "base/DatePlugins.h"
#include "platform/DeviceMetrics.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "widgets/chat/PublicCardLayout.h"

namespace {
// Used for drawing and for measuring; two different sizes would make the row height disagree with
// the text.
constexpr int kTextSize = 14;
}

SignCell::SignCell(const QString &reuseIdentifier, QWidget *parent)
    : PublicCardCell(reuseIdentifier, parent)
    , m_allcontentView(new QWidget(this))
    , m_backgroundImage(makeCard(m_allcontentView))
    , m_titleLabel(makeTextLabel(m_backgroundImage, PublicCardLayout::systemFont(kTextSize), 0))
    , m_timeLabel(new PlainLabel(m_backgroundImage))
    , m_signBox(new PictureButton(m_backgroundImage))
{
    setSelectionStyle(SelectionNone);
    m_timeLabel->setFont(PublicCardLayout::systemFont(13));
    m_timeLabel->setStyleSheet(QStringLiteral("color: rgb(212,212,212); background: transparent;"));
    m_timeLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_signBox->setFont(PublicCardLayout::systemFont(14));
    m_signBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_signBox->raise();
}

QSizeF SignCell::textSize(const QString &text)
{
    const qreal W = DeviceMetrics::screenSize().width();
    return measureText(text, PublicCardLayout::systemFont(kTextSize), PublicCardLayout::signTextWidth(W));
}

qreal SignCell::contentHeight(const Message &message)
{
    // A message without text is measured as an empty string, so the row still has room for the
    // time and the box.
    return PublicCardLayout::signHeight(textSize(message.text().value_or(QString())).height());
}

void SignCell::layoutSubviews()
{
    const QString text = m_message.text().value_or(QString());
    const qreal W = DeviceMetrics::screenSize().width();
    const PublicCardLayout::Sign frames = PublicCardLayout::sign(W, textSize(text));
    m_allcontentView->setGeometry(frames.allcontent.toRect());
    m_backgroundImage->setGeometry(frames.card.toRect());
    m_titleLabel->setGeometry(frames.title.toRect());
    m_signBox->setGeometry(frames.signBox.toRect());
    m_timeLabel->setGeometry(frames.time.toRect());
    m_titleLabel->setText(text);
    // Without an update time the label is cleared, or a reused cell would keep the previous
    // message's time.
    m_timeLabel->setText(m_message.update_time() ? DatePlugins::stringFromDate(*m_message.update_time()) : QString());

    const QVariant state = m_message.getValue(QStringLiteral("signState"));
    // Compared as text, so the number 1 and the string "1" both count as signed. A missing state
    // or another value takes the unsigned branch.
    if (state.isValid() && state.toString() == QLatin1String("1")) {
        m_signBox->setBackgroundImageNamed(QStringLiteral("color_btn_disable"));
        m_signBox->setText(QStringLiteral("已签收"));
    } else {
        // Both branches set picture and title, because a reused cell may come from either state.
        m_signBox->setBackgroundImageNamed(QStringLiteral("blue_btn_normal"), 20, 20);
        m_signBox->setText(QStringLiteral("签收"));
    }
}

/*
 * Shows one page of the emoticon panel as a grid of picture buttons and reports clicks to the
 * delegate. The constructor gives each button a tag, and faceClick works back from that tag to the
 * picture name and then to its text token, so both must number pictures alike.
 */
#include "messaging/ZBFaceView.h"

#include "platform/PictureButton.h"
#include "platform/ViewTags.h"
#include "widgets/chat/BaseTableCell.h"

ZBFaceView::ZBFaceView(const QRect &frame, int pageIndex, QWidget *parent)
    : QWidget(parent)
    , m_page(pageIndex)
{
    setGeometry(frame);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int cell = row * kColumns + column;
            auto *button = new PictureButton(this);
            button->setGeometry(buttonFrame(frame.size(), row, column).toRect());
            if (cell == kFacesPerPage) {
                button->setBackgroundImageNamed(QStringLiteral("DeleteEmoticonBtn_ios7@2x.png"));
                ViewTags::setTag(button, 0);
            } else {
                const int picture = kFacesPerPage * pageIndex + cell;
                button->setBackgroundImageNamed(QStringLiteral("emo%1.png").arg(picture));
                // Tags are the picture number plus one, which keeps 0 free for the delete button:
                // emo0.png on page 0 gets tag 1, and faceClick subtracts the one again.
                ViewTags::setTag(button, picture + 1);
            }
            connect(button, &QAbstractButton::clicked, this, [this, button]() { faceClick(button); });
            m_buttons.append(button);
        }
    }
}

QRectF ZBFaceView::buttonFrame(const QSizeF &page, int row, int column)
{
    // Seven buttons and margins of 20 across, three buttons and margins of 5 down;
    // the rest of the page is shared out as even gaps.
    const qreal gapX = (page.width() - kColumns * kButtonSide - 40) / 6;
    const qreal gapY = (page.height() - 10 - kRows * kButtonSide) / 2;
    return QRectF(20 + column * (kButtonSide + gapX), 5 + row * (kButtonSide + gapY), kButtonSide, kButtonSide);
}

void ZBFaceView::faceClick(QAbstractButton *button)
{
    if (!button || !m_delegate)
        return;
    const int tag = ViewTags::tag(button);
    if (tag == 0) {
        m_delegate->didSelectFace(std::nullopt, true);
        return;
    }
    // The token is the list's key for this picture; with several, the last one wins.
    const QString picture = QStringLiteral("emo%1.png").arg(tag - 1);
    std::optional<QString> token;
    if (const auto map = BaseTableCell::getIconMap()) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            if (it.value().toString() == picture)
                token = it.key();
        }
    }
    // Without an icon map or a matching entry the token stays empty, yet the delegate is still
    // called; only the second argument tells this from delete.
    m_delegate->didSelectFace(token, false);
}

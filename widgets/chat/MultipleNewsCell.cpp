/*
 * Shows a public account's news of several articles as one card, with a large picture and title
 * for the first article and a smaller row for each further one. setMsgCellValue marks the rows as
 * stale, and the next layoutSubviews rebuilds them and then fills and places everything from the
 * message's article list. A button lies over each article and carries the article's index as its
 * tag; a click leads through onButtonClick to the article's web page. Tags, rows and frames all
 * follow the order of that list.
 */
#include "widgets/chat/MultipleNewsCell.h"

#include "data/FileAddress.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/RichTextLabel.h"
#include "platform/StretchableImage.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "widgets/chat/CellPictures.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/chat/PublicCardLayout.h"
#include "widgets/screen/Routes.h"

#include <QPalette>

using JsonText::textOf;

// The content view has no parent and is owned by its unique_ptr, while the other views belong to
// the cell or the card. The big button gets tag 0, the first article's index, and is kept when the
// rows are rebuilt.
MultipleNewsCell::MultipleNewsCell(const QString &reuseIdentifier, QWidget *parent)
    : PublicCardCell(reuseIdentifier, parent)
    , m_allcontentView(std::make_unique<QWidget>())
    , m_backgroundImage(makeCard(this))
    , m_bigGroundImage(new ImageView(m_backgroundImage))
    , m_bigContentLabel(new PlainLabel(m_bigGroundImage))
    , m_bigButton(makeButton(0))
{
    setSelectionStyle(SelectionNone);
    m_bigGroundImage->setContentMode(ImageView::ScaleAspectFill);
    m_bigContentLabel->setFont(PublicCardLayout::titleFont(14));
    // Needed for the label to paint its palette's window colour. That colour has an alpha of 204
    // out of 255, or 80 percent, so the picture shows faintly through the title's band.
    m_bigContentLabel->setAutoFillBackground(true);
    QPalette palette = m_bigContentLabel->palette();
    palette.setColor(QPalette::Window, QColor(119, 136, 153, 204));
    palette.setColor(QPalette::WindowText, Qt::white);
    m_bigContentLabel->setPalette(palette);
    m_bigContentLabel->setContentsMargins(6, 0, 6, 0);
}

MultipleNewsCell::~MultipleNewsCell() = default;

qreal MultipleNewsCell::contentHeight(const Message &message)
{
    return PublicCardLayout::multipleNewsHeight(int(articles(message).size()));
}

// The button is a child of the cell, not of the card, so it is placed in the cell's coordinates.
// Its tag must be the article's index in the message, because onButtonClick looks the article up
// by it.
PictureButton *MultipleNewsCell::makeButton(int tag)
{
    auto *button = new PictureButton(this);
    ViewTags::setTag(button, tag);
    connect(button, &QAbstractButton::clicked, this, [this, button]() { onButtonClick(button); });
    return button;
}

void MultipleNewsCell::setMsgCellValue(const Message &message, const QString &publicId)
{
    PublicCardCell::setMsgCellValue(message, publicId);
    // The count alone would not tell two messages with equally many articles apart, so a new
    // message forces a rebuild.
    m_rowsStale = true;
}

// Drops the old rows and buttons and makes new ones, empty and not yet placed; layoutSubviews
// fills them right after.
void MultipleNewsCell::rebuildRows(int articles)
{
    // Only the current message's articles are shown and open pages.
    for (const auto &row : std::as_const(m_rows)) {
        if (row) {
            row->hide();
            row->setParent(nullptr);
            // Hiding and unparenting take the widget out of the cell at once, while deleteLater
            // leaves the deletion to the event loop, so events still being handled for it can
            // finish.
            row->deleteLater();
        }
    }
    for (const auto &button : std::as_const(m_rowButtons)) {
        if (button) {
            button->hide();
            button->setParent(nullptr);
            button->deleteLater();
        }
    }
    m_rows.clear();
    m_rowButtons.clear();
    // Starts at 1 because article 0 has the large picture. Three articles give two rows, with row
    // 0 showing article 1 and its button tagged 1.
    for (int i = 1; i < articles; ++i) {
        auto *row = new QWidget(m_backgroundImage);
        auto *separator = new QWidget(row);
        separator->setObjectName(QStringLiteral("separator"));
        separator->setAutoFillBackground(true);
        QPalette palette = separator->palette();
        palette.setColor(QPalette::Window, QColor(212, 212, 212));
        separator->setPalette(palette);
        auto *title = makeTextLabel(row, PublicCardLayout::systemFont(14), 2);
        title->setObjectName(QStringLiteral("title"));
        auto *picture = new ImageView(row);
        picture->setObjectName(QStringLiteral("picture"));
        picture->setCornerRadius(6);
        picture->setContentMode(ImageView::ScaleAspectFill);
        // A child added to a parent that is already visible stays hidden until it is shown.
        row->show();
        m_rows.append(row);
        PictureButton *button = makeButton(i);
        button->show();
        m_rowButtons.append(button);
    }
    m_bigButton->raise();
}

void MultipleNewsCell::layoutSubviews()
{
    const QVariantList list = articles(m_message);
    const int n = int(list.size());
    // With no article n - 1 would be -1, so the expected count is held at 0. After this test
    // m_rows has one entry for each article past the first, and the loop below relies on that for
    // its indexes.
    if (m_rowsStale || m_rows.size() != std::max(0, n - 1)) {
        rebuildRows(n);
        m_rowsStale = false;
    }
    const qreal W = DeviceMetrics::screenSize().width();
    const PublicCardLayout::MultipleNews frames = PublicCardLayout::multipleNews(W, n);
    m_allcontentView->setGeometry(frames.allcontent.toRect());
    m_backgroundImage->setGeometry(frames.card.toRect());
    m_bigButton->setGeometry(frames.bigButton.toRect());
    m_bigGroundImage->setGeometry(frames.bigPicture.toRect());
    m_bigContentLabel->setGeometry(frames.bigLabel.toRect());

    // On an empty list, value(0) gives an invalid variant and so an empty map; the picture address
    // and title are then looked up in that and no index is out of range.
    const QVariantMap first = list.value(0).toMap();
    CellPictures::showServerPicture(m_bigGroundImage, textOf(first, QStringLiteral("PicUrl")));
    m_bigContentLabel->setText(textOf(first, QStringLiteral("Title")));

    for (int i = 0; i < m_rows.size(); ++i) {
        QWidget *row = m_rows.at(i);
        // Row i shows article i + 1, the first article being the large one above.
        const QVariantMap article = list.value(i + 1).toMap();
        row->setGeometry(frames.rows.at(i).toRect());
        // The parts of a row are found by the object names rebuildRows gives them. Those names
        // must stay the same in both places, since the results are used directly.
        row->findChild<QWidget *>(QStringLiteral("separator"))->setGeometry(frames.rowSeparator.toRect());
        auto *title = row->findChild<RichTextLabel *>(QStringLiteral("title"));
        title->setGeometry(frames.rowTitle.toRect());
        title->setText(textOf(article, QStringLiteral("Title")));
        auto *picture = row->findChild<ImageView *>(QStringLiteral("picture"));
        picture->setGeometry(frames.rowPicture.toRect());
        CellPictures::showServerPicture(picture, textOf(article, QStringLiteral("PicUrl")));
        m_rowButtons.at(i)->setGeometry(frames.rowButtons.at(i).toRect());
        // Keeps the button above the card, a sibling within the cell that would otherwise take the
        // clicks if it lay on top.
        m_rowButtons.at(i)->raise();
    }
}

// The big button comes first and the rows' buttons follow in order, so a position in the list is
// the article's index as long as no entry was null and left out.
QList<QAbstractButton *> MultipleNewsCell::articleButtons() const
{
    QList<QAbstractButton *> buttons{m_bigButton};
    for (const auto &button : m_rowButtons) {
        if (button)
            buttons.append(button);
    }
    return buttons;
}

QList<QWidget *> MultipleNewsCell::articleRows() const
{
    QList<QWidget *> rows;
    for (const auto &row : m_rows) {
        if (row)
            rows.append(row);
    }
    return rows;
}

void MultipleNewsCell::onButtonClick(QAbstractButton *button)
{
    if (!button)
        return;
    // The list is read from the current message at the time of the click, so the tag is checked
    // against it before use.
    const QVariantList list = articles(m_message);
    const int index = ViewTags::tag(button);
    if (index < 0 || index >= list.size())
        return;
    const QString url = textOf(list.at(index).toMap(), QStringLiteral("Url"));
    // An empty address stays empty and is not made absolute, so it cannot turn into the address of
    // a base page; the web address test then decides.
    const QString address = url.isEmpty() ? QString() : FileAddress::absoluteUrl(url);
    // Only web pages open: an article address of any other kind is not followed.
    if (!FileAddress::isWebAddress(address)) {
        qCInfo(lcUi) << "article without a web address not opened";
        return;
    }
    // Without a navigation controller the click does nothing. The account's id goes along with the
    // address to the page.
    if (MainDrawer::navigationController())
        Routes::push(Routes::webPage(address, m_publicId));
}

#pragma once

#include "widgets/chat/PublicCardCell.h"

#include <QList>
#include <QPointer>

#include <memory>

class ImageView;
class PictureButton;
class QAbstractButton;
class QLabel;

// A news message with several articles: the first one's picture with its title over
// it, then one row per further article (title and small picture). A tap on the big
// picture or on a row opens that article's page in the web view.
class MultipleNewsCell : public PublicCardCell
{
    Q_OBJECT
public:
    explicit MultipleNewsCell(
        const QString &reuseIdentifier = QStringLiteral("MultipleNewsCell"), QWidget *parent = nullptr);
    ~MultipleNewsCell() override;

    void setMsgCellValue(const Message &message, const QString &publicId) override;
    void layoutSubviews() override;
    // Opens the article whose index is the button's tag.
    void onButtonClick(QAbstractButton *button);
    static qreal contentHeight(const Message &message);

    QWidget *allcontentView() const { return m_allcontentView.get(); }
    StretchableImageView *backgroundImage() const { return m_backgroundImage; }
    ImageView *bigGroundImage() const { return m_bigGroundImage; }
    QLabel *bigContentLabel() const { return m_bigContentLabel; }
    // The buttons that open articles: the big one (tag 0), then one per row.
    QList<QAbstractButton *> articleButtons() const;
    // The article rows in the card.
    QList<QWidget *> articleRows() const;

private:
    void rebuildRows(int articles);
    PictureButton *makeButton(int tag);

    // Kept out of the view tree, as on the phone; it only carries the row's size.
    std::unique_ptr<QWidget> m_allcontentView;
    StretchableImageView *m_backgroundImage;
    ImageView *m_bigGroundImage;
    QLabel *m_bigContentLabel;
    PictureButton *m_bigButton;
    QList<QPointer<QWidget>> m_rows;
    QList<QPointer<PictureButton>> m_rowButtons;
    bool m_rowsStale = true;
};

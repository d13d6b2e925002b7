#pragma once

#include "platform/TableView.h"

#include <memory>

class ImageView;
class LayoutConstraint;
class QLabel;
namespace Ui {
class GroupTableViewCell;
}

// The row of group lists: a square head image at the left and the name after it. The
// head image's top and bottom margins are constraints the lists set (its side is the
// row's height less both, so the picture stays square in rows of any height); the
// corner radius, the title and the picture are the list's to set.
class GroupTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    // A cell loaded from the layout "GroupTableViewCell".
    explicit GroupTableViewCell(QWidget *parent = nullptr);
    ~GroupTableViewCell() override;

    ImageView *imgHead() const;
    QLabel *labTitle() const;
    LayoutConstraint *imgTopConstraint() const { return m_imgTopConstraint; }
    LayoutConstraint *imgBottomConstraint() const { return m_imgBottomConstraint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    std::unique_ptr<Ui::GroupTableViewCell> m_ui;
    LayoutConstraint *m_imgTopConstraint = nullptr;
    LayoutConstraint *m_imgBottomConstraint = nullptr;
    int m_titleGap = 10; // from the head image to the title, as the layout has it
};

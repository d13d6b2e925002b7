#pragma once

#include "platform/TableView.h"

// A table row that places and fills its views in one layout pass, as the phone's cells
// do: giving the row new content asks for a pass (setNeedsLayout), and the pass runs
// once from the event loop (or at once through layoutIfNeeded), and again whenever the
// row's size changes (unless the row's views do not follow its size).
class LayoutCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit LayoutCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);

    // Places and fills every view from the row's current content.
    virtual void layoutSubviews() { }
    // Asks for a layout pass; several requests before it runs make one pass.
    void setNeedsLayout();
    // Runs the asked-for pass now.
    void layoutIfNeeded();

protected:
    // Whether the pass places the views by the row's own size, so that a row given a
    // new size is laid out again. A row placed by the screen's width alone says no: the
    // table gives it its frame after its content, and a second pass would redo the same.
    virtual bool layoutFollowsSize() const { return true; }

    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_needsLayout = false;
};

#pragma once

#include "platform/TableView.h"

// A table row that places and fills its views in one layout pass, as the phone's cells
// do: giving the row new content asks for a pass (setNeedsLayout), and the pass runs
// once from the event loop (or at once through layoutIfNeeded), and again whenever the
// row's size changes.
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
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_needsLayout = false;
};

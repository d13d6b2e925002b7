#pragma once

#include <QPointer>
#include <QWidget>

class TableView;

// A small list that pops over a screen: a rounded, shadowed table at a given frame.
// Its rows come from the table's data source and delegate (tableView()). A tap
// outside it, or dismiss(), takes it away; a row tap reaches the delegate as usual.
class PopoverListView : public QWidget
{
    Q_OBJECT
public:
    explicit PopoverListView(const QRect &frame);

    TableView *tableView() const { return m_table; }
    // Shows it over the view's window (the view's coordinates place the frame).
    void show(QWidget *over);
    void dismiss();
    bool isShown() const { return m_shown; }
    QRect listFrame() const { return m_frame; }

signals:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    TableView *m_table;
    QRect m_frame;
    bool m_shown = false;
};

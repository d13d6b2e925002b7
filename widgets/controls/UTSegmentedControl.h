#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

class ScrollView;

class UTSegmentedControlDelegate
{
public:
    virtual ~UTSegmentedControlDelegate() = default;
    virtual void hySegmentedControlSelectAtIndex(int index) = 0;
};

// A full-width strip, 44 points high, of text segments with one selected; a tap
// selects a segment and tells the delegate its index. Scrolls sideways when the
// segments are wider than the screen; moves an owner-supplied underline.
class UTSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonTagBase = 1000;

    UTSegmentedControl(qreal originY, const QStringList &titles, UTSegmentedControlDelegate *delegate,
                       QWidget *parent = nullptr);

    void segmentedControlChange(QPushButton *button);
    // Selects from code as a tap would; an index out of range does nothing.
    void changeSegmentedControlWithIndex(int index);

    UTSegmentedControlDelegate *delegate() const { return m_delegate; }
    void setDelegate(UTSegmentedControlDelegate *delegate) { m_delegate = delegate; }
    ScrollView *scrollView() const { return m_scrollView; }
    QList<QPushButton *> array4Btn() const { return m_array4Btn; }
    QWidget *bottomLineView() const { return m_bottomLineView; }
    void setBottomLineView(QWidget *view) { m_bottomLineView = view; }

private:
    void moveUnderline(const QRect &target);

    UTSegmentedControlDelegate *m_delegate;
    ScrollView *m_scrollView;
    QList<QPushButton *> m_array4Btn;
    QPointer<QWidget> m_bottomLineView;
};

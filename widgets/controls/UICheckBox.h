// No screen uses this check box; it is kept as a building block.
#pragma once

#include <QAbstractButton>
#include <QVariant>

class UICheckBox;

// Told when a check box changes.
class UICheckBoxDelegate
{
public:
    virtual ~UICheckBoxDelegate() = default;
    virtual void didSelectedCheckBox(UICheckBox *checkbox, bool checked) = 0;
};

// A check box: a 20-point box ("contact_unselect", ticked "contact_select") at the
// left, centred up and down, and its title 5 points to the right of it. A tap flips
// it; setting it from code to another value does too. Either way the delegate hears
// of each change, and of nothing else.
class UICheckBox : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kBoxSide = 20;
    static constexpr int kTitleGap = 5;

    explicit UICheckBox(QWidget *parent = nullptr);
    explicit UICheckBox(UICheckBoxDelegate *delegate, QWidget *parent = nullptr);
    ~UICheckBox() override;

    UICheckBoxDelegate *delegate() const { return m_delegate; }
    void setDelegate(UICheckBoxDelegate *delegate) { m_delegate = delegate; }
    // Anything the owner keeps with the box.
    QVariant userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant &userInfo) { m_userInfo = userInfo; }

    // The box's rectangle and the title's in a content rectangle.
    static QRect imageRectForContentRect(const QRect &contentRect);
    static QRect titleRectForContentRect(const QRect &contentRect);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    UICheckBoxDelegate *m_delegate = nullptr;
    QVariant m_userInfo;
};

// Only the unreached PersonalCenterViewController opens this add menu; the live me tab has its own popover.
#pragma once

#include <QList>
#include <QWidget>

class QAbstractButton;
class QPushButton;
class ViewController;

// The owner of the add menu: told which entry was pressed.
class AddButtonPullDownViewDelegate
{
public:
    virtual ~AddButtonPullDownViewDelegate() = default;
    virtual void chooseBtn(QAbstractButton *button) = 0;
};

// The drop-down "+" menu: a column of five buttons hanging from the right end of the
// title bar over a transparent, screen-wide touch area. It only reports what was
// pressed: an entry to its delegate (chooseBtn, the button's tag is its index), a
// touch outside the entries as touchUpInside. Its owner closes it and opens the
// chosen screen (screenForEntry makes it).
class AddButtonPullDownView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEntryWidth = 120;
    static constexpr int kEntryHeight = 40;

    explicit AddButtonPullDownView(const QRect &frame, QWidget *parent = nullptr);

    AddButtonPullDownViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(AddButtonPullDownViewDelegate *delegate) { m_delegate = delegate; }

    void chooseBtn(QAbstractButton *button);
    // The entries' titles, top to bottom.
    static QStringList entryTitles();
    // A new screen for the entry with this tag: the create-group form, the member
    // picker for a discussion group (a new empty selection), add friend, scan,
    // feedback; nullptr for any other tag.
    static ViewController *screenForEntry(int tag);

    QList<QPushButton *> buttons() const { return m_buttons; }

signals:
    // A touch on the menu outside its entries.
    void touchUpInside();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    AddButtonPullDownViewDelegate *m_delegate = nullptr;
    QList<QPushButton *> m_buttons;
};

// No screen uses this pull-down row; only the unused SlideSwitchView holds it.
#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class ImageView;
class QPushButton;

// Told which choice of a pull-down row was tapped (0 for the first).
class PullDownViewDelegate
{
public:
    virtual ~PullDownViewDelegate() = default;
    virtual void chooseButtonItem(int index) = 0;
};

// A row of choices that drops down under a tab of the slide switch view: a small
// arrow at the top pointing at its tab, a panel of equal-width choice buttons, and
// an underline under the chosen one. A tap chooses and tells the delegate; the row
// stays open.
class PullDownView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFirstChoiceTag = 100;
    static constexpr int kPanelTop = 10;
    static constexpr int kArrowWidth = 12;
    static constexpr int kArrowHeight = 11;
    static constexpr int kUnderlineWidth = 50;
    static constexpr int kUnderlineHeight = 3;
    // The underline glides to a new choice.
    static constexpr int kUnderlineMs = 250;

    PullDownView(const QRect &frame, const QStringList &items, QWidget *parent = nullptr);

    QStringList items() const { return m_items; }
    // The tab the row belongs to; the arrow points at it.
    int index() const { return m_index; }
    void setIndex(int index);
    bool isShow() const { return m_isShow; }
    void setIsShow(bool isShow) { m_isShow = isShow; }
    PullDownViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(PullDownViewDelegate *delegate) { m_delegate = delegate; }
    // The tag of the chosen button (100 for the first choice).
    int selectButtonIndex() const { return m_selectButtonIndex; }

    QWidget *btnView() const { return m_btnView; }
    ImageView *arrowImageView() const { return m_arrowImageView; }
    ImageView *lineImageView() const { return m_lineImageView; }
    QList<QPushButton *> buttons() const { return m_buttons; }

    // Builds the panel, the arrow, the choices and the underline anew.
    void loadUI();
    void layoutSubviews();
    // Marks the chosen button and moves the underline under it.
    void selectButton();
    void buttonClick(QPushButton *button);

    // "RRGGBB" to an opaque colour; a missing text gives black.
    static QColor colorFromHexRGB(const QString &hex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QStringList m_items;
    int m_index = 0;
    bool m_isShow = false;
    PullDownViewDelegate *m_delegate = nullptr;
    int m_selectButtonIndex = kFirstChoiceTag;
    QWidget *m_btnView = nullptr;
    ImageView *m_arrowImageView = nullptr;
    ImageView *m_lineImageView = nullptr;
    QList<QPushButton *> m_buttons;
};

#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class ImageView;
class QLabel;

// One item of a tab bar: an icon, a title, a red badge with a count, a thin dividing
// line at its right edge (tag 10201), and colours for the selected and unselected state.
// Style 0 icon and title, 1 title only, 2 icon only.
class SYTabBarItem : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDividingLineTag = 10201;

    SYTabBarItem(const QRectF &frame, const std::optional<QString> &title, const std::optional<QImage> &selectedImage,
                 const std::optional<QImage> &unselectedImage, QWidget *parent = nullptr);
    // A title-only item.
    SYTabBarItem(const QRectF &frame, const std::optional<QString> &title, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    std::optional<QString> title() const { return m_title; }
    void setTitle(const std::optional<QString> &title);
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font);
    QColor selectedTitleColor() const { return m_selectedTitleColor; }
    void setSelectedTitleColor(const QColor &color);
    QColor unselectedTitleColor() const { return m_unselectedTitleColor; }
    void setUnselectedTitleColor(const QColor &color);
    std::optional<QImage> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const std::optional<QImage> &image);

    std::optional<QString> badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const std::optional<QString> &value);

    int style() const { return m_style; }
    bool showDividingLine() const { return m_showDividingLine; }
    void setShowDividingLine(bool show);

    // Re-lays out the badge for the badge text (the title is not used).
    void adjustItemWithTitle(const std::optional<QString> &title, const std::optional<QString> &badge);

    std::function<void(SYTabBarItem *)> blockTitleDidChange;
    std::function<void(SYTabBarItem *)> blockBadgeValueDidChange;

    // Inner parts, for owners and tests.
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *badgeLabel() const { return m_badgeLabel; }
    ImageView *iconView() const { return m_iconView; }
    QWidget *dividingLine() const { return m_dividingLine; }
    // The badge's frame in points (the widget's geometry is whole points).
    QRectF badgeFrame() const { return m_badgeFrame; }
    QImage currentImage() const { return m_currentImage; }

    // The numeric value of a text as the phone reads it: its leading number, 0 when none.
    static double numericValue(const QString &text);

private:
    void build(const QRectF &frame, const std::optional<QString> &title, const std::optional<QImage> &selectedImage,
               const std::optional<QImage> &unselectedImage);
    void setBadgeFrame(const QRectF &frame);
    void paintTitle(const QColor &color);

    QWidget *m_content = nullptr;
    ImageView *m_iconView = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_badgeLabel = nullptr;
    ImageView *m_backgroundView = nullptr;
    QWidget *m_dividingLine = nullptr;
    QImage m_currentImage;
    std::optional<QImage> m_selectedImage;
    std::optional<QImage> m_unselectedImage;
    std::optional<QImage> m_backgroundImage;
    std::optional<QString> m_title;
    std::optional<QString> m_badgeValue;
    QFont m_titleFont;
    QColor m_selectedTitleColor;
    QColor m_unselectedTitleColor;
    QRectF m_badgeFrame;
    int m_style = 0;
    bool m_selected = false;
    bool m_showDividingLine = true;
};

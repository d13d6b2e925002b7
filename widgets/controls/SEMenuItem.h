#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class ImageView;
class QLabel;
class QPushButton;
class SEMenuItem;

class MenuItemDelegate
{
public:
    virtual ~MenuItemDelegate() = default;
    virtual void longPressItem(SEMenuItem *item) { Q_UNUSED(item) }
    virtual void seMenuItemClicked(SEMenuItem *item) { Q_UNUSED(item) }
    virtual void removeFromSpringboard(SEMenuItem *item) { Q_UNUSED(item) }
    virtual void enableEditingMode() {}
};

// One icon of the app grid: a picture loaded from a URL (a named placeholder until
// it comes), a title under it, an unread badge and an optional official mark. A tap
// tells the delegate; a press held 1.0 s tells it once, as a long press, and no tap follows.
class SEMenuItem : public QWidget
{
    Q_OBJECT
public:
    SEMenuItem(const QRectF &frame, const QString &title, const QString &imageName, const QString &imageUrl,
               const std::optional<QString> &badgeValue, bool removable, bool official, bool canCauseRemoveAction,
               QWidget *parent = nullptr);

    QString titleText() const { return m_titleText; }
    QString image() const { return m_image; }
    QString imageUrl() const { return m_imageUrl; }
    std::optional<QString> badgeValue() const { return m_badgeValue; }
    void setBadgeValue(const std::optional<QString> &value);
    bool isOfficial() const { return m_isOfficial; }
    bool isRemovable() const { return m_isRemovable; }
    bool canCauseRemoveAction() const { return m_canCauseRemoveAction; }
    bool isInEditingMode() const { return m_isInEditingMode; }
    MenuItemDelegate *delegate() const { return m_delegate; }
    void setDelegate(MenuItemDelegate *delegate) { m_delegate = delegate; }

    // Rebuilds the item's parts (picture, title, tap area, badge) for its size.
    void drawRect();
    // Asks for the picture again as drawRect does: shown at once when cached, else the
    // placeholder until it comes.
    void reloadPicture();
    void clickItem();
    void pressedLong(bool began);
    void removeButtonClicked();
    void enableEditing();
    void disableEditing();

    ImageView *imageView() const { return m_imageView; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *badge() const { return m_badge; }
    QPushButton *clickedButton() const { return m_clickedButton; }
    QPushButton *removeButton() const { return m_removeButton; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyBadge();

    QString m_titleText;
    QString m_image;
    QString m_imageUrl;
    std::optional<QString> m_badgeValue;
    bool m_isOfficial;
    bool m_isRemovable;
    bool m_canCauseRemoveAction;
    bool m_isInEditingMode = false;
    MenuItemDelegate *m_delegate = nullptr;
    ImageView *m_imageView = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_badge = nullptr;
    QPushButton *m_clickedButton = nullptr;
    QPushButton *m_removeButton = nullptr;
};

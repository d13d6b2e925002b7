#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "platform/TableView.h"

class QPushButton;

// The delegate of a public account's menu bar (the chat screen).
class OnPublicBottomMenuInitComplete
{
public:
    virtual ~OnPublicBottomMenuInitComplete() = default;
    // The menu has been loaded (from the cache or the server): the whole reply data.
    // A delegate with nothing to do then leaves it out.
    virtual void onPublicBottomMenuInitComplete(const QVariantMap &data) { Q_UNUSED(data) }
    // The user chose an entry: a top-level one without sub-entries, or a sub-entry.
    virtual void onPublicMenuItemClick(const QVariantMap &item) = 0;
};

// The menu bar at the bottom of a public account's chat: one equal button per
// top-level entry of the account's menu ("queryMenus"); an entry with sub-entries
// opens a pop-up list of them above its button, any other reports itself to the
// delegate. The pop-up is a child of the bar's parent (the chat screen), so it
// takes its own touches above the bar.
class PublicBottmMenuView : public QWidget, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 40;
    static constexpr int kPopupRowHeight = 30;

    explicit PublicBottmMenuView(const QRect &frame, QWidget *parent = nullptr);
    ~PublicBottmMenuView() override;

    // Not kept alive by the bar; a delegate that is a QObject is forgotten when it goes.
    OnPublicBottomMenuInitComplete *delegate() const;
    void setDelegate(OnPublicBottomMenuInitComplete *delegate);

    // Loads the account's menu: the cached reply at once when there is one, then the
    // server's. Nothing is built without a delegate.
    void getBottomMenuData(const QString &appId);
    // Builds one button per top-level entry, replacing earlier ones.
    void initMenu();
    // A button's action.
    void selectBtn(QPushButton *button);

    QVariantList detailArr() const { return m_detailArr; }
    QVariantList tableData() const { return m_tableData; }
    qint64 nCurselectIndex() const { return m_nCurselectIndex; }
    int buttonNumber() const { return m_buttonNumber; }
    int buttonWidth() const { return m_buttonWidth; }
    QList<QPushButton *> buttons() const;
    TableView *popupTableView() const { return m_popupTableView; }
    bool isPopupShown() const;
    // The pop-up's frame in the bar's coordinates (it lies above the bar).
    QRect popupFrame() const { return m_popupFrame; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

protected:
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyMenu(const QVariant &data);
    void hidePopup();
    void placePopup();
    QVariantMap entryAt(int index) const;

    OnPublicBottomMenuInitComplete *m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QVariantList m_detailArr;
    QVariantList m_tableData;
    qint64 m_nCurselectIndex = -1;
    int m_buttonNumber = 0;
    int m_buttonWidth = 0;
    QList<QPointer<QPushButton>> m_buttons;
    QPointer<TableView> m_popupTableView;
    QRect m_popupFrame;
};

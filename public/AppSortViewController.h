#pragma once

#include "data/store/PublicAccount.h"
#include "public/AppSortModel.h"
#include "widgets/screen/BaseViewController.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>

class QPushButton;

// "首页应用排序": the home apps as a grid of icons, four to a row. An icon dragged
// to another slot takes it and the icons between make room; a tap takes the app off
// the home page. "完成" sends the whole list with "setHomeApps", keeps it in the
// store when the server took it, tells the home page the outcome and returns to the
// root of the stack.
class AppSortViewController : public BaseViewController
{
    Q_OBJECT
public:
    // The phases of an icon's drag, as its view reports them.
    enum DragPhase { DragBegan, DragChanged, DragEnded, DragCancelled };

    explicit AppSortViewController(QWidget *parent = nullptr);

    // The apps to order, before the screen is shown.
    void setAPPList(const QList<PublicAccount> &apps);
    QList<PublicAccount> APPList() const { return m_model.APPList(); }
    // The icon views in slot order: the view at i stands in frames()[i] (its name
    // hanging below) with tag i.
    QList<QWidget *> myRects() const;
    QList<QRectF> frames() const { return m_model.frames(); }
    const AppSortModel &model() const { return m_model; }
    QPushButton *finishButton() const { return m_finish; }

    void viewDidLoad() override;

    // An icon's drag: it follows the pointer by `translation` (the movement since the
    // last report), the slot under its centre is outlined in red, and the drop moves
    // the icons into their new slots over one second.
    void dragButton(QWidget *item, DragPhase phase, const QPointF &translation = QPointF());
    // A tap at the point (in this view): the app in the slot there leaves the grid.
    void onClickDeleteApp(const QPointF &point);
    void OnClickedfinishBtn();

    // How opaque an icon view is drawn (0.7 while dragged).
    static qreal alphaOf(const QWidget *item);
    // Whether the icon view carries the red outline of a drop target.
    static bool isOutlined(const QWidget *item);

private:
    void placeItems(bool animated);
    void setOutlinedSlot(int slot);

    AppSortModel m_model;
    QList<PublicAccount> m_initial;
    QHash<int, QPointer<QWidget>> m_views; // by the app's key in the model
    QPushButton *m_finish = nullptr;
};

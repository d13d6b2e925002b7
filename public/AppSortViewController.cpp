/*
 * Lets the user reorder home apps by dragging their icons, remove one by a tap, and send the
 * result to the server. Each icon widget turns mouse events into drag phases or a tap and hands
 * them to the screen, which asks the model for the outcome and then places the widgets to match.
 * Widgets are stored under the app's position in the first list, a key that survives moves, so the
 * model's keys give the widgets in slot order. The list must be set before the view loads, since
 * the model is built then.
 */
#include "public/AppSortViewController.h"

#include "data/FileAddress.h"
#include "data/SignInStamp.h"
#include "data/roads/PublicRoads.h"
#include "platform/Animations.h"
#include "platform/ControlEvents.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/ViewTags.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>

Q_LOGGING_CATEGORY(lcAppSort, "xingyuan.ui.appsort")

namespace {
constexpr qreal kDraggedAlpha = 0.7;
constexpr int kDropMs = 1000;
// An icon stands in its 56-point slot; its name hangs below the slot, so the view
// reaches further down than the slot (child views are clipped to their parent here).
constexpr int kSlotSide = 56;
constexpr int kViewHeight = 64;
const QColor kNameGrey(105, 105, 105);

// One icon of the grid: picture, name and the delete mark. It reports a press that
// travels past the drag distance as a drag, any other press as a tap.
class SortItem : public QWidget
{
public:
    SortItem(AppSortViewController *screen, const PublicAccount &app, QWidget *parent)
        : QWidget(parent)
        , m_screen(screen)
    {
        setObjectName(QStringLiteral("sortItem"));
        resize(kSlotSide, kViewHeight);
        auto *icon = new ImageView(this);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setGeometry(7, 5, 43, 43);
        icon->setCornerRadius(8);
        ImageLoader::sharedManager().setImageWithURL(icon, FileAddress::absoluteUrl(app.headImg().value_or(QString())),
                                                     QStringLiteral("empty_photo"));
        auto *name = new PlainLabel(app.appName().value_or(QString()), this);
        name->setObjectName(QStringLiteral("name"));
        // One line of 10-point text needs 13 points to show whole.
        name->setGeometry(0, 50, kSlotSide, 13);
        QFont font = name->font();
        font.setPixelSize(10);
        name->setFont(font);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kNameGrey.name()));
        auto *mark = new ImageView(ImageNamed::image(QStringLiteral("btn_delete.png")), this);
        mark->setObjectName(QStringLiteral("deleteMark"));
        mark->setGeometry(2, 0, 15, 15);
        // The parts let the mouse through, so each press, move and release reaches the item
        // itself.
        for (QWidget *part : {static_cast<QWidget *>(icon), static_cast<QWidget *>(name), static_cast<QWidget *>(mark)})
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The system taking the press away (the window losing the mouse, the screen
        // hidden) ends a drag as cancelled.
        connect(ControlEvents::of(this), &ControlEvents::touchCancel, this, [this] { cancel(); });
    }

    // The item's slot-sized square, where its outline is drawn.
    QRect square() const { return QRect(0, 0, kSlotSide, kSlotSide); }

    // Called for each item at each drag step, so it repaints only on a change.
    void setOutlined(bool outlined)
    {
        if (m_outlined == outlined)
            return;
        m_outlined = outlined;
        update();
    }
    bool isOutlined() const { return m_outlined; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_outlined)
            return;
        QPainter painter(this);
        painter.setPen(QPen(Qt::red, 3));
        // A pen 3 wide reaches 1.5 to either side of its line; inset by 1.5, the outline stays
        // inside the 56-point square.
        painter.drawRect(QRectF(square()).adjusted(1.5, 1.5, -1.5, -1.5));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A second press while one is held is ignored and cannot reset the start point.
        if (event->button() != Qt::LeftButton || m_pressed)
            return;
        m_pressed = true;
        m_dragging = false;
        m_start = m_last = event->globalPosition();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressed || !m_screen)
            return;
        // Screen-wide positions are used because the item moves under the pointer, which would
        // shift positions measured within it.
        const QPointF global = event->globalPosition();
        if (!m_dragging) {
            // Below the drag distance the press can still become a tap. The last position stays at
            // the press until then, so the first step covers the whole way: with a distance of 10,
            // a pointer 12 points to the right moves the item by 12.
            if ((global - m_start).manhattanLength() < QApplication::startDragDistance())
                return;
            m_dragging = true;
            m_screen->dragButton(this, AppSortViewController::DragBegan);
        }
        const QPointF translation = global - m_last;
        m_last = global;
        m_screen->dragButton(this, AppSortViewController::DragChanged, translation);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        if (!m_screen)
            return;
        if (m_dragging) {
            m_dragging = false;
            m_screen->dragButton(this, AppSortViewController::DragEnded);
        } else {
            // The model's slots are in screen coordinates, so the point is converted. A release
            // anywhere in the slot counts, not just on the delete mark; one on the strip of the
            // name below the slot falls in no slot and removes nothing.
            m_screen->onClickDeleteApp(mapTo(m_screen, event->position()));
        }
    }

private:
    void cancel()
    {
        // The flags are cleared before the screen is told, so a release that still follows counts
        // as neither a drop nor a tap. A press that had not become a drag ends without any call.
        const bool wasDragging = m_dragging;
        m_pressed = m_dragging = false;
        if (wasDragging && m_screen)
            m_screen->dragButton(this, AppSortViewController::DragCancelled);
    }

    // Guarded, since the item calls the screen from event handlers and must stop if it has gone.
    QPointer<AppSortViewController> m_screen;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_outlined = false;
    QPointF m_start;
    QPointF m_last;
};

// Full opacity is the absence of an effect, which is also how alphaOf reads it. The widget owns
// its effect, and setting another or null deletes the old one.
void setAlpha(QWidget *item, qreal alpha)
{
    if (alpha >= 1) {
        item->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new QGraphicsOpacityEffect(item);
    effect->setOpacity(alpha);
    item->setGraphicsEffect(effect);
}
} // namespace

AppSortViewController::AppSortViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

// Only stored here; a list set after the view has loaded does not change the icons.
void AppSortViewController::setAPPList(const QList<PublicAccount> &apps)
{
    m_initial = apps;
}

// Position i of the result is the widget in slot i. A key without a widget gives a null entry,
// which keeps the later positions right.
QList<QWidget *> AppSortViewController::myRects() const
{
    QList<QWidget *> views;
    for (int key : m_model.items())
        views.append(m_views.value(key));
    return views;
}

qreal AppSortViewController::alphaOf(const QWidget *item)
{
    const auto *effect = item ? qobject_cast<QGraphicsOpacityEffect *>(item->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

bool AppSortViewController::isOutlined(const QWidget *item)
{
    const auto *sortItem = dynamic_cast<const SortItem *>(item);
    return sortItem && sortItem->isOutlined();
}

void AppSortViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AppSortViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("首页应用排序"), false);
    // A press on an icon belongs to its drag or tap; the swipe back (and down) is
    // made on the rest of the screen.
    for (auto *swipe : findChildren<SwipeGestureRecognizer *>(QString(), Qt::FindDirectChildrenOnly)) {
        swipe->setShouldReceiveTouch([this](QWidget *touched) {
            // The touched widget may be a child of an icon, so its parents are searched up to the
            // screen.
            for (QWidget *w = touched; w && w != this; w = w->parentWidget()) {
                if (dynamic_cast<SortItem *>(w))
                    return false;
            }
            return true;
        });
    }
    // Built before the icons, because their keys are positions in this list while it is still in
    // its first order.
    m_model = AppSortModel(m_initial, DeviceMetrics::topBarHeight());
    const QList<PublicAccount> &apps = m_model.APPList();
    for (int key = 0; key < apps.size(); ++key) {
        auto *item = new SortItem(this, apps.at(key), this);
        m_views.insert(key, item);
        item->show();
    }
    placeItems(false);

    m_finish = new QPushButton(QStringLiteral("完成"), titlebar());
    m_finish->setObjectName(QStringLiteral("finishButton"));
    m_finish->setGeometry(266, DeviceMetrics::statusBarHeight(), 50, 40);
    QFont font = m_finish->font();
    font.setPixelSize(14);
    m_finish->setFont(font);
    m_finish->setFlat(true);
    m_finish->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: white; }"));
    connect(m_finish, &QPushButton::clicked, this, &AppSortViewController::OnClickedfinishBtn);
    m_finish->show();
}

// Brings the widgets in line with the model after any change of order: tags at once, positions at
// once or by animation. The outline is cleared last, when the icons have arrived.
void AppSortViewController::placeItems(bool animated)
{
    const QList<QWidget *> views = myRects();
    const QList<QRectF> &frames = m_model.frames();
    const int ms = animated ? Animations::duration(kDropMs) : 0;
    auto *group = ms > 0 ? new QParallelAnimationGroup(this) : nullptr;
    for (int i = 0; i < views.size(); ++i) {
        QWidget *view = views.at(i);
        if (!view)
            continue;
        ViewTags::setTag(view, i);
        // Only the corner comes from the slot; the widget keeps its own height of 64, so the name
        // below the square stays visible.
        const QRect target(frames.at(i).toRect().topLeft(), view->size());
        // An icon already in its place needs no animation, so a drop moves just the dragged one
        // and those it displaced.
        if (!group || view->geometry() == target) {
            view->setGeometry(target);
            continue;
        }
        auto *move = new QPropertyAnimation(view, "geometry", group);
        move->setDuration(ms);
        // No start value is given, so the animation sets out from where the icon is when it
        // starts; the dragged icon glides from the point of the drop.
        move->setEndValue(target);
        group->addAnimation(move);
    }
    // With no animation there is no finished signal to wait for, so the outline goes now.
    if (!group) {
        setOutlinedSlot(-1);
        return;
    }
    QPointer<AppSortViewController> self(this);
    connect(group, &QAbstractAnimation::finished, this, [self] {
        if (self)
            self->setOutlinedSlot(-1);
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// One slot at most is outlined; -1 matches none and so clears them all.
void AppSortViewController::setOutlinedSlot(int slot)
{
    const QList<QWidget *> views = myRects();
    for (int i = 0; i < views.size(); ++i) {
        if (auto *item = dynamic_cast<SortItem *>(views.at(i)))
            item->setOutlined(i == slot);
    }
}

void AppSortViewController::dragButton(QWidget *item, DragPhase phase, const QPointF &translation)
{
    // The slot is found afresh for each phase, because it depends on the model's present order. A
    // widget already removed is not in the list and is ignored.
    const int slot = myRects().indexOf(item);
    if (!item || slot < 0)
        return;
    switch (phase) {
    case DragBegan:
        if (!m_model.beginDrag(slot))
            return;
        setAlpha(item, kDraggedAlpha);
        // Raised above its siblings, so it passes over the other icons and not beneath them.
        item->raise();
        break;
    case DragChanged: {
        // Only the item that began the drag may go on with it. The order does not change during a
        // drag, so its slot still equals the one noted at the start.
        if (!m_model.isDragging() || m_model.tmptagold() != slot)
            return;
        item->move(item->pos() + translation.toPoint());
        // The centre is that of the 56-point square, not of the taller widget: an item at 90, 100
        // is tested at 118, 128. In a gap the result is -1, so no outline shows, while the model
        // keeps the last target for the drop.
        setOutlinedSlot(m_model.dragMoved(QRectF(item->pos(), QSizeF(kSlotSide, kSlotSide)).center()));
        break;
    }
    case DragEnded:
        if (!m_model.isDragging() || m_model.tmptagold() != slot)
            return;
        setAlpha(item, 1);
        // The model must take the new order before the icons are placed, since placing reads the
        // slots from it. A drop on the old slot changes nothing there, and the icon just glides
        // back.
        m_model.endDrag();
        // The lists and tags change now; the icons glide into their slots.
        placeItems(true);
        break;
    case DragCancelled:
        if (!m_model.isDragging() || m_model.tmptagold() != slot)
            return;
        setAlpha(item, 1);
        m_model.cancelDrag();
        // The order is unchanged, so this puts the dragged icon back in its slot and clears the
        // outline.
        placeItems(false);
        break;
    }
}

void AppSortViewController::onClickDeleteApp(const QPointF &point)
{
    const int slot = m_model.slotAt(point);
    if (slot < 0)
        return;
    // Read before the removal: afterwards the slot holds the next app's key, or no longer exists,
    // and the wrong widget would go.
    const int key = m_model.items().at(slot);
    // The model refuses while a drag is on, and then the widget must stay as well.
    if (!m_model.removeAt(slot))
        return;
    if (QWidget *view = m_views.take(key)) {
        view->hide();
        // The tap comes from this widget's own release handler, which is still running, so it is
        // hidden now and deleted once control is back in the event loop.
        view->deleteLater();
    }
    // The later icons each move up one slot at once, and the tags are renumbered with them.
    placeItems(false);
}

// Building the payload also writes the new sort numbers into the model's apps, so what is sent is
// the order at this press. The reply's contents are not looked at here; its arrival leads back to
// the root screen without animation.
void AppSortViewController::OnClickedfinishBtn()
{
    // A user who already left the screen is not taken anywhere.
    ScreenRequest(this, PublicRoads::setHomeApps(m_model.payload()))
        .busy(this)
        .replied([](const ScreenRequest::Reply &) {
            if (NavigationController *nav = MainDrawer::navigationController())
                nav->popToRootViewControllerAnimated(false);
        })
        .send();
}

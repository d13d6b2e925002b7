/*
 * Builds a bar of equal-width buttons from an account's menu and opens a pop-up list for an entry
 * that has sub-entries. A menu arrives from the cache, from the request's answer or from both;
 * each time the delegate is told first and the buttons are rebuilt after. A tap on a button either
 * fills and places the pop-up or reports the entry to the delegate, and a tap on a pop-up row
 * reports that sub-entry. The pop-up normally lives beside the bar in the parent, so the bar has
 * to move, hide and delete it itself.
 */
#include "widgets/controls/PublicBottmMenuView.h"

#include "data/DataEngine.h"
#include "platform/PlainLabel.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QPushButton>

namespace {
// A button title shows the entry's name as typed: "&" is no shortcut mark.
QString buttonTitle(const QString &name)
{
    // "R&D" becomes "R&&D", which Qt draws as "R&D"; a single "&" would vanish and underline the
    // next letter.
    QString title = name;
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QVariantList menuButtons(const QVariant &data)
{
    const QVariant buttons = data.toMap().value(QStringLiteral("menu")).toMap().value(QStringLiteral("button"));
    // A missing "button" or one that is not a list gives an empty list, and so a bar without
    // buttons.
    return buttons.typeId() == QMetaType::QVariantList ? buttons.toList() : QVariantList();
}
}

PublicBottmMenuView::PublicBottmMenuView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(QStringLiteral("publicBottomMenu"));
    setStyleSheet(QStringLiteral("#publicBottomMenu { background: white; }"));
    // The pop-up lies above the bar, in the bar's parent so that it is not clipped.
    m_popupTableView = new TableView(parent ? parent : this);
    m_popupTableView->setObjectName(QStringLiteral("publicMenuPopup"));
    m_popupTableView->setBackgroundColor(Qt::white);
    m_popupTableView->setBounces(false);
    m_popupTableView->setRowHeight(kPopupRowHeight);
    m_popupTableView->setDataSource(this);
    m_popupTableView->setDelegate(this);
    m_popupTableView->setGeometry(0, 0, 0, 0);
    m_popupTableView->hide();
}

PublicBottmMenuView::~PublicBottmMenuView()
{
    // The pop-up lives in the parent; it goes with the bar.
    if (m_popupTableView && m_popupTableView->parent() != this)
        delete m_popupTableView;
}

OnPublicBottomMenuInitComplete *PublicBottmMenuView::delegate() const
{
    // A delegate that is a QObject is tracked, so once it is destroyed this gives null instead of
    // the stale raw pointer. Other delegates cannot be tracked and must be reset with
    // setDelegate(nullptr) before they go.
    if (m_delegateIsObject && !m_delegateObject)
        return nullptr;
    return m_delegate;
}

void PublicBottmMenuView::setDelegate(OnPublicBottomMenuInitComplete *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    // Remembers that tracking began, so that a null tracker later means a destroyed delegate and
    // not one that was never a QObject.
    m_delegateIsObject = !m_delegateObject.isNull();
}

void PublicBottmMenuView::getBottomMenuData(const QString &appId)
{
    // Set the delegate before calling this, since applyMenu() drops a menu that has nobody to
    // receive it. One call may apply two menus, the cached one and the answer, so the delegate
    // must cope with being told twice.
    const QVariant cached = ScreenRequest(this, QStringLiteral("queryMenus"), {{QStringLiteral("public_id"), appId}})
        .cached()
        .done([this](const QVariant &data) {
            qCDebug(lcUi) << "public menu answered, delegate ---------release?" << (delegate() ? "delegate" : "(null)");
            applyMenu(data);
        })
        .send();
    if (cached.isValid())
        applyMenu(cached);
}

void PublicBottmMenuView::applyMenu(const QVariant &data)
{
    OnPublicBottomMenuInitComplete *target = delegate();
    // A chat that has closed (or was never set) gets no menu.
    if (!target)
        return;
    m_detailArr = menuButtons(data);
    // The delegate hears of the menu before the buttons are rebuilt, so during this call buttons()
    // still lists the previous ones.
    target->onPublicBottomMenuInitComplete(data.toMap());
    initMenu();
}

QVariantMap PublicBottmMenuView::entryAt(int index) const
{
    // An index out of range gives an empty map, which callers read as an entry without name or
    // sub-entries.
    return index >= 0 && index < m_detailArr.size() ? m_detailArr.at(index).toMap() : QVariantMap();
}

void PublicBottmMenuView::initMenu()
{
    // A new build replaces the earlier one: a live menu shorter than the cached one
    // must leave no stale button behind.
    for (const QPointer<QPushButton> &button : std::as_const(m_buttons)) {
        if (button)
            delete button;
    }
    m_buttons.clear();
    hidePopup();
    // The old index could now stand for a different entry.
    m_nCurselectIndex = -1;
    m_buttonNumber = int(m_detailArr.size());
    // Also keeps the division below from dividing by zero.
    if (m_buttonNumber == 0) {
        m_buttonWidth = 0;
        return;
    }
    // Whole pixels: a bar of 320 with three buttons gives 106 each and leaves 2 free at the right.
    m_buttonWidth = width() / m_buttonNumber;
    QFont bold = font();
    bold.setPixelSize(14);
    bold.setBold(true);
    for (int i = 0; i < m_buttonNumber; ++i) {
        auto *button = new QPushButton(this);
        // The tag is the entry's index in m_detailArr; selectBtn() reads it back to find the
        // entry.
        ViewTags::setTag(button, i);
        button->setGeometry(m_buttonWidth * i, 0, m_buttonWidth, kButtonHeight);
        button->setText(buttonTitle(entryAt(i).value(QStringLiteral("name")).toString()));
        button->setFont(bold);
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: grey; }"
                                             "QPushButton:pressed { color: blue; }"));
        connect(button, &QPushButton::clicked, this, [this, button]() { selectBtn(button); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_buttons.append(button);
    }
}

QList<QPushButton *> PublicBottmMenuView::buttons() const
{
    QList<QPushButton *> out;
    for (const QPointer<QPushButton> &button : m_buttons) {
        if (button)
            out.append(button);
    }
    return out;
}

bool PublicBottmMenuView::isPopupShown() const
{
    // isHidden() looks at the pop-up's own state, so it counts as shown even while its window is
    // not on screen.
    return m_popupTableView && !m_popupTableView->isHidden();
}

void PublicBottmMenuView::selectBtn(QPushButton *button)
{
    if (!button)
        return;
    const int i = ViewTags::tag(button);
    qCDebug(lcUi) << "点击每个小项目";
    const QVariant sub = entryAt(i).value(QStringLiteral("sub_button"));
    m_tableData = sub.typeId() == QMetaType::QVariantList ? sub.toList() : QVariantList();
    if (!m_tableData.isEmpty()) {
        // The index alone is not enough: it stays set after a row tap has closed the pop-up, and
        // the next tap on that button must open it again.
        if (m_nCurselectIndex == i && isPopupShown()) {
            hidePopup(); // a second tap closes it
            return;
        }
        const int n = int(m_tableData.size());
        const int w = m_buttonNumber > 2 ? m_buttonWidth + 40 : m_buttonWidth;
        // In the bar's coordinates; the negative y puts the pop-up's bottom edge on the bar's top.
        // With three buttons of 106 the pop-up is 146 wide and starts at 0, 86 or 172, so the last
        // one ends at 318, still inside a bar of 320.
        m_popupFrame = QRect((m_buttonWidth - 20) * i, -kPopupRowHeight * n, w, kPopupRowHeight * n);
        placePopup();
        m_popupTableView->reloadData();
        m_popupTableView->show();
        m_popupTableView->raise();
        m_nCurselectIndex = i;
        return;
    }
    // An entry without sub-entries is itself the choice.
    if (OnPublicBottomMenuInitComplete *target = delegate())
        target->onPublicMenuItemClick(entryAt(i));
}

void PublicBottmMenuView::placePopup()
{
    if (!m_popupTableView)
        return;
    QRect frame = m_popupFrame;
    // In the parent the frame needs the bar's position added: with the bar at y 400, a frame at y
    // -80 goes to 320. m_popupFrame itself stays untranslated, so repeated calls do not add up.
    if (m_popupTableView->parentWidget() != this)
        frame.translate(pos());
    m_popupTableView->setGeometry(frame);
}

void PublicBottmMenuView::hidePopup()
{
    if (m_popupTableView)
        m_popupTableView->hide();
}

void PublicBottmMenuView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A pop-up in the parent does not follow the bar by itself.
    placePopup();
}

void PublicBottmMenuView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding the bar does not hide a sibling, so the pop-up would be left standing alone.
    hidePopup();
}

int PublicBottmMenuView::numberOfRowsInSection(TableView *, int)
{
    return int(m_tableData.size());
}

TableViewCell *PublicBottmMenuView::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Font and alignment are set once, when a cell is made; a reused cell just gets a new text.
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
    if (!cell) {
        cell = new TableViewCell(QStringLiteral("Cell"));
        PlainText::apply(cell->textLabel());
        QFont bold = cell->textLabel()->font();
        bold.setPixelSize(14);
        bold.setBold(true);
        cell->textLabel()->setFont(bold);
        cell->textLabel()->setAlignment(Qt::AlignCenter);
    }
    // value() gives an empty entry for a row past the end, where at() would assert.
    const QVariantMap entry = m_tableData.value(indexPath.row).toMap();
    cell->textLabel()->setText(entry.value(QStringLiteral("name")).toString());
    return cell;
}

qreal PublicBottmMenuView::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kPopupRowHeight;
}

void PublicBottmMenuView::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    const QVariantMap entry = m_tableData.value(indexPath.row).toMap();
    if (OnPublicBottomMenuInitComplete *target = delegate())
        target->onPublicMenuItemClick(entry);
    // Closes the pop-up even when there is no delegate to tell.
    hidePopup();
}

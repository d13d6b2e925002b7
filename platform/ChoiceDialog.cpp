/*
 * Shows alerts and action sheets as panels laid over a window and reports the pressed button to a
 * callback. A subclass constructor fixes the titles and their indexes; show() then puts the panel
 * on its window and calls the subclass's buildBox(), which sizes the box through makeBox() and
 * positions it. Panels on display are kept in one shared list, which serves the lookups and the
 * check for equal tags. A press or withdraw() takes the panel off that list, hides it and leaves
 * its deletion to the event loop.
 */
#include "platform/ChoiceDialog.h"

#include "platform/DeviceMetrics.h"
#include "platform/MainWindow.h"
#include "platform/PlainLabel.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Kept in the order of showing. The pointers are guarded, so an entry turns null rather than
// dangling if its panel is deleted.
QList<QPointer<ChoiceDialog>> &shown()
{
    static QList<QPointer<ChoiceDialog>> list;
    return list;
}

QWidget *hostFor(QWidget *over)
{
    if (over)
        return over->window();
    // Not the active window: that may be a passing one (a file picker), and the panel
    // would close with it unseen.
    return MainWindow::current();
}

const QColor kButtonBlue(0, 122, 255);
const QColor kDestructiveRed(255, 59, 48);
// What a box keeps free above and below it on the window.
constexpr int kScreenMargin = 20;
// The least a scrolling message shows, so a box of many buttons still shows some of it.
constexpr int kLeastMessageHeight = 44;

// The height a widget laid out by its layout needs at the width: by its wrapped texts
// when it has any, otherwise by its size hint.
int heightAtWidth(const QWidget *widget, int width)
{
    const int h = widget->heightForWidth(width);
    return h >= 0 ? h : widget->sizeHint().height();
}
}

ChoiceDialog::ChoiceDialog(const QString &title, const QString &message, Callback callback)
    : QWidget(nullptr)
    , m_title(title)
    , m_message(message)
    , m_callback(std::move(callback))
{
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // window behind would not be dimmed.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("ChoiceDialog, AlertView, ActionSheet { background: rgba(0,0,0,100); }"));
}

ChoiceDialog::~ChoiceDialog()
{
    // A panel deleted together with its window was not pressed or withdrawn, so it leaves the list
    // here.
    shown().removeAll(this);
}

int ChoiceDialog::tag() const { return ViewTags::tag(this); }
void ChoiceDialog::setTag(int tag) { ViewTags::setTag(this, tag); }

void ChoiceDialog::setButtons(const QStringList &titles, int cancelIndex, int destructiveIndex)
{
    m_buttonTitles = titles;
    m_cancelIndex = cancelIndex;
    m_destructiveIndex = destructiveIndex;
}

QList<ChoiceDialog *> ChoiceDialog::visibleDialogs()
{
    QList<ChoiceDialog *> list;
    for (const auto &dialog : shown()) {
        if (dialog && !dialog->m_pressed)
            list.append(dialog);
    }
    return list;
}

void ChoiceDialog::setDelegate(QObject *delegate)
{
    m_delegate = delegate;
    // The guarded pointer turns null when the delegate dies, which looks the same as never having
    // had one. The flag keeps the two apart: with no delegate the callback runs, with a dead one
    // it is skipped.
    m_hasDelegate = delegate != nullptr;
}

void ChoiceDialog::show(QWidget *over)
{
    if (tag() != 0) {
        for (ChoiceDialog *other : visibleDialogs()) {
            // The class is compared too, so an alert and a sheet with the same tag can be shown
            // together.
            if (other != this && other->tag() == tag() && other->metaObject() == metaObject()) {
                // Two replies that raise the same alert show it once.
                qCDebug(lcUi) << "dialog not stacked, tag" << tag();
                // Marked as pressed so that a later press or withdraw() on the dropped panel does
                // nothing. Deletion waits for the event loop, so the caller's pointer still holds
                // when show() returns.
                m_pressed = true;
                deleteLater();
                return;
            }
        }
    }
    if (!m_hasDelegate && over)
        setDelegate(over);
    QWidget *host = hostFor(over);
    if (host) {
        setParent(host);
        // The panel needs its size before buildBox() runs, since the box is measured and placed by
        // the panel's width() and height().
        setGeometry(host->rect());
        host->installEventFilter(this);
    } else {
        resize(DeviceMetrics::screenSize().toSize());
    }
    buildBox(this);
    shown().append(this);
    qCDebug(lcUi) << "dialog shown:" << m_title;
    QWidget::show();
    raise();
}

bool ChoiceDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ChoiceDialog::pressButtonAtIndex(int index)
{
    if (m_pressed || index < 0 || index >= m_buttonTitles.size())
        return;
    // Set before the callback, so a second press from inside it is ignored. The panel is also off
    // the list by then, so the callback can raise a new one with the same tag without having it
    // dropped.
    m_pressed = true;
    shown().removeAll(this);
    hide();
    if (m_hasDelegate && !m_delegate)
        qCDebug(lcUi) << "dialog closed after its screen went, tag" << tag();
    else if (m_callback)
        m_callback(this, index);
    // Not a plain delete: the press may come from a click that one of the panel's own buttons is
    // still handling.
    deleteLater();
}

void ChoiceDialog::withdraw()
{
    if (m_pressed)
        return;
    m_pressed = true;
    shown().removeAll(this);
    hide();
    deleteLater();
}

QWidget *ChoiceDialog::makeBox(QWidget *host, int width, int maxHeight)
{
    m_box = new QWidget(host);
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setObjectName(QStringLiteral("box"));
    m_box->setStyleSheet(QStringLiteral("#box { background: #F7F7F7; border-radius: 10px; }"));
    auto *layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(0);
    auto addLabel = [&](const QString &text, bool bold, const QString &name) -> QLabel * {
        if (text.isEmpty())
            return nullptr;
        auto *label = new PlainLabel(text, m_box);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(16, 2, 16, 6);
        QFont font = label->font();
        font.setPixelSize(bold ? 17 : 13);
        font.setBold(bold);
        label->setFont(font);
        layout->addWidget(label);
        return label;
    };
    addLabel(m_title, true, QStringLiteral("title"));
    QLabel *message = addLabel(m_message, false, QStringLiteral("message"));
    layout->addSpacing(10);
    m_buttons.clear();
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *button = new QPushButton(m_buttonTitles[i], m_box);
        button->setObjectName(QStringLiteral("button%1").arg(i));
        button->setFlat(true);
        button->setMinimumHeight(44);
        const QColor color = i == m_destructiveIndex ? kDestructiveRed : kButtonBlue;
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-top: 1px solid #DCDCDC; color: %1; "
                                             "font-size: 17px; %2 } QPushButton:pressed { background: #E5E5E5; }")
                                  .arg(color.name(), i == m_cancelIndex ? QStringLiteral("font-weight: bold;") : QString()));
        connect(button, &QPushButton::clicked, this, [this, i]() { pressButtonAtIndex(i); });
        layout->addWidget(button);
        m_buttons.append(button);
    }
    // The box is as high as its wrapped texts need at its width: a box sized by its
    // size hint alone holds two lines of a message, and longer ones ran under the
    // title and off the bottom.
    m_box->ensurePolished();
    // Fonts and borders from the style sheets count only once the widgets are polished, so
    // measuring has to come after that.
    int needed = heightAtWidth(m_box, width);
    if (message && needed > maxHeight) {
        // A message taller than the screen allows scrolls inside the box, between the
        // title and the buttons, which stay on the screen.
        const int around = needed - message->heightForWidth(width);
        auto *scroll = new QScrollArea(m_box);
        scroll->setObjectName(QStringLiteral("messageScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        // replaceWidget() hands back the label's old layout item, which the caller must delete;
        // the label itself lives on and moves into the scroll area.
        delete layout->replaceWidget(message, scroll);
        scroll->setWidget(message);
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget() turns this on, so it is turned off only afterwards; otherwise the message
        // would cover the box's colour with its own.
        message->setAutoFillBackground(false);
        // The message gets what the title and buttons leave. With maxHeight 528, needed 700 and a
        // message of 560, around is 140, the scroll area gets 388 and the box ends at 140 + 388 =
        // 528.
        scroll->setFixedHeight(qMax(kLeastMessageHeight, maxHeight - around));
        needed = around + scroll->height();
    }
    m_box->setFixedSize(width, needed);
    return m_box;
}

AlertView::AlertView(const QString &title, const QString &message, const std::optional<QString> &cancelButtonTitle,
                     const QStringList &otherButtonTitles, Callback callback)
    : ChoiceDialog(title, message, std::move(callback))
{
    QStringList titles;
    if (cancelButtonTitle)
        titles.append(*cancelButtonTitle);
    titles.append(otherButtonTitles);
    // With a cancel title and two others, cancel is 0 and the others are 1 and 2; without one, the
    // others start at 0 and the cancel index is -1. A title that is given but empty still takes an
    // index.
    setButtons(titles, cancelButtonTitle ? 0 : -1, -1);
}

void AlertView::buildBox(QWidget *host)
{
    QWidget *b = makeBox(host, 270, height() - 2 * kScreenMargin);
    b->move((width() - b->width()) / 2, (height() - b->height()) / 2);
}

QList<AlertView *> AlertView::visibleAlerts()
{
    QList<AlertView *> list;
    for (ChoiceDialog *dialog : visibleDialogs()) {
        if (auto *alert = qobject_cast<AlertView *>(dialog))
            list.append(alert);
    }
    return list;
}

AlertView *AlertView::visibleAlertWithTag(int tag)
{
    const auto alerts = visibleAlerts();
    // The list runs oldest first, so walking it backwards finds the newest when several alerts
    // share the tag.
    for (auto it = alerts.rbegin(); it != alerts.rend(); ++it) {
        if ((*it)->tag() == tag)
            return *it;
    }
    return nullptr;
}

ActionSheet::ActionSheet(const QString &title, const std::optional<QString> &cancelButtonTitle,
                         const std::optional<QString> &destructiveButtonTitle, const QStringList &otherButtonTitles,
                         Callback callback)
    : ChoiceDialog(title, QString(), std::move(callback))
{
    QStringList titles;
    if (destructiveButtonTitle) {
        m_destructive = 0;
        titles.append(*destructiveButtonTitle);
    }
    titles.append(otherButtonTitles);
    int cancel = -1;
    if (cancelButtonTitle) {
        // The size before the append is the index cancel will get: a destructive button and two
        // others take 0, 1 and 2, so cancel is 3.
        cancel = titles.size();
        titles.append(*cancelButtonTitle);
    }
    setButtons(titles, cancel, m_destructive);
}

void ActionSheet::buildBox(QWidget *host)
{
    QWidget *b = makeBox(host, width() - 16, height() - 2 * kScreenMargin);
    // Leaves 8 pixels at the sides and below. On a panel 667 high the tallest scrolled box is
    // normally 667 - 40 = 627, so its top lies at 667 - 627 - 8 = 32.
    b->move(8, height() - b->height() - 8);
}

QList<ActionSheet *> ActionSheet::visibleSheets()
{
    QList<ActionSheet *> list;
    for (ChoiceDialog *dialog : visibleDialogs()) {
        if (auto *sheet = qobject_cast<ActionSheet *>(dialog))
            list.append(sheet);
    }
    return list;
}

AlertView *AlertView::showNotSupported(QWidget *over)
{
    auto *alert = new AlertView(QStringLiteral("温馨提示"), QStringLiteral("您的设备不支持该功能"), QStringLiteral("确定"), {});
    alert->show(over);
    return alert;
}

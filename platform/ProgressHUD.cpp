/*
 * Lays a widget over a view, holds back the view's keys and paints a dark box with a spinner, a
 * picture or a label. show and hide drive the opacity through one current fade, and a completed
 * hide ends in finishHide, which announces it and may remove the overlay. dismiss marks the
 * overlay as leaving, after which the searches pass over it and show refuses it. The overlays of a
 * view are found among its children, so no separate list has to be kept.
 */
#include "platform/ProgressHUD.h"

#include "platform/Animations.h"
#include "platform/InputHold.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int kFadeMs = 300;
// The spinner turns a twelfth every 80 ms.
constexpr int kSpinStepMs = 80;
}

ProgressHUD::ProgressHUD(QWidget *view)
    : QWidget(view)
    , m_view(view)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QWidget::hide();
    if (view) {
        setGeometry(view->rect());
        // The overlay is no part of a layout, so it learns of the view's new size through this
        // filter.
        view->installEventFilter(this);
    }
    m_spinTimer.setInterval(kSpinStepMs);
    connect(&m_spinTimer, &QTimer::timeout, this, [this]() {
        // Runs 0 to 11 and wraps, so a full turn takes 12 * 80 = 960 ms.
        m_spin = (m_spin + 1) % 12;
        update();
    });
}

ProgressHUD *ProgressHUD::showHUDAddedTo(QWidget *view, bool animated)
{
    auto *hud = new ProgressHUD(view);
    hud->show(animated);
    return hud;
}

QList<ProgressHUD *> ProgressHUD::allHUDsForView(QWidget *view)
{
    QList<ProgressHUD *> list;
    if (!view)
        return list;
    for (QObject *child : view->children()) {
        if (auto *hud = qobject_cast<ProgressHUD *>(child))
            list.append(hud);
    }
    return list;
}

bool ProgressHUD::hideHUDForView(QWidget *view, bool animated)
{
    const auto huds = allHUDsForView(view);
    // One already fading out is gone for the user: taking it again would leave the
    // one under it in place for good.
    for (auto it = huds.crbegin(); it != huds.crend(); ++it) {
        // Children are listed from bottom to top, so the reverse walk meets the topmost overlay
        // first.
        if (!(*it)->isLeaving()) {
            (*it)->dismiss(animated);
            return true;
        }
    }
    return false;
}

int ProgressHUD::hideAllHUDsForView(QWidget *view, bool animated)
{
    int taken = 0;
    // The loop runs over a list of its own, because a dismissal without a fade can take the
    // overlay out of the view's children at once.
    for (ProgressHUD *hud : allHUDsForView(view)) {
        if (hud->isLeaving())
            continue;
        hud->dismiss(animated);
        ++taken;
    }
    return taken;
}

void ProgressHUD::dismiss(bool animated)
{
    // Set before hide(), which may finish at once and emit wasHidden; a listener that searches the
    // view must already see this one as leaving.
    m_leaving = true;
    setRemoveFromSuperViewOnHide(true);
    hide(animated);
}

void ProgressHUD::setLabelText(const QString &text)
{
    m_label = text;
    update();
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    // Before show() the timer stays off, and show() starts it if the mode still needs it.
    if (m_shown && mode == Indeterminate)
        m_spinTimer.start();
    else
        m_spinTimer.stop();
    update();
}

void ProgressHUD::setCustomImage(const QImage &image)
{
    m_image = image;
    update();
}

ProgressHUD::~ProgressHUD() = default;

void ProgressHUD::show(bool animated)
{
    // A dismissed overlay is on its way out, so showing it again is ignored.
    if (m_leaving)
        return;
    m_shown = true;
    // The controls under the overlay keep their focus, but no key reaches them.
    if (m_view && !m_keysHeld)
        m_keysHeld = std::make_unique<InputHold>(m_view, InputHold::Keys);
    if (m_view)
        setGeometry(m_view->rect());
    if (m_mode == Indeterminate)
        m_spinTimer.start();
    QWidget::show();
    raise();
    // Without this, a hide still fading would reach its end and hide the overlay just shown.
    stopFade();
    const int ms = animated ? Animations::duration(kFadeMs) : 0;
    // Taken without animation, or when the duration comes back as 0; the opacity is set outright
    // since no fade will do it.
    if (ms <= 0) {
        m_opacity = 1.0;
        update();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    m_fade = anim;
    anim->setDuration(ms);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressHUD::hide(bool animated)
{
    m_shown = false;
    // The keys are free again as soon as the hide begins, not when the fade ends.
    m_keysHeld.reset();
    // A hide at once cuts a fade out short; a second fade does not begin where one runs.
    stopFade();
    const int ms = animated ? Animations::duration(kFadeMs) : 0;
    // A fade nobody can see is skipped, for instance when the view itself is hidden.
    if (ms <= 0 || !isVisible()) {
        finishHide();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    m_fade = anim;
    anim->setDuration(ms);
    // Starts from the opacity reached so far, so a hide that cuts in at 0.4 goes on from 0.4
    // without a flash.
    anim->setStartValue(m_opacity);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, &ProgressHUD::finishHide);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void ProgressHUD::hide(bool animated, double delaySeconds)
{
    // 1.5 seconds become 1500 ms. The timer is bound to this object and lapses with it, but
    // another show() in between does not cancel it.
    QTimer::singleShot(int(delaySeconds * 1000), this, [this, animated]() { hide(animated); });
}

void ProgressHUD::stopFade()
{
    // Stopped and gone: its end (a hide's) no longer runs.
    if (QVariantAnimation *fade = m_fade.data()) {
        m_fade.clear();
        // Disconnected before the stop, so nothing the old fade still emits reaches this object.
        // Stopping it also deletes it, as it was started with DeleteWhenStopped.
        fade->disconnect(this);
        fade->stop();
    }
}

void ProgressHUD::finishHide()
{
    m_spinTimer.stop();
    QWidget::hide();
    // Emitted before the removal, so listeners still find the overlay hidden but in its view.
    emit wasHidden();
    if (m_removeOnHide)
        removeNow();
}

void ProgressHUD::removeNow()
{
    if (m_view)
        m_view->removeEventFilter(this);
    // Out of the view at once, so a search of the view no longer finds it.
    setParent(nullptr);
    // Deletion waits for the event loop, because this can run inside the signal of a fade that is
    // a child of this object.
    deleteLater();
}

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::Resize)
        setGeometry(m_view->rect());
    // The resize is only observed; the view still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    // In a view 320 wide the text gets at most 260, which makes the box 300 and leaves 10 on each
    // side.
    const int textWidth = m_label.isEmpty() ? 0 : std::min(width() - 60, metrics.horizontalAdvance(m_label));
    const bool hasFigure = m_mode != Text;
    const int boxW = std::max(hasFigure ? 100 : 0, textWidth + 40);
    const int boxH = (hasFigure ? 74 : 20) + (m_label.isEmpty() ? 0 : metrics.height() + 8);
    QRectF box(0, 0, boxW, boxH);
    box.moveCenter(QRectF(rect()).center());
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, QColor(0, 0, 0, 200));
    if (m_mode == Indeterminate) {
        const QPointF centre(box.center().x(), box.top() + 40);
        for (int i = 0; i < 12; ++i) {
            painter.save();
            painter.translate(centre);
            painter.rotate(i * 30.0);
            // Steps since the spinner's head passed this spoke; adding 12 keeps the remainder from
            // going negative. With m_spin at 2, spoke 2 has age 0 and alpha 255, spoke 1 has 237,
            // and spoke 3 has age 11 and alpha 57.
            const int age = (m_spin - i + 12) % 12;
            painter.setPen(QPen(QColor(255, 255, 255, 255 - age * 18), 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -9), QPointF(0, -16));
            painter.restore();
        }
    } else if (m_mode == CustomView && !m_image.isNull()) {
        // The picture is scaled into this square whatever its proportions. Without a picture the
        // space for it stays empty.
        QRectF target(0, 0, 37, 37);
        target.moveCenter(QPointF(box.center().x(), box.top() + 40));
        painter.drawImage(target, m_image);
    }
    if (!m_label.isEmpty()) {
        painter.setPen(Qt::white);
        // Box width minus 40 is the text width worked out above, so a label that was limited there
        // is elided here.
        const QRectF textRect(box.left() + 20, box.bottom() - metrics.height() - 14, box.width() - 40, metrics.height());
        painter.drawText(textRect, Qt::AlignCenter, metrics.elidedText(m_label, Qt::ElideRight, int(textRect.width())));
    }
}

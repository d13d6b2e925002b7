#include "platform/NoticeOverlay.h"

#include "platform/Animations.h"
#include "platform/ImageNamed.h"
#include "platform/ProgressHUD.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kPadding = 14;
constexpr int kImageSide = 37;
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignCenter;
}

NoticeOverlay::NoticeOverlay(QWidget *view, const QString &text, const Options &options)
    : QWidget(view)
    , m_text(text)
    , m_imageName(options.imageName)
    , m_fade(options.fadeSeconds)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_imageName.isEmpty())
        m_image = ImageNamed::image(m_imageName);
    m_font = font();
    m_font.setPixelSize(14);
    setFont(m_font);
    const QFontMetrics metrics(m_font);
    const qreal maxWidth = view ? view->width() - 40 : 280;
    qreal w = options.width > 0 ? options.width : std::min<qreal>(maxWidth, metrics.horizontalAdvance(m_text) + 2 * kPadding);
    w = std::max<qreal>(w, m_image.isNull() ? 40 : kImageSide + 2 * kPadding);
    // The box holds the whole text: as many lines as it takes at its width, and wider
    // where a run of the text breaks nowhere within it (words, or punctuation that may
    // not begin a line).
    QRect textBounds = metrics.boundingRect(QRect(0, 0, int(w) - 2 * kPadding, 100000), kTextFlags, m_text);
    if (textBounds.width() > int(w) - 2 * kPadding) {
        w = textBounds.width() + 2 * kPadding;
        textBounds = metrics.boundingRect(QRect(0, 0, int(w) - 2 * kPadding, 100000), kTextFlags, m_text);
    }
    const int h = kPadding * 2 + textBounds.height() + (m_image.isNull() ? 0 : kImageSide + 8);
    resize(int(std::ceil(w)), h);
}

NoticeOverlay *NoticeOverlay::show(QWidget *view, const QString &text, const QPointF &centre, const Options &options)
{
    // One notice at a time in a window: a newer one says what now holds (an outcome found
    // out after the notice that it was not known), so the older goes at once.
    if (view) {
        for (NoticeOverlay *older : view->window()->findChildren<NoticeOverlay *>())
            older->remove();
        // A notice shows alone: a progress overlay on its way out (the loading box of the
        // command whose outcome the notice says) goes at once instead of fading under it.
        for (ProgressHUD *leaving : view->window()->findChildren<ProgressHUD *>()) {
            if (leaving->isLeaving())
                leaving->dismiss(false);
        }
    }
    auto *notice = new NoticeOverlay(view, text, options);
    QRect frame = notice->geometry();
    frame.moveCenter(centre.toPoint());
    // A text of several lines makes a tall box: all of it stays where it can be read.
    const QRect bounds = (options.within.isEmpty() && view ? QRectF(view->rect()) : options.within).toRect();
    if (!bounds.isEmpty()) {
        if (frame.bottom() > bounds.bottom())
            frame.moveBottom(bounds.bottom());
        if (frame.top() < bounds.top())
            frame.moveTop(bounds.top());
        if (frame.right() > bounds.right())
            frame.moveRight(bounds.right());
        if (frame.left() < bounds.left())
            frame.moveLeft(bounds.left());
    }
    notice->setGeometry(frame);
    notice->QWidget::show();
    notice->raise();
    QPointer<NoticeOverlay> guard(notice);
    QTimer::singleShot(int(options.duration * 1000), notice, [guard]() {
        if (guard)
            guard->finish();
    });
    return notice;
}

QList<NoticeOverlay *> NoticeOverlay::noticesInView(QWidget *view)
{
    QList<NoticeOverlay *> list;
    if (!view)
        return list;
    for (QObject *child : view->children()) {
        if (auto *notice = qobject_cast<NoticeOverlay *>(child))
            list.append(notice);
    }
    return list;
}

void NoticeOverlay::remove()
{
    if (m_removed)
        return;
    m_removed = true;
    QWidget::hide();
    setParent(nullptr);
    emit removed();
    deleteLater();
}

void NoticeOverlay::finish()
{
    auto remove = [this]() { this->remove(); };
    const int ms = Animations::duration(int(m_fade * 1000));
    if (ms <= 0) {
        remove();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(ms);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    connect(anim, &QVariantAnimation::finished, this, remove);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void NoticeOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, QColor(0, 0, 0, 200));
    int top = kPadding;
    if (!m_image.isNull()) {
        painter.drawImage(QRectF((width() - kImageSide) / 2.0, top, kImageSide, kImageSide), m_image);
        top += kImageSide + 8;
    }
    painter.setPen(Qt::white);
    // The font the box was measured with, whatever a style sheet makes of the widget's.
    painter.setFont(m_font);
    painter.drawText(QRect(kPadding, top, width() - 2 * kPadding, height() - top - kPadding), kTextFlags, m_text);
}

/*
 * Forces labels to plain text and, for labels given to elideTail, takes over the painting when the
 * line is too long. An event filter compares elidedLine with the full text at each paint, so
 * width, font and text changes need no extra handling.
 */
#include "platform/PlainLabel.h"

#include <QEvent>
#include <QPainter>

PlainLabel::PlainLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    // The format comes first, so the text is never examined as possible rich text.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void PlainText::apply(QLabel *label)
{
    if (label)
        label->setTextFormat(Qt::PlainText);
}

namespace {
// Draws a label's one line elided at its right end when it is too long; a text that
// fits is left to the label's own drawing.
class TailElision : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = qobject_cast<QLabel *>(watched);
        if (!label || event->type() != QEvent::Paint)
            return false;
        const QString line = PlainText::elidedLine(label);
        if (line == label->text())
            return false;
        QPainter painter(label);
        painter.setFont(label->font());
        painter.setPen(label->palette().color(label->foregroundRole()));
        painter.drawText(label->contentsRect(), int(label->alignment()) | Qt::TextSingleLine, line);
        // Stops the label's own paint, which would draw the uncut text over this one.
        return true;
    }
};
} // namespace

void PlainText::elideTail(QLabel *label)
{
    if (!label || label->findChild<TailElision *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The label owns the filter, so both go together.
    label->installEventFilter(new TailElision(label));
}

QString PlainText::elidedLine(const QLabel *label)
{
    if (!label)
        return QString();
    // A text that fits comes back unchanged, and the filter relies on that equality to step aside.
    return label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width());
}

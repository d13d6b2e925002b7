#include "platform/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
// Inline pictures are kept as document resources under this scheme; no other name
// is ever looked up, and plain runs never become markup.
const QString kImageScheme = QStringLiteral("richtextlabel-image");

QTextCharFormat::VerticalAlignment charAlignment(RichTextLabel::ImageAlignment alignment)
{
    switch (alignment) {
    case RichTextLabel::AlignTop:
        return QTextCharFormat::AlignTop;
    case RichTextLabel::AlignBottom:
        return QTextCharFormat::AlignBottom;
    case RichTextLabel::AlignCenter:
        break;
    }
    return QTextCharFormat::AlignMiddle;
}
} // namespace

RichTextLabel::RichTextLabel(QWidget *parent)
    : QWidget(parent)
    , m_doc(new QTextDocument(this))
{
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDefaultFont(font());
    applyTextOption();
}

RichTextLabel::~RichTextLabel() = default;

void RichTextLabel::clear()
{
    m_doc->clear();
    m_imageCount = 0;
    applyBlockFormat();
    update();
}

void RichTextLabel::setText(const QString &text)
{
    clear();
    appendText(text);
}

void RichTextLabel::appendText(const QString &text)
{
    if (text.isEmpty())
        return;
    QTextCursor cursor(m_doc);
    cursor.movePosition(QTextCursor::End);
    // A plain run: insertText never reads markup, whatever the text holds.
    cursor.insertText(text, QTextCharFormat());
    update();
}

void RichTextLabel::appendImage(const QImage &image, const QSizeF &maxSize, qreal margin, ImageAlignment alignment)
{
    if (image.isNull())
        return;
    QSizeF size = image.deviceIndependentSize();
    if (maxSize.width() > 0 && maxSize.height() > 0
        && (size.width() > maxSize.width() || size.height() > maxSize.height()))
        size = size.scaled(maxSize, Qt::KeepAspectRatio);
    margin = std::max<qreal>(0, margin);
    QImage content = image;
    if (margin > 0) {
        // The margin is empty space drawn as part of the picture.
        const qreal scale = image.devicePixelRatio();
        QImage padded(((size + QSizeF(2 * margin, 2 * margin)) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        padded.fill(Qt::transparent);
        padded.setDevicePixelRatio(scale);
        QPainter painter(&padded);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(margin, margin), size), image);
        painter.end();
        content = padded;
    }
    const QString name = QStringLiteral("%1:%2").arg(kImageScheme).arg(m_imageCount++);
    m_doc->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(content));
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(size.width() + 2 * margin);
    format.setHeight(size.height() + 2 * margin);
    format.setVerticalAlignment(charAlignment(alignment));
    QTextCursor cursor(m_doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertImage(format);
    update();
}

void RichTextLabel::setLineSpacing(qreal spacing)
{
    if (m_lineSpacing == spacing)
        return;
    m_lineSpacing = spacing;
    applyBlockFormat();
    update();
}

void RichTextLabel::setNumberOfLines(int lines)
{
    m_lines = std::max(0, lines);
    update();
}

void RichTextLabel::setLineBreakMode(LineBreakMode mode)
{
    m_breakMode = mode;
    applyTextOption();
    update();
}

void RichTextLabel::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void RichTextLabel::setTextAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    applyTextOption();
    update();
}

void RichTextLabel::applyBlockFormat()
{
    QTextCursor cursor(m_doc);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(m_lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

void RichTextLabel::applyTextOption()
{
    QTextOption option = m_doc->defaultTextOption();
    switch (m_breakMode) {
    case WordWrapping:
    case TruncatingTail:
        // A word longer than the line still breaks, as a phone's label does.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        break;
    case CharWrapping:
        option.setWrapMode(QTextOption::WrapAnywhere);
        break;
    case Clipping:
        option.setWrapMode(QTextOption::NoWrap);
        break;
    }
    option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    m_doc->setDefaultTextOption(option);
}

bool RichTextLabel::isEmpty() const
{
    return m_doc->isEmpty();
}

QString RichTextLabel::plainText() const
{
    return m_doc->toPlainText();
}

QList<QSizeF> RichTextLabel::imageSizes() const
{
    QList<QSizeF> sizes;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat image = format.toImageFormat();
                for (int i = 0; i < it.fragment().length(); ++i)
                    sizes.append(QSizeF(image.width(), image.height()));
            }
        }
    }
    return sizes;
}

void RichTextLabel::layOutAt(qreal width) const
{
    // The document lays itself out anew at every width it is given, the same one too.
    const qreal current = m_doc->textWidth();
    if (current == width)
        return;
    // Lines laid out at a greater width that all fit within this one, each starting at
    // the left edge, break and stand exactly as they would here: a label framed to the
    // width its text measured paints the layout of the measuring.
    if (width > 0 && current > width && m_doc->idealWidth() <= width && linesStartAtLeft())
        return;
    m_doc->setTextWidth(width);
}

bool RichTextLabel::linesStartAtLeft() const
{
    // Justified lines stretch to the width they are laid out at.
    if (m_alignment & Qt::AlignJustify)
        return false;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *textLayout = block.layout();
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            // Centred, right-aligned and right-to-left lines stand off the left edge.
            if (textLayout->position().x() + textLayout->lineAt(i).naturalTextRect().left() > 0.01)
                return false;
        }
    }
    return true;
}

qreal RichTextLabel::heightOfLines(int lines, bool *truncated) const
{
    if (truncated)
        *truncated = false;
    QAbstractTextDocumentLayout *layout = m_doc->documentLayout();
    layout->documentSize(); // lays the whole document out
    qreal bottom = 0;
    int count = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *textLayout = block.layout();
        const qreal top = layout->blockBoundingRect(block).top();
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            // The spacing goes between lines, never below the last one.
            bottom = top + line.y() + line.height();
            if (lines > 0 && ++count == lines) {
                if (truncated)
                    *truncated = i + 1 < textLayout->lineCount() || block.next().isValid();
                return bottom;
            }
        }
    }
    return bottom;
}

QSizeF RichTextLabel::sizeThatFits(const QSizeF &size) const
{
    if (m_doc->isEmpty())
        return QSizeF(0, 0);
    const bool boundedWidth = size.width() > 0 && m_breakMode != Clipping;
    layOutAt(boundedWidth ? size.width() : -1);
    qreal width = m_doc->idealWidth();
    if (size.width() > 0)
        width = std::min(width, size.width());
    qreal height = heightOfLines(m_lines, nullptr);
    if (size.height() > 0)
        height = std::min(height, size.height());
    // Whole points: a frame of this size lays the text out exactly as measured.
    return QSizeF(std::ceil(width), std::ceil(height));
}

void RichTextLabel::paintEvent(QPaintEvent *)
{
    m_paintedHeight = 0;
    if (m_doc->isEmpty())
        return;
    layOutAt(m_breakMode == Clipping ? -1 : width());
    bool truncated = false;
    const qreal contentHeight = heightOfLines(m_lines, &truncated);
    m_paintedHeight = contentHeight;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Like a label, content shorter than the frame sits in its middle unless asked otherwise.
    const qreal spare = height() - contentHeight;
    if (spare > 0 && (m_alignment & Qt::AlignVCenter))
        painter.translate(0, std::floor(spare / 2));
    else if (spare > 0 && (m_alignment & Qt::AlignBottom))
        painter.translate(0, spare);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_color);
    const QRectF visible(0, 0, width(), std::min<qreal>(contentHeight, height()));

    if (!(truncated && m_breakMode == TruncatingTail)) {
        painter.setClipRect(visible);
        context.clip = visible;
        m_doc->documentLayout()->draw(&painter, context);
        return;
    }

    // The last line shown ends in an ellipsis: the lines above it are drawn whole,
    // the last one cut short where the ellipsis begins.
    QTextLine lastLine;
    qreal lastTop = 0;
    int count = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid() && count < m_lines; block = block.next()) {
        const QTextLayout *textLayout = block.layout();
        const qreal top = m_doc->documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < textLayout->lineCount() && count < m_lines; ++i, ++count) {
            lastLine = textLayout->lineAt(i);
            lastTop = top;
        }
    }
    const QString ellipsis = QStringLiteral("\u2026");
    const QFontMetricsF metrics(font());
    const qreal ellipsisWidth = metrics.horizontalAdvance(ellipsis);
    const qreal lineTop = lastTop + lastLine.y();
    const qreal cut = std::min(lastLine.x() + lastLine.naturalTextWidth(), width() - ellipsisWidth);

    const QRectF above(0, 0, width(), lineTop);
    painter.setClipRect(above);
    context.clip = above;
    m_doc->documentLayout()->draw(&painter, context);

    const QRectF lastRect(0, lineTop, std::max<qreal>(0, cut), lastLine.height());
    painter.setClipRect(lastRect);
    context.clip = lastRect;
    m_doc->documentLayout()->draw(&painter, context);

    painter.setClipping(false);
    painter.setFont(font());
    painter.setPen(m_color);
    painter.drawText(QPointF(std::max<qreal>(0, cut), lineTop + lastLine.ascent()), ellipsis);
}

void RichTextLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_doc->setDefaultFont(font());
        update();
    }
}

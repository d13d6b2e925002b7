#pragma once

#include <QImage>
#include <QSizeF>
#include <QWidget>

class QTextDocument;

// A label of plain text runs and inline pictures, drawn and measured with one
// QTextDocument, so the size it reports for a width is the size it paints at that
// width. Text goes in only as plain runs: markup in it shows as typed.
class RichTextLabel : public QWidget
{
    Q_OBJECT
public:
    enum LineBreakMode { WordWrapping, CharWrapping, Clipping, TruncatingTail };
    enum ImageAlignment { AlignTop, AlignCenter, AlignBottom };

    explicit RichTextLabel(QWidget *parent = nullptr);
    ~RichTextLabel() override;

    // Removes every run and picture.
    void clear();
    // Replaces the content with one plain run.
    void setText(const QString &text);
    void appendText(const QString &text);
    // An inline picture scaled down (never up) to fit `maxSize`, with `margin` of
    // empty space on each side, aligned on its line as asked. A null image adds nothing.
    void appendImage(const QImage &image, const QSizeF &maxSize, qreal margin, ImageAlignment alignment);

    // Extra space between lines, in points.
    qreal lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(qreal spacing);
    // 0 for as many lines as the text needs.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_breakMode; }
    void setLineBreakMode(LineBreakMode mode);
    QColor textColor() const { return m_color; }
    void setTextColor(const QColor &color);
    // Placement of each line across, and of the whole text down when the frame is
    // taller than the text (left and centred down unless set).
    void setTextAlignment(Qt::Alignment alignment);
    // The font is the widget's font (QWidget::setFont).

    // The size the content needs within `size` (a width or height of 0 or less is
    // unbounded), each side rounded up to a whole point; (0, 0) when empty.
    QSizeF sizeThatFits(const QSizeF &size) const;

    // The content as text, each picture as U+FFFC.
    QString plainText() const;
    // The size of each inline picture as placed, in order.
    QList<QSizeF> imageSizes() const;
    bool isEmpty() const;
    // The height of the content the last paint drew.
    qreal paintedHeight() const { return m_paintedHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyBlockFormat();
    void applyTextOption();
    // Lays the content out at `width` (-1: unbounded) unless its lines already stand
    // as they would there.
    void layOutAt(qreal width) const;
    bool linesStartAtLeft() const;
    // Height of the first `lines` lines laid out at the document's current width,
    // and whether more lines follow them.
    qreal heightOfLines(int lines, bool *truncated) const;

    QTextDocument *m_doc;
    qreal m_lineSpacing = 0;
    int m_lines = 0;
    LineBreakMode m_breakMode = WordWrapping;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_color = Qt::black;
    int m_imageCount = 0;
    qreal m_paintedHeight = 0;
};

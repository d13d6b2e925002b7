#include "public/CellText.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

int CellText::linesHeight(const QFont &font, int lines)
{
    // Chinese glyphs come from a fallback font taller than most Latin fonts: the line
    // is measured as a text layout lays it out.
    QTextLayout layout(QStringLiteral("国Ag"), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1000);
    const qreal height = line.isValid() ? line.height() : QFontMetricsF(font).lineSpacing();
    layout.endLayout();
    return int(std::ceil(height * lines));
}

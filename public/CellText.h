#pragma once

#include <QFont>

// Text measures of the list cells.
namespace CellText {
// The height of `lines` lines of Chinese text in the font (its fallback font's height
// counted), so a wrapped label of that height shows whole lines only.
int linesHeight(const QFont &font, int lines);
}

#pragma once

#include <QLabel>

// The label of this application, and the one for text that comes from outside
// (messages, names, the server's descriptions, titles): always plain text. QLabel's
// automatic format reads text that looks like HTML as rich text, so a sender could
// put links, pictures or huge fonts into another user's screen.
class PlainLabel : public QLabel
{
    Q_OBJECT
public:
    explicit PlainLabel(QWidget *parent = nullptr);
    explicit PlainLabel(const QString &text, QWidget *parent = nullptr);
};

namespace PlainText {
// Makes an existing label (from a .ui layout, say) show its text as plain text.
void apply(QLabel *label);

// Makes a one-line label end a text too long for it with "…" instead of cutting it
// off mid-character. Only the drawing changes: text() stays the whole text.
void elideTail(QLabel *label);

// The line such a label draws for its text at its present width.
QString elidedLine(const QLabel *label);
}

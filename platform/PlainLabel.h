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
}

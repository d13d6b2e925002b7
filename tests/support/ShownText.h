#pragma once

#include <QLabel>
#include <QTextDocumentFragment>

// What a label shows its reader: the text as it stands when the label shows plain
// text, else what is left of it once read as rich text (markup gone, pictures and
// links taken in). A test compares this with the characters it put in.
inline QString shownText(const QLabel *label)
{
    if (!label)
        return QString();
    const Qt::TextFormat format = label->textFormat();
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

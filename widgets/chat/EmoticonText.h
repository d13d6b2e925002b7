#pragma once

#include <QList>
#include <QString>

class QRegularExpression;

// Emoticon tokens in message text: a dollar sign, an opening brace, zero or more CJK
// unified ideographs (U+4E00 to U+9FFF) and a closing brace, as "${微笑}". Nothing
// else marks them; "${}" is a token whose name is empty.
namespace EmoticonText {

struct Run
{
    bool isToken = false;
    QString text;
    bool operator==(const Run &other) const { return isToken == other.isToken && text == other.text; }
};

const QRegularExpression &tokenPattern();
// The text as plain stretches and tokens, in order; no stretch is empty.
QList<Run> split(const QString &text);
// The whole text is one token.
bool isToken(const QString &text);
// The text without its last character, taken as a whole code point (an emoji beyond
// the basic plane goes whole, never half a surrogate pair). A token loses only its
// closing brace; an empty text stays empty.
QString removingLastCharacter(const QString &text);

} // namespace EmoticonText

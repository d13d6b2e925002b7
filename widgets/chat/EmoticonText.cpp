/*
 * Recognises emoticon tokens with one shared regular expression, which both the splitting and the
 * whole-text test build on, so the two agree on what a token is.
 */
#include "widgets/chat/EmoticonText.h"

#include <QRegularExpression>

const QRegularExpression &EmoticonText::tokenPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\$\\{[\\x{4E00}-\\x{9FFF}]*\\}"));
    return pattern;
}

QList<EmoticonText::Run> EmoticonText::split(const QString &text)
{
    QList<Run> runs;
    qsizetype end = 0;
    auto it = tokenPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // For "a${微笑}b" the match spans 1 to 6: "a" is added, then the token, and the tail from 6
        // gives "b".
        if (match.capturedStart() > end)
            runs.append({false, text.mid(end, match.capturedStart() - end)});
        runs.append({true, match.captured()});
        end = match.capturedEnd();
    }
    if (end < text.size())
        runs.append({false, text.mid(end)});
    return runs;
}

bool EmoticonText::isToken(const QString &text)
{
    // Anchoring makes the pattern cover the whole text; unanchored, "a${}" would pass too.
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(tokenPattern().pattern()));
    return whole.match(text).hasMatch();
}

QString EmoticonText::removingLastCharacter(const QString &text)
{
    qsizetype cut = text.isEmpty() ? 0 : 1;
    if (text.size() >= 2 && text.back().isLowSurrogate() && text.at(text.size() - 2).isHighSurrogate())
        cut = 2;
    return text.left(text.size() - cut);
}

#pragma once

#include "widgets/chat/LayoutCell.h"

#include <QImage>
#include <QVariantMap>

#include <optional>

class RichTextLabel;

// The base of the chat bubbles. Its class operations fill a rich-text label with a
// message text, each emoticon token drawn as its picture; the bubbles draw with it,
// and the chat list measures its rows with it.
class BaseTableCell : public LayoutCell
{
    Q_OBJECT
public:
    // The emoticon picture's box, the text's font size and the space between lines, in points.
    static constexpr qreal kEmoticonSide = 25;
    static constexpr int kFontSize = 14;
    static constexpr qreal kLineSpacing = 5;

    using LayoutCell::LayoutCell;

    // Replaces the label's content with the text (a null text is empty), in the
    // system font of 14 points with 5 points between lines; every emoticon token
    // becomes its picture, at most 25 x 25 and centred on its line.
    static void addCoreTextMessage(const QString &text, RichTextLabel *label);

    // The emoticon map, from a whole token ("${微笑}") to its picture name ("emo0.png"),
    // read from "expression.plist" at the first call and kept; none while the file
    // cannot be read (the next call reads it again).
    static std::optional<QVariantMap> getIconMap();
    // The picture of one token at the given size: the map's picture, or "emji_press"
    // for a token the map lacks or whose picture does not exist.
    static QImage imageForToken(const QString &token, qreal side = kEmoticonSide);
    // Reads the map from another file from now on (tests), forgetting the held one.
    static void setIconMapFile(const QString &path);
};

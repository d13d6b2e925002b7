#pragma once

#include <QByteArrayView>
#include <QVariant>

#include <optional>

// A JSON object read straight into the maps and lists that
// `QJsonDocument::fromJson(text).object().toVariantMap()` gives, without the document
// in between, and with each key (and each short text that comes again) held once
// however many times it appears. A reply of thousands of records is read with less
// than half the memory that way.
//
// It reads the form replies take: objects, lists, texts, whole numbers of up to 18
// digits, true, false and null. For anything else (a number with a fraction or an
// exponent, an escaped surrogate, a control character or an invalid UTF-8 sequence in
// a text, a byte order mark that starts the document or a text, a key given
// twice, very deep nesting, text that is not
// JSON) it gives none and leaves the text to Qt's reader; wherever it gives a map, that
// map equals Qt's, value types included.
//
// A list of `splitListsFrom` bytes or more (a directory of thousands of records) is
// read in pieces side by side, which gives the same list; 0 reads every list in one go.
namespace JsonReader {
inline constexpr qsizetype kSplitListsFrom = 1024 * 1024;
std::optional<QVariantMap> readObject(QByteArrayView utf8, qsizetype splitListsFrom = kSplitListsFrom);
}

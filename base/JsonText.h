#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The one conversion of a JSON value (as read into a QVariant) to text, used by every
// writer that stores a record value and every reader that looks one up, so that a key
// stored and a key asked for are the same text:
// - missing or null: none;
// - a text: as it is;
// - a whole number: its digits, at any magnitude ("12", "-3", "100000000000000000000");
// - any other number: the shortest text that reads back as the same number ("0.1");
// - true and false: "true" and "false";
// - an object or a list: its compact JSON text.
// It is pure and defined for every input, so it can be fed anything.
namespace JsonText {
std::optional<QString> textOf(const QVariant &value);
QString numberText(double value);
// A member of an object as text to show: a text as it is, a number or a truth value as
// above; missing, null, an object or a list: empty (a label shows no JSON text).
QString textOf(const QVariantMap &object, const QString &key);
QString textOf(const QVariantMap &object, const char *key);
// True for the number types a JSON reader produces (and the other integer types).
bool isNumber(const QVariant &value);
} // namespace JsonText

#pragma once

#include <QByteArray>
#include <QVarLengthArray>
#include <QVariant>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// A JSON text parsed once by simdjson into one buffer, and read from there. What it
// gives equals what `QJsonDocument::fromJson(text).object().toVariantMap()` gives (keys,
// value types, texts, nulls and empty texts; a key given twice keeps its last value),
// or nothing where the two could differ, and Qt's reader then reads the text:
// - a text the library refuses: one it finds malformed, a control character or an
//   invalid UTF-8 sequence in a text, an escaped lone surrogate, a byte order mark
//   before the document, a number beyond 64 bits or beyond a double, nesting past 1024;
// - a text or key that starts with a byte order mark (Qt's reader drops it there);
// - a number with a fraction or an exponent that reads as zero (Qt's reader refuses
//   one that only underflows to zero, and the library does not tell them apart);
// - nesting deeper than 256.
// Numbers come as Qt's reader gives them: a whole number that fits in 64 bits as
// qlonglong (also when written "1.0" or "1e2"), any other as double.
//
// A list can be left in the document (a sign-in's directory of thousands of rows) and
// read from there value by value, without a QVariant for each row.
class ParsedJson
{
public:
    struct Field;

    // One value in a document; valid while the document lives.
    class Value
    {
    public:
        enum class Kind : quint8 { Null, Bool, Number, Text, Object, List };
        Value() = default;
        Kind kind() const;
        // A text's UTF-8 bytes, in the document; empty for anything else.
        std::string_view text() const;
        // The value as Qt's reader gives it (for a value of a document whose reading
        // agreed with Qt's).
        QVariant toVariant() const;
        // An object's fields in the order of the text, a key given twice twice; none
        // for anything else.
        void fields(QVarLengthArray<Field, 24> &out) const;
        // A list's elements; none for anything else.
        std::vector<Value> elements() const;

    private:
        friend class ParsedJson;
        // simdjson's element (a document and a place on its tape), held as bytes so
        // that this header does not pull in the library's.
        alignas(8) unsigned char m_element[16] = {};
    };

    struct Field
    {
        std::string_view key; // UTF-8, in the document
        Value value;
    };

    // A list left in a document, holding the document alive.
    struct List
    {
        std::shared_ptr<const ParsedJson> document;
        Value value;
        bool isValid() const { return bool(document); }
    };

    // The parser's buffers for a text of up to some bytes, made before the text is
    // whole (while a reply of megabytes is still arriving), with their pages touched as
    // far as a parse of such a text writes them: the parse then writes into memory the
    // process already holds.
    struct Room;
    static std::shared_ptr<Room> makeRoom(size_t capacity);

    ~ParsedJson();
    ParsedJson(const ParsedJson &) = delete;
    ParsedJson &operator=(const ParsedJson &) = delete;

    // Parses the text where it stands: the room the array holds past its end serves as
    // the library's padding (made when there is not enough). None when the library
    // refuses the text.
    // Given a room large enough, the parse uses its buffers (once).
    static std::shared_ptr<const ParsedJson> parse(QByteArray &text, const std::shared_ptr<Room> &room = {});

    Value root() const;

    // The object at the top as Qt's reader gives it, or none (see above). With a path of
    // keys `aside` that leads through objects to a list (the last of each key given
    // twice), that list stays in the document: `kept` receives it and the map leaves
    // its key out. When the path leads to anything else, the map holds it as usual and
    // `kept` is left invalid.
    std::optional<QVariantMap> object(const std::vector<std::string_view> &aside = {}, List *kept = nullptr) const;

    // The reading of a JSON object text, the library's where it agrees with Qt's
    // reader, Qt's otherwise; none when Qt's reader refuses it or it is no object.
    static std::optional<QVariantMap> readObject(QByteArray &text, const std::vector<std::string_view> &aside = {},
                                                 List *kept = nullptr, const std::shared_ptr<Room> &room = {});

private:
    ParsedJson();
    struct State;
    std::unique_ptr<State> m_state;
};

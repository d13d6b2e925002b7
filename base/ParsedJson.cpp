#include "base/ParsedJson.h"

#include "base/Process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace dom = simdjson::dom;

namespace {
// Deeper documents are left to Qt's reader, which has its own limit.
constexpr int kMaxDepth = 256;
// From this size on, the parser's buffers are made before the parse, in large pages.
constexpr size_t kLargeText = 4 * 1024 * 1024;

static_assert(sizeof(dom::element) == 16 && alignof(dom::element) <= 8
                  && std::is_trivially_copyable_v<dom::element>,
              "ParsedJson::Value holds simdjson's element as its bytes");

bool startsWithByteOrderMark(std::string_view text)
{
    return text.size() >= 3 && std::memcmp(text.data(), "\xef\xbb\xbf", 3) == 0;
}

QString textOf(std::string_view utf8)
{
    if (utf8.empty())
        return QStringLiteral(""); // an empty text, not a null one
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Whether Qt's reader gives for a number what numberOf() gives. A zero read from a
// fraction or an exponent may be a number that only underflows to zero, which Qt's
// reader refuses.
bool agreesWithQt(dom::element number)
{
    return number.type() != dom::element_type::DOUBLE || number.get_double().value_unsafe() != 0;
}

// Qt's reader keeps a whole number that fits in 64 bits as an integer, however written.
QVariant numberOf(dom::element number)
{
    switch (number.type()) {
    case dom::element_type::INT64:
        return QVariant(qlonglong(number.get_int64().value_unsafe()));
    case dom::element_type::UINT64:
        return QVariant(double(number.get_uint64().value_unsafe())); // beyond qlonglong
    default: {
        const double d = number.get_double().value_unsafe();
        constexpr double kTwoTo63 = 9223372036854775808.0;
        if (std::trunc(d) == d && d >= -kTwoTo63 && d < kTwoTo63)
            return QVariant(qlonglong(d));
        return QVariant(d);
    }
    }
}

// Reads what Qt's reader reads, or fails where the two could differ; with `aside`, the
// path's last key is left out of the object at the end of the path.
class Reading
{
public:
    explicit Reading(const std::vector<std::string_view> &aside) : m_aside(aside) { }

    bool value(dom::element element, int depth, QVariant &out, size_t onPath)
    {
        switch (element.type()) {
        case dom::element_type::OBJECT: {
            QVariantMap map;
            if (!object(element.get_object().value_unsafe(), depth + 1, map, onPath))
                return false;
            out = QVariant(std::move(map));
            return true;
        }
        case dom::element_type::ARRAY: {
            if (depth + 1 > kMaxDepth)
                return false;
            const dom::array array = element.get_array().value_unsafe();
            QVariantList list;
            list.reserve(qsizetype(array.size()));
            for (dom::element item : array) {
                QVariant v;
                if (!value(item, depth + 1, v, 0))
                    return false;
                list.append(std::move(v));
            }
            out = QVariant(std::move(list));
            return true;
        }
        case dom::element_type::STRING: {
            const std::string_view text = element.get_string().value_unsafe();
            if (startsWithByteOrderMark(text))
                return false;
            out = QVariant(textOf(text));
            return true;
        }
        case dom::element_type::BOOL:
            out = QVariant(element.get_bool().value_unsafe());
            return true;
        case dom::element_type::NULL_VALUE:
            out = QVariant::fromValue(nullptr);
            return true;
        default:
            if (!agreesWithQt(element))
                return false;
            out = numberOf(element);
            return true;
        }
    }

    // `onPath`: how many keys of the path lead here (0: off the path).
    bool object(dom::object object, int depth, QVariantMap &map, size_t onPath)
    {
        if (depth > kMaxDepth)
            return false;
        for (dom::key_value_pair field : object) {
            if (startsWithByteOrderMark(field.key))
                return false;
            size_t next = 0;
            if (onPath > 0 && field.key == m_aside[onPath - 1]) {
                if (onPath == m_aside.size())
                    continue; // the list left in the document
                next = onPath + 1;
            }
            QVariant v;
            if (!value(field.value, depth, v, next))
                return false;
            // Qt's reader keeps the last value of a key given twice.
            map.insert(textOf(field.key), std::move(v));
        }
        return true;
    }

private:
    const std::vector<std::string_view> &m_aside;
};

// Whether a value left in the document reads as Qt's reader would read it.
bool readable(dom::element element, int depth)
{
    switch (element.type()) {
    case dom::element_type::OBJECT: {
        if (depth + 1 > kMaxDepth)
            return false;
        const dom::object object = element.get_object().value_unsafe();
        for (dom::key_value_pair field : object)
            if (startsWithByteOrderMark(field.key) || !readable(field.value, depth + 1))
                return false;
        return true;
    }
    case dom::element_type::ARRAY: {
        if (depth + 1 > kMaxDepth)
            return false;
        const dom::array array = element.get_array().value_unsafe();
        for (dom::element item : array)
            if (!readable(item, depth + 1))
                return false;
        return true;
    }
    case dom::element_type::STRING:
        return !startsWithByteOrderMark(element.get_string().value_unsafe());
    case dom::element_type::BOOL:
    case dom::element_type::NULL_VALUE:
        return true;
    default:
        return agreesWithQt(element);
    }
}

// The last value of `key` in an object.
std::optional<dom::element> lastValueOf(dom::object object, std::string_view key)
{
    std::optional<dom::element> found;
    for (dom::key_value_pair field : object)
        if (field.key == key)
            found = field.value;
    return found;
}

dom::element elementOf(const unsigned char (&bytes)[16])
{
    dom::element element;
    std::memcpy(static_cast<void *>(&element), bytes, sizeof element);
    return element;
}

ParsedJson::Value valueOf(dom::element element)
{
    ParsedJson::Value value;
    static_assert(sizeof(ParsedJson::Value) == sizeof(dom::element));
    std::memcpy(static_cast<void *>(&value), static_cast<const void *>(&element), sizeof element);
    return value;
}
} // namespace

struct ParsedJson::State
{
    dom::parser parser;
    dom::element root;
    std::weak_ptr<const ParsedJson> self;
};

struct ParsedJson::Room
{
    std::shared_ptr<ParsedJson> parsed; // none once used
    size_t capacity = 0;
};

ParsedJson::ParsedJson() : m_state(std::make_unique<State>()) { }

namespace {
// Makes the parser's buffers for a text of `size` bytes, taken in large pages.
bool allocateLarge(dom::parser &parser, size_t size)
{
    if (parser.allocate(size) || parser.doc.allocate(size))
        return false;
    Process::preferLargePages(parser.doc.tape.get(), (size + 3) * sizeof(uint64_t));
    Process::preferLargePages(parser.doc.string_buf.get(), 5 * size / 3);
    Process::preferLargePages(parser.implementation->structural_indexes.get(), size * sizeof(uint32_t));
    return true;
}

// Writes a byte in every page of the first `bytes` of a block of `capacity`, so that
// the pages are the process's before the parse needs them.
void touch(void *start, size_t bytes, size_t capacity)
{
    constexpr size_t kPage = 4096;
    auto *p = static_cast<volatile char *>(start);
    for (size_t at = 0; at < std::min(bytes, capacity); at += kPage)
        p[at] = 0;
}
} // namespace

std::shared_ptr<ParsedJson::Room> ParsedJson::makeRoom(size_t capacity)
{
    auto room = std::make_shared<Room>();
    std::shared_ptr<ParsedJson> parsed(new ParsedJson);
    dom::parser &parser = parsed->m_state->parser;
    if (capacity < kLargeText || !allocateLarge(parser, capacity))
        return room; // nothing made ahead: the parse makes its own buffers
    // A reply's JSON (objects of short texts) writes about as many bytes of tape, of
    // texts and of structural indexes as its text has: so much of each is touched.
    touch(parser.doc.tape.get(), capacity, (capacity + 3) * sizeof(uint64_t));
    touch(parser.doc.string_buf.get(), capacity, 5 * capacity / 3);
    touch(parser.implementation->structural_indexes.get(), capacity, capacity * sizeof(uint32_t));
    room->parsed = std::move(parsed);
    room->capacity = capacity;
    return room;
}

ParsedJson::~ParsedJson() = default;

std::shared_ptr<const ParsedJson> ParsedJson::parse(QByteArray &text, const std::shared_ptr<Room> &room)
{
    text.detach(); // a copy made here may have no room to spare
    if (text.capacity() - text.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    // The padding is read, never used: it is made defined for the memory checkers.
    char *data = text.data();
    std::memset(data + text.size(), 0, simdjson::SIMDJSON_PADDING);
    const size_t size = size_t(text.size());
    std::shared_ptr<ParsedJson> parsed;
    if (room && room->parsed && room->capacity >= size)
        parsed = std::move(room->parsed);
    else
        parsed.reset(new ParsedJson);
    dom::parser &parser = parsed->m_state->parser;
    // The parser's buffers for a text of megabytes are tens of megabytes, all of them
    // new to the process and written once: taken in large pages, they fault a few
    // dozen times instead of thousands.
    if (size >= kLargeText && parser.capacity() < size && !allocateLarge(parser, size))
        return nullptr;
    if (parser.parse(data, size, false).get(parsed->m_state->root))
        return nullptr;
    parsed->m_state->self = parsed;
    return parsed;
}

ParsedJson::Value ParsedJson::root() const
{
    return valueOf(m_state->root);
}

std::optional<QVariantMap> ParsedJson::object(const std::vector<std::string_view> &aside, List *kept) const
{
    if (kept)
        *kept = List();
    dom::object top;
    if (m_state->root.get(top))
        return std::nullopt;
    // The list the path leads to, through the last value of each key.
    std::optional<dom::element> list;
    if (!aside.empty() && kept) {
        std::optional<dom::element> at = dom::element(m_state->root);
        for (const std::string_view key : aside) {
            dom::object holder;
            at = at->get(holder) ? std::nullopt : lastValueOf(holder, key);
            if (!at)
                break;
        }
        if (at && at->type() == dom::element_type::ARRAY && readable(*at, int(aside.size())))
            list = at;
    }
    static const std::vector<std::string_view> none;
    Reading reading(list ? aside : none);
    QVariantMap map;
    if (!reading.object(top, 1, map, list ? 1 : 0))
        return std::nullopt;
    if (list)
        *kept = List{m_state->self.lock(), valueOf(*list)};
    return map;
}

std::optional<QVariantMap> ParsedJson::readObject(QByteArray &text, const std::vector<std::string_view> &aside,
                                                  List *kept, const std::shared_ptr<Room> &room)
{
    if (kept)
        *kept = List();
    if (const std::shared_ptr<const ParsedJson> parsed = parse(text, room)) {
        if (std::optional<QVariantMap> map = parsed->object(aside, kept))
            return map;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

// ---- values ----

ParsedJson::Value::Kind ParsedJson::Value::kind() const
{
    switch (elementOf(m_element).type()) {
    case dom::element_type::OBJECT:
        return Kind::Object;
    case dom::element_type::ARRAY:
        return Kind::List;
    case dom::element_type::STRING:
        return Kind::Text;
    case dom::element_type::BOOL:
        return Kind::Bool;
    case dom::element_type::NULL_VALUE:
        return Kind::Null;
    default:
        return Kind::Number;
    }
}

std::string_view ParsedJson::Value::text() const
{
    std::string_view text;
    if (elementOf(m_element).get(text))
        return {};
    return text;
}

QVariant ParsedJson::Value::toVariant() const
{
    static const std::vector<std::string_view> none;
    Reading reading(none);
    QVariant out;
    if (!reading.value(elementOf(m_element), 0, out, 0))
        return QVariant();
    return out;
}

void ParsedJson::Value::fields(QVarLengthArray<Field, 24> &out) const
{
    out.clear();
    dom::object object;
    if (elementOf(m_element).get(object))
        return;
    for (dom::key_value_pair field : object)
        out.append(Field{field.key, valueOf(field.value)});
}

std::vector<ParsedJson::Value> ParsedJson::Value::elements() const
{
    std::vector<Value> out;
    dom::array array;
    if (elementOf(m_element).get(array))
        return out;
    out.reserve(array.size());
    for (dom::element item : array)
        out.push_back(valueOf(item));
    return out;
}

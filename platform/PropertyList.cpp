/*
 * Reads property-list XML by recursive descent over one forward-only stream reader. The entry
 * point checks the plist root and hands its single value to a dispatcher, which sends containers
 * to readers that call it back for each child and converts leaves itself. Each reader starts on an
 * element's start tag and leaves the stream on that element's end, so the caller's loop can go
 * straight on. A failure at any depth empties every result above it, so no partial list is
 * returned.
 */
#include "platform/PropertyList.h"

#include <QFile>
#include <QVariantList>
#include <QVariantMap>
#include <QXmlStreamReader>

namespace {

// A nesting depth no real list reaches; deeper input is refused rather than recursed into.
constexpr int kMaxDepth = 64;

std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth);

// Reads the text of a leaf element; the reader ends on its end element.
std::optional<QString> readLeafText(QXmlStreamReader &xml)
{
    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return std::nullopt;
    return text;
}

std::optional<QVariant> readDict(QXmlStreamReader &xml, int depth)
{
    // The map sorts by key, so file order is lost, and a repeated key keeps its last value.
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key"))
            return std::nullopt;
        const auto key = readLeafText(xml);
        if (!key || !xml.readNextStartElement())
            return std::nullopt;
        const auto value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        map.insert(*key, *value);
    }
    // The loop stops both at the closing tag and at malformed input; only the error flag tells
    // them apart.
    if (xml.hasError())
        return std::nullopt;
    return QVariant(map);
}

std::optional<QVariant> readArray(QXmlStreamReader &xml, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        const auto value = readValue(xml, depth + 1);
        if (!value)
            return std::nullopt;
        list.append(*value);
    }
    if (xml.hasError())
        return std::nullopt;
    return QVariant(list);
}

// The reader stands on a value's start element; it ends on that element's end.
std::optional<QVariant> readValue(QXmlStreamReader &xml, int depth)
{
    // The outermost value has depth 0, so a value inside 64 containers is still read and one
    // inside 65 is refused.
    if (depth > kMaxDepth)
        return std::nullopt;
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml, depth);
    if (name == QLatin1String("array"))
        return readArray(xml, depth);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        const bool value = name == QLatin1String("true");
        if (!readLeafText(xml))
            return std::nullopt;
        return QVariant(value);
    }
    // Copied before the text is read, because the name is a view into the reader that moving on
    // invalidates.
    const QString kind = name.toString();
    const auto text = readLeafText(xml);
    if (!text)
        return std::nullopt;
    if (kind == QLatin1String("string") || kind == QLatin1String("date"))
        return QVariant(*text);
    if (kind == QLatin1String("integer")) {
        bool ok = false;
        // Empty text, stray characters or a number beyond 64 bits clear the flag and fail the
        // whole list.
        const qlonglong value = text->trimmed().toLongLong(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    if (kind == QLatin1String("real")) {
        bool ok = false;
        const double value = text->trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(QVariant(value)) : std::nullopt;
    }
    // Decoding skips characters outside the Base64 alphabet, so line breaks and indentation in the
    // text do no harm.
    if (kind == QLatin1String("data"))
        return QVariant(QByteArray::fromBase64(text->toLatin1()));
    return std::nullopt;
}

} // namespace

std::optional<QVariant> PropertyList::read(QIODevice *device)
{
    if (!device)
        return std::nullopt;
    QXmlStreamReader xml(device);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("plist"))
        return std::nullopt;
    if (!xml.readNextStartElement())
        return std::nullopt;
    auto value = readValue(xml, 0);
    if (!value)
        return std::nullopt;
    // Nothing but the closing </plist> may follow the one value.
    if (xml.readNextStartElement() || xml.hasError())
        return std::nullopt;
    return value;
}

std::optional<QVariant> PropertyList::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(&file);
}

#include "data/JsonReader.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {
// Deeper documents are left to Qt's reader, which has its own limit.
constexpr int kMaxDepth = 256;
// Texts up to this many bytes are held once however often they come ("U", "1", a
// department's name); keys always are. The table stops growing at kMaxShared entries.
constexpr qsizetype kShortText = 32;
constexpr size_t kMaxShared = 4096;
// A list is read in up to this many pieces side by side...
constexpr int kMaxPieces = 8;
// ...on threads of their own from this size on (smaller ones, split only when asked
// to, are read piece by piece in order).
constexpr qsizetype kThreadedListBytes = 256 * 1024;
// Only lists this close to the top are looked through for their elements, so that no
// text is looked through more than a few times however deep lists nest.
constexpr int kMaxSplitDepth = 4;

// Just past a list's "[": where its elements part (the commas at its own level) and
// where it ends (its "]"). Texts are skipped with their escapes; nothing else is
// checked, which the reading of the pieces does. False when the list does not end.
bool scanList(const char *p, const char *end, std::vector<const char *> &commas, const char *&close)
{
    int depth = 0;
    while (p < end) {
        switch (*p) {
        case '"':
            for (++p;;) {
                const auto *quote = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
                if (!quote)
                    return false;
                const char *b = quote;
                while (b > p && b[-1] == '\\')
                    --b;
                p = quote + 1;
                if ((quote - b) % 2 == 0)
                    break;
            }
            continue;
        case '[':
        case '{':
            ++depth;
            break;
        case ']':
        case '}':
            if (depth == 0) {
                if (*p != ']')
                    return false;
                close = p;
                return true;
            }
            --depth;
            break;
        case ',':
            if (depth == 0)
                commas.push_back(p);
            break;
        default:
            break;
        }
        ++p;
    }
    return false;
}

class Reader
{
public:
    // Lists of at least `splitFrom` bytes are read in pieces side by side.
    Reader(QByteArrayView text, qsizetype splitFrom)
        : m_p(text.data())
        , m_end(text.data() + text.size())
        , m_splitFrom(splitFrom)
    { }

    // Elements separated by commas up to the list's "]" (`close`), or, with no `close`,
    // to the end of the text: one piece of a list read side by side.
    bool elements(QVariantList &list, int depth, char close = 0)
    {
        for (;;) {
            skipSpace();
            QVariant element;
            if (!value(element, depth))
                return false;
            list.append(std::move(element));
            skipSpace();
            if (m_p >= m_end)
                return close == 0;
            if (close && *m_p == close) {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }

    std::optional<QVariantMap> document()
    {
        skipSpace();
        QVariantMap map;
        if (!object(map, 0))
            return std::nullopt;
        skipSpace();
        if (m_p != m_end)
            return std::nullopt;
        return map;
    }

private:
    const char *m_p;
    const char *m_end;
    qsizetype m_splitFrom; // 0: never
    std::unordered_map<std::string_view, QString> m_shared;
    // Stateless: a sequence cut off at a text's end is an error.
    QStringDecoder m_utf8{
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};

    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool object(QVariantMap &map, int depth)
    {
        if (m_p >= m_end || *m_p != '{' || depth > kMaxDepth)
            return false;
        ++m_p;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        for (;;) {
            skipSpace();
            QString key;
            if (!string(key, true))
                return false;
            skipSpace();
            if (m_p >= m_end || *m_p != ':')
                return false;
            ++m_p;
            skipSpace();
            QVariant element;
            if (!value(element, depth))
                return false;
            const qsizetype before = map.size();
            // Keys mostly come in order: the end is the place to look first.
            map.insert(map.cend(), key, element);
            if (map.size() == before)
                return false; // a key given twice
            skipSpace();
            if (m_p >= m_end)
                return false;
            if (*m_p == '}') {
                ++m_p;
                return true;
            }
            if (*m_p++ != ',')
                return false;
        }
    }

    bool array(QVariantList &list, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++m_p; // '['
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return true;
        }
        if (m_splitFrom > 0 && depth <= kMaxSplitDepth && m_end - m_p >= m_splitFrom) {
            if (std::optional<bool> read = inPieces(list, depth))
                return *read;
        }
        return elements(list, depth, ']');
    }

    // A long list read in pieces, each by a reader of its own, and joined in order.
    // None when the list is too short to split, and it is read as any other.
    std::optional<bool> inPieces(QVariantList &list, int depth)
    {
        std::vector<const char *> commas;
        const char *close = nullptr;
        if (!scanList(m_p, m_end, commas, close) || close - m_p < m_splitFrom || commas.empty())
            return std::nullopt;
        const int pieces = int(std::min<size_t>(
            commas.size() + 1, std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxPieces)));
        if (pieces < 2)
            return std::nullopt;
        // Each piece ends at the first comma past its share of the bytes.
        std::vector<const char *> bounds{m_p};
        for (int k = 1; k < pieces; ++k) {
            const char *target = m_p + (close - m_p) * k / pieces;
            const auto at = std::lower_bound(commas.begin(), commas.end(), target);
            if (at != commas.end() && *at + 1 > bounds.back())
                bounds.push_back(*at + 1);
        }
        bounds.push_back(close + 1);
        const size_t count = bounds.size() - 1;
        std::vector<QVariantList> parts(count);
        std::vector<char> read(count, false);
        auto readPiece = [&](size_t k) {
            // The comma, or the "]", that ends the piece is not its own.
            Reader piece(QByteArrayView(bounds[k], bounds[k + 1] - 1 - bounds[k]), 0);
            read[k] = piece.elements(parts[k], depth);
        };
        std::vector<std::thread> helpers;
        if (close - m_p >= kThreadedListBytes) {
            for (size_t k = 1; k < count; ++k) {
                try {
                    helpers.emplace_back(readPiece, k);
                } catch (const std::system_error &) {
                    readPiece(k); // no thread to be had: read here
                }
            }
        } else {
            for (size_t k = 1; k < count; ++k)
                readPiece(k);
        }
        readPiece(0);
        for (std::thread &helper : helpers)
            helper.join();
        if (std::find(read.begin(), read.end(), false) != read.end())
            return false;
        qsizetype total = 0;
        for (const QVariantList &part : parts)
            total += part.size();
        list.reserve(total);
        for (QVariantList &part : parts)
            for (QVariant &element : part)
                list.append(std::move(element));
        m_p = close + 1;
        return true;
    }

    bool value(QVariant &out, int depth)
    {
        if (m_p >= m_end)
            return false;
        switch (*m_p) {
        case '{': {
            QVariantMap map;
            if (!object(map, depth + 1))
                return false;
            out = QVariant(std::move(map));
            return true;
        }
        case '[': {
            QVariantList list;
            if (!array(list, depth + 1))
                return false;
            out = QVariant(std::move(list));
            return true;
        }
        case '"': {
            QString text;
            if (!string(text, false))
                return false;
            out = QVariant(std::move(text));
            return true;
        }
        case 't':
            return word("true", QVariant(true), out);
        case 'f':
            return word("false", QVariant(false), out);
        case 'n':
            return word("null", QVariant::fromValue(nullptr), out);
        default:
            return number(out);
        }
    }

    bool word(std::string_view text, const QVariant &meaning, QVariant &out)
    {
        if (size_t(m_end - m_p) < text.size() || std::string_view(m_p, text.size()) != text)
            return false;
        m_p += text.size();
        out = meaning;
        return true;
    }

    // Whole numbers of up to 18 digits, which always fit: Qt's reader gives them as
    // qlonglong ("-0" as 0). Anything longer, with a fraction or an exponent is left
    // to it.
    bool number(QVariant &out)
    {
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        const char *digits = m_p;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        const qsizetype count = m_p - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0'))
            return false;
        if (m_p < m_end && (*m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            return false;
        qlonglong n = 0;
        for (const char *d = digits; d < m_p; ++d)
            n = n * 10 + (*d - '0');
        out = QVariant(negative ? -n : n);
        return true;
    }

    bool string(QString &out, bool isKey)
    {
        if (m_p >= m_end || *m_p != '"')
            return false;
        const char *start = ++m_p;
        bool ascii = true;
        bool escaped = false;
        while (m_p < m_end && *m_p != '"') {
            const auto c = uchar(*m_p);
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_end - m_p < 2)
                    return false;
                escaped = true;
                m_p += 2;
                continue;
            }
            if (c >= 0x80)
                ascii = false;
            ++m_p;
        }
        if (m_p >= m_end)
            return false;
        const char *stop = m_p++;
        if (escaped)
            return unescape(start, stop, out);
        const qsizetype length = stop - start;
        if (!isKey && length > kShortText)
            return plain(start, stop, ascii, out);
        const std::string_view bytes(start, size_t(length));
        if (const auto found = m_shared.find(bytes); found != m_shared.end()) {
            out = found->second;
            return true;
        }
        if (!plain(start, stop, ascii, out))
            return false;
        if (m_shared.size() < kMaxShared)
            m_shared.emplace(bytes, out);
        return true;
    }

    bool plain(const char *start, const char *stop, bool ascii, QString &out)
    {
        if (start == stop) {
            out = QStringLiteral(""); // an empty text, not a null one
            return true;
        }
        if (ascii) {
            out = QString::fromLatin1(start, stop - start);
            return true;
        }
        // Qt's reader drops a byte order mark that starts a text: such texts are its.
        if (stop - start >= 3 && std::memcmp(start, "\xef\xbb\xbf", 3) == 0)
            return false;
        out = m_utf8.decode(QByteArrayView(start, stop - start));
        return !m_utf8.hasError();
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool unescape(const char *p, const char *stop, QString &out)
    {
        out = QStringLiteral("");
        while (p < stop) {
            const char *run = p;
            bool ascii = true;
            while (p < stop && *p != '\\') {
                if (uchar(*p) >= 0x80)
                    ascii = false;
                ++p;
            }
            if (p > run) {
                QString part;
                if (!plain(run, p, ascii, part))
                    return false;
                out += part;
            }
            if (p == stop)
                break;
            const char kind = p[1];
            p += 2;
            switch (kind) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u': {
                if (stop - p < 4)
                    return false;
                int code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(p[i]);
                    if (digit < 0)
                        return false;
                    code = code * 16 + digit;
                }
                if (code >= 0xD800 && code <= 0xDFFF)
                    return false; // surrogates are left to Qt's reader
                out += QChar(char16_t(code));
                p += 4;
                break;
            }
            default:
                return false;
            }
        }
        return true;
    }
};
} // namespace

std::optional<QVariantMap> JsonReader::readObject(QByteArrayView utf8, qsizetype splitListsFrom)
{
    return Reader(utf8, splitListsFrom).document();
}

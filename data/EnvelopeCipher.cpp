#include "data/EnvelopeCipher.h"

#include "data/DataEngine.h"

#include <QJsonDocument>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>

namespace {

// The initialisation vector of every encipherment, whatever the key.
constexpr uint8_t kIv[DES_BLOCK_SIZE] = {0x0b, 0x06, 0x0d, 0x03, 0x0f, 0x09, 0x0e, 0x0c};

// From this size on, a cipher text is deciphered in parts side by side.
constexpr qsizetype kParallelDecryptBytes = 1024 * 1024;

std::thread startHelperThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}
std::atomic<EnvelopeCipher::HelperThreadStarter> helperThreadStarter{&startHelperThread};

constexpr int8_t kInvalid = -1;
constexpr int8_t kSkip = -2;

// Base64 decoding table: 6-bit value, kSkip for white space and "=", kInvalid otherwise.
constexpr std::array<int8_t, 256> makeDecodeTable()
{
    std::array<int8_t, 256> t{};
    for (auto &v : t)
        v = kInvalid;
    for (int i = 0; i < 26; ++i) {
        t['A' + i] = int8_t(i);
        t['a' + i] = int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        t['0' + i] = int8_t(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    t['='] = kSkip;
    t[' '] = kSkip;
    t['\t'] = kSkip;
    t['\n'] = kSkip;
    t['\r'] = kSkip;
    t['\v'] = kSkip;
    t['\f'] = kSkip;
    return t;
}
constexpr std::array<int8_t, 256> kDecodeTable = makeDecodeTable();

// Reads a Base64 text in pieces, the sextets of an unfinished group carried from one
// piece to the next, so that a text read in pieces gives what it gives read whole.
class Base64Reading
{
public:
    // Decodes a piece into `out`, which may be `in` itself: the output never overtakes
    // the input. Gives the bytes written, or -1.
    qsizetype read(const char *in, qsizetype length, char *out)
    {
        char *dst = out;
        for (qsizetype i = 0; i < length; ++i) {
            const int8_t v = kDecodeTable[uint8_t(in[i])];
            if (v >= 0) {
                m_accumulator = (m_accumulator << 6) | uint32_t(v);
                if (++m_count == 4) {
                    *dst++ = char(m_accumulator >> 16);
                    *dst++ = char(m_accumulator >> 8);
                    *dst++ = char(m_accumulator);
                    m_accumulator = 0;
                    m_count = 0;
                }
            } else if (v == kInvalid) {
                return -1;
            }
        }
        return dst - out;
    }
    // The bytes of the last, short group (at most two), or -1.
    qsizetype end(char *out)
    {
        if (m_count == 1)
            return -1;
        if (m_count == 2) {
            out[0] = char(m_accumulator >> 4);
            return 1;
        }
        if (m_count == 3) {
            out[0] = char(m_accumulator >> 10);
            out[1] = char(m_accumulator >> 2);
            return 2;
        }
        return 0;
    }

private:
    uint32_t m_accumulator = 0;
    int m_count = 0;
};

// Decodes into `out`, which may be `in` itself. Gives the decoded length, or -1.
qsizetype decodeBase64Lenient(const char *in, qsizetype length, char *out)
{
    Base64Reading reading;
    const qsizetype body = reading.read(in, length, out);
    if (body < 0)
        return -1;
    const qsizetype tail = reading.end(out + body);
    return tail < 0 ? -1 : body + tail;
}

// Whether a deciphered text ends in its padding (one to eight bytes, each giving
// their count); it is taken off.
bool chopPadding(QByteArray &buffer)
{
    if (buffer.isEmpty())
        return false;
    const int pad = uint8_t(buffer.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE || pad > buffer.size())
        return false;
    for (qsizetype i = buffer.size() - pad; i < buffer.size(); ++i)
        if (uint8_t(buffer[i]) != pad)
            return false;
    buffer.chop(pad);
    return true;
}

// The reading of an arriving reply (EnvelopeCipher::Incoming). Each run of cipher
// blocks is chained to the last cipher block of the run before, taken before that one
// is deciphered.
class IncomingCipher : public EnvelopeCipher::Incoming
{
public:
    static std::shared_ptr<IncomingCipher> start(std::shared_ptr<const QByteArray> text, const QByteArray &key)
    {
        if (key.size() < DES_KEY_SIZE)
            return nullptr;
        std::shared_ptr<IncomingCipher> cipher(new IncomingCipher(std::move(text), key));
        if (!cipher->startThreads())
            return nullptr;
        return cipher;
    }
    ~IncomingCipher() override { stop(); }

    void fed(qsizetype size) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_fed = size;
        }
        m_changed.notify_all();
    }
    void end(qsizetype size) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_fed = size;
            m_ended = true;
        }
        m_changed.notify_all();
    }
    void stop() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        if (m_reader.joinable())
            m_reader.join();
        if (m_roomMaker.joinable())
            m_roomMaker.join();
    }
    bool fits(qsizetype size) const override { return size <= m_capacity; }
    const QByteArray &key() const override { return m_key; }

    std::optional<QByteArray> plainText(std::shared_ptr<ParsedJson::Room> *room) override
    {
        if (m_reader.joinable())
            m_reader.join();
        if (m_roomMaker.joinable())
            m_roomMaker.join();
        if (m_failed || m_written == 0 || m_written % DES_BLOCK_SIZE != 0)
            return std::nullopt;
        QByteArray plain = std::move(m_plain);
        plain.truncate(m_written);
        if (!chopPadding(plain))
            return std::nullopt;
        *room = std::move(m_room);
        return plain;
    }

private:
    // The niceness of the threads that decode while the reply arrives.
    static constexpr int kNiceness = 5;
    // Cipher bytes handed to a helper at a time.
    static constexpr qsizetype kRun = 256 * 1024;

    struct Run
    {
        qsizetype from = 0;
        qsizetype length = 0;
        std::array<uint8_t, DES_BLOCK_SIZE> chain{};
    };

    IncomingCipher(std::shared_ptr<const QByteArray> text, const QByteArray &key)
        : m_holder(std::move(text))
        , m_text(m_holder->constData())
        , m_capacity(m_holder->capacity())
        , m_key(key)
    {
        des_set_key(&m_des, reinterpret_cast<const uint8_t *>(m_key.constData()));
        std::memcpy(m_chain.data(), kIv, DES_BLOCK_SIZE);
        // Base64 gives at most three bytes for four; the room past them is the parser's
        // padding.
        const qsizetype most = m_capacity / 4 * 3 + 3;
        m_plain.reserve(most + 64);
        m_plain.resize(most);
    }

    bool startThreads()
    {
        const EnvelopeCipher::HelperThreadStarter start = helperThreadStarter.load();
        const int helpers = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4));
        try {
            for (int h = 0; h < helpers; ++h)
                m_helpers.push_back(start([this] {
                    yieldToWindow();
                    decipherRuns();
                }));
            m_reader = start([this] {
                yieldToWindow();
                read();
            });
            m_roomMaker = start([this] {
                yieldToWindow();
                m_room = ParsedJson::makeRoom(size_t(m_plain.size()));
            });
        } catch (const std::system_error &) {
            {
                std::lock_guard lock(m_mutex);
                m_stopped = true;
            }
            m_changed.notify_all();
            // The reader, once started, ends the helpers itself.
            if (m_reader.joinable())
                m_reader.join();
            else
                for (std::thread &helper : m_helpers)
                    helper.join();
            m_helpers.clear();
            return false;
        }
        return true;
    }

    // The calling thread gives way to the main thread where the processors are all busy:
    // the reply arrives while the window is drawn, and its frames come first.
    static void yieldToWindow()
    {
#ifdef __linux__
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kNiceness);
#endif
    }

    // The reader's thread: the text as it comes.
    void read()
    {
        char *out = m_plain.data();
        // The pages of the plain text are made the process's before the text comes:
        // most of a reply's bytes reach the network thread in a few large pieces, the last
        // of them with the last byte, and their decoding should not wait for faults then.
        for (qsizetype at = 0; at < m_plain.size(); at += 4096)
            out[at] = 0;
        Base64Reading base64;
        qsizetype read = 0;
        for (;;) {
            qsizetype fed;
            bool ended;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || m_ended || m_fed > read; });
                if (m_stopped)
                    break;
                fed = m_fed;
                ended = m_ended;
            }
            const qsizetype written = base64.read(m_text + read, fed - read, out + m_written);
            const qsizetype tail = written < 0 || !ended ? 0 : base64.end(out + m_written + written);
            if (written < 0 || tail < 0) {
                m_failed = true;
                break;
            }
            read = fed;
            m_written += written + tail;
            if (ended && m_written % DES_BLOCK_SIZE != 0) {
                m_failed = true;
                break;
            }
            while (m_written - m_handedOut >= kRun || (ended && m_written > m_handedOut))
                handOut(std::min(kRun, m_written - m_handedOut));
            if (ended)
                break;
        }
        {
            std::lock_guard lock(m_mutex);
            m_allHandedOut = true;
        }
        m_changed.notify_all();
        for (std::thread &helper : m_helpers)
            helper.join();
    }

    void handOut(qsizetype length)
    {
        Run run{m_handedOut, length, m_chain};
        // The next run's chain value, taken while the block is still cipher.
        std::memcpy(m_chain.data(), m_plain.constData() + m_handedOut + length - DES_BLOCK_SIZE, DES_BLOCK_SIZE);
        m_handedOut += length;
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(run);
        }
        m_changed.notify_all();
    }

    // A helper's thread.
    void decipherRuns()
    {
        auto *data = reinterpret_cast<uint8_t *>(m_plain.data());
        for (;;) {
            Run run;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopped || !m_runs.empty() || m_allHandedOut; });
                if (m_stopped || m_runs.empty())
                    return;
                run = m_runs.front();
                m_runs.pop_front();
            }
            cbc_decrypt(&m_des, reinterpret_cast<nettle_cipher_func *>(des_decrypt), DES_BLOCK_SIZE, run.chain.data(),
                size_t(run.length), data + run.from, data + run.from);
        }
    }

    const std::shared_ptr<const QByteArray> m_holder;
    const char *const m_text;
    const qsizetype m_capacity;
    const QByteArray m_key;
    des_ctx m_des;
    QByteArray m_plain;
    std::shared_ptr<ParsedJson::Room> m_room;
    // The reader's own.
    std::array<uint8_t, DES_BLOCK_SIZE> m_chain{};
    qsizetype m_handedOut = 0;
    // Written by the reader, read by the others once it has ended.
    qsizetype m_written = 0;
    bool m_failed = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    qsizetype m_fed = 0;
    bool m_ended = false;
    bool m_stopped = false;
    bool m_allHandedOut = false;
    std::deque<Run> m_runs;
    std::thread m_reader;
    std::thread m_roomMaker; // makes m_room
    std::vector<std::thread> m_helpers;
};

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        // ASCII runs, eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const uint8_t c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

} // namespace

QByteArray EnvelopeCipher::envelopeKey()
{
    return DataEngine::getInstance()->envelopeKey().toUtf8();
}

QJsonObject EnvelopeCipher::head(const QString &command)
{
    DataEngine *hub = DataEngine::getInstance();
    QJsonObject head;
    head.insert(QStringLiteral("command_id"), command);
    head.insert(QStringLiteral("request_tick"), QString());
    head.insert(QStringLiteral("terminal_id"), hub->terminalId());
    head.insert(QStringLiteral("terminal_name"), hub->terminalName());
    head.insert(QStringLiteral("app_id"), hub->appId());
    head.insert(QStringLiteral("user_id"), hub->userId());
    head.insert(QStringLiteral("user_password"), hub->userPassword());
    head.insert(QStringLiteral("osName"), hub->osName());
    head.insert(QStringLiteral("osVersion"), hub->osVersion());
    return head;
}

std::optional<QString> EnvelopeCipher::encode(const QJsonObject &head, const QVariantMap &params)
{
    QJsonObject envelope;
    envelope.insert(QStringLiteral("head"), head);
    envelope.insert(QStringLiteral("data"), QJsonObject::fromVariantMap(params));
    const QByteArray json = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    auto cipher = encryptBytes(json, envelopeKey());
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QVariantMap> EnvelopeCipher::decode(
    QByteArray &&text, const std::vector<std::string_view> &keptPath, ParsedJson::List *kept)
{
    if (kept)
        *kept = ParsedJson::List();
    // The text is turned into the cipher and the cipher into the plain text where they
    // stand: a reply of megabytes needs no second and third buffer of its size. The
    // plain text is parsed there too, its spare room serving as the parser's padding.
    QByteArray buffer = std::move(text);
    if (!decodeBase64InPlace(buffer))
        return std::nullopt;
    if (!decryptInPlace(buffer, envelopeKey()))
        return std::nullopt;
    return ParsedJson::readObject(buffer, keptPath, kept);
}

std::optional<QString> EnvelopeCipher::encryptDES(const QString &plainText, const QString &key)
{
    auto cipher = encryptBytes(plainText.toUtf8(), key.toUtf8());
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QString> EnvelopeCipher::decryptDES(const QString &base64Text, const QString &key)
{
    auto cipher = dataWithBase64EncodedString(base64Text);
    if (!cipher)
        return std::nullopt;
    auto plain = decryptBytes(*cipher, key.toUtf8());
    if (!plain || !isValidUtf8(*plain))
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

std::optional<QByteArray> EnvelopeCipher::dataWithBase64EncodedString(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7F)
            return std::nullopt; // not ASCII
    return dataWithBase64EncodedString(text.toLatin1());
}

std::optional<QByteArray> EnvelopeCipher::dataWithBase64EncodedString(const QByteArray &ascii)
{
    QByteArray buffer = ascii;
    if (!decodeBase64InPlace(buffer))
        return std::nullopt;
    return buffer;
}

bool EnvelopeCipher::decodeBase64InPlace(QByteArray &buffer)
{
    if (buffer.isEmpty()) {
        buffer = QByteArray();
        return true;
    }
    char *data = buffer.data(); // detaches a shared buffer
    const qsizetype length = decodeBase64Lenient(data, buffer.size(), data);
    if (length < 0)
        return false;
    buffer.truncate(length);
    return true;
}

std::optional<QByteArray> EnvelopeCipher::encryptBytes(const QByteArray &plain, const QByteArray &key)
{
    if (key.size() < DES_KEY_SIZE)
        return std::nullopt;
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
    const int pad = DES_BLOCK_SIZE - int(plain.size() % DES_BLOCK_SIZE);
    QByteArray buffer = plain;
    buffer.append(QByteArray(pad, char(pad)));
    uint8_t iv[DES_BLOCK_SIZE];
    std::memcpy(iv, kIv, sizeof iv);
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(des_encrypt), DES_BLOCK_SIZE, iv, size_t(buffer.size()),
        data, data);
    return buffer;
}

std::optional<QByteArray> EnvelopeCipher::decryptBytes(const QByteArray &cipher, const QByteArray &key)
{
    QByteArray plain = cipher;
    if (!decryptInPlace(plain, key))
        return std::nullopt;
    return plain;
}

bool EnvelopeCipher::decryptInPlace(QByteArray &buffer, const QByteArray &key)
{
    if (key.size() < DES_KEY_SIZE || buffer.isEmpty() || buffer.size() % DES_BLOCK_SIZE != 0)
        return false;
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    // Each block of CBC is read with the cipher block before it, so a large text is
    // read in parts side by side, each part's first chain value taken before any part
    // is overwritten.
    const qsizetype blocks = buffer.size() / DES_BLOCK_SIZE;
    const int parts = blocks * DES_BLOCK_SIZE >= kParallelDecryptBytes
        ? int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4))
        : 1;
    std::vector<std::array<uint8_t, DES_BLOCK_SIZE>> chain(static_cast<size_t>(parts));
    std::vector<qsizetype> first(size_t(parts) + 1);
    for (int p = 0; p <= parts; ++p)
        first[size_t(p)] = blocks * p / parts;
    for (int p = 0; p < parts; ++p) {
        const uint8_t *before = p == 0 ? kIv : data + (first[size_t(p)] - 1) * DES_BLOCK_SIZE;
        std::memcpy(chain[size_t(p)].data(), before, DES_BLOCK_SIZE);
    }
    auto decryptPart = [&](int p) {
        uint8_t *start = data + first[size_t(p)] * DES_BLOCK_SIZE;
        const size_t length = size_t(first[size_t(p) + 1] - first[size_t(p)]) * DES_BLOCK_SIZE;
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(des_decrypt), DES_BLOCK_SIZE, chain[size_t(p)].data(),
            length, start, start);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(parts)); // a started thread is never dropped by a failed allocation
    const HelperThreadStarter start = helperThreadStarter.load();
    for (int p = 1; p < parts; ++p) {
        try {
            helpers.push_back(start([&decryptPart, p] { decryptPart(p); }));
        } catch (const std::system_error &) {
            decryptPart(p); // no thread to be had: deciphered here
        }
    }
    decryptPart(0);
    for (std::thread &helper : helpers)
        helper.join();
    return chopPadding(buffer);
}

void EnvelopeCipher::setHelperThreadStarter(HelperThreadStarter starter)
{
    helperThreadStarter.store(starter ? starter : &startHelperThread);
}

std::shared_ptr<EnvelopeCipher::Incoming> EnvelopeCipher::decipherIncoming(
    std::shared_ptr<const QByteArray> text, const QByteArray &key)
{
    return IncomingCipher::start(std::move(text), key);
}

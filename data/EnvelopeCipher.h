#pragma once

#include "base/ParsedJson.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

// The envelope that everything between the application and the campus server travels
// in, and its cipher: a JSON object of "head" and "data", enciphered with DES in CBC
// mode (PKCS7 padding, a fixed initialisation vector) and written as Base64 text. The
// envelope key is the hub's; the cipher also serves other keys (the OpenId value). The
// Base64 reader is lenient: white space and "=" anywhere are passed over. Class
// operations only; each may run on any thread.
class EnvelopeCipher
{
public:
    // The hub's envelope key, as the cipher takes it.
    static QByteArray envelopeKey();

    // The head of a request made now: the command, and the signed-in user's and the
    // device's values of this moment, read from the hub.
    static QJsonObject head(const QString &command);
    // The envelope of `head` and `params`, enciphered under the envelope key, as Base64
    // text; none when it cannot be enciphered.
    static std::optional<QString> encode(const QJsonObject &head, const QVariantMap &params);
    // The object of an enciphered envelope, decoded in the text's own buffer; none when
    // the text does not decipher under the envelope key or does not parse. The list at
    // the path of keys `keptPath` may be left in the parsed reply: `kept` receives it,
    // and the map lacks it (see ParsedJson::object). Where the reply is read by Qt's
    // reader, `kept` stays invalid and the map holds the list.
    static std::optional<QVariantMap> decode(
        QByteArray &&text, const std::vector<std::string_view> &keptPath = {}, ParsedJson::List *kept = nullptr);

    // Text forms: the Base64 text of the cipher of a text's UTF-8 bytes, and back (none
    // where the plain bytes are not UTF-8).
    static std::optional<QString> encryptDES(const QString &plainText, const QString &key);
    static std::optional<QString> decryptDES(const QString &base64Text, const QString &key);
    // Base64 text to bytes: empty for an empty text, none for a malformed one.
    static std::optional<QByteArray> dataWithBase64EncodedString(const QString &text);
    static std::optional<QByteArray> dataWithBase64EncodedString(const QByteArray &ascii);

    // Byte-level forms of the cipher (no text conversion).
    static std::optional<QByteArray> encryptBytes(const QByteArray &plain, const QByteArray &key);
    static std::optional<QByteArray> decryptBytes(const QByteArray &cipher, const QByteArray &key);
    // Base64 text to bytes, and cipher to plain text, where the bytes stand; false (the
    // buffer then holds nothing of use) where the other forms give none. A large cipher
    // is deciphered in parts side by side, on helper threads.
    static bool decodeBase64InPlace(QByteArray &buffer);
    static bool decryptInPlace(QByteArray &buffer, const QByteArray &key);

    // Starts a helper thread of a decipher in parts, or throws std::system_error, as
    // std::thread does, when no thread can be had; that part is then deciphered on the
    // calling thread. Tests put in a starter that fails; none puts std::thread back.
    using HelperThreadStarter = std::thread (*)(std::function<void()> work);
    static void setHelperThreadStarter(HelperThreadStarter starter);

    // A large reply deciphered while it arrives. Its Base64 text is read as it comes
    // into the reply's buffer (room made beforehand for the length the headers announce,
    // so the text never moves), its cipher blocks are deciphered in runs on helper
    // threads, and the parser's buffers are made ready on a thread of their own: at the
    // last byte only the rest of the text and the parse are left. The plain text is the
    // one the whole body gives (decodeBase64InPlace and decryptInPlace read alike). The
    // body itself is left as it came, so that a reply this cannot serve (the key changed
    // meanwhile, the body outgrew its room, a thread could not be had) is decoded whole,
    // as any other.
    class Incoming
    {
    public:
        virtual ~Incoming() = default;
        // The network thread's: the first `size` bytes of the text have come (never past
        // its room), or the text is whole at `size` bytes.
        virtual void fed(qsizetype size) = 0;
        virtual void end(qsizetype size) = 0;
        // Stops the reading; the text may move or go after this.
        virtual void stop() = 0;
        // Whether a text of `size` bytes still fits the room it is read in.
        virtual bool fits(qsizetype size) const = 0;
        virtual const QByteArray &key() const = 0;
        // Once ended: waits for the decipher. The plain text and the parser's room, or
        // none when the text holds no cipher the body would give.
        virtual std::optional<QByteArray> plainText(std::shared_ptr<ParsedJson::Room> *room) = 0;
    };
    // Starts reading `text` (held alive while read), which has room for its capacity and
    // is filled by the network thread; none when no thread can be had or the key cannot
    // decipher.
    static std::shared_ptr<Incoming> decipherIncoming(std::shared_ptr<const QByteArray> text, const QByteArray &key);

    EnvelopeCipher() = delete;
};

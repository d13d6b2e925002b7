// The envelope decoder: any bytes as a server reply (Base64 of a DES-CBC cipher of JSON),
// and the same bytes as the plain JSON inside a well-formed cipher.
#include "Harness.h"

#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/ServerEngine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ServerEngine::decodeCmd(bytes);
    ServerEngine::decodeCmd(QString::fromUtf8(bytes));

    const QByteArray key = DataEngine::getInstance()->envelopeKey().toUtf8();
    const std::optional<QByteArray> cipher = EnvelopeCipher::encryptBytes(bytes, key);
    if (!cipher)
        Harness::fail(QStringLiteral("the envelope key does not encipher"));
    if (EnvelopeCipher::decryptBytes(*cipher, key) != bytes)
        Harness::fail(QStringLiteral("deciphering does not give back what was enciphered"));
    const std::optional<QVariantMap> envelope = ServerEngine::decodeCmd(cipher->toBase64());
    // What decodes is an object; a text that is no JSON object decodes to nothing.
    if (envelope.has_value() != (Harness::jsonOf(data, size).typeId() == QMetaType::QVariantMap))
        Harness::fail(QStringLiteral("the decoder disagrees with the JSON reader"));
    Harness::check();
    return 0;
}

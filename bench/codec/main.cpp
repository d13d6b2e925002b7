// Decoding a large reply envelope (a sign-in reply with 20,000 directory rows)
// with the application's decoder, beside the plain library reading of the same bytes.
#include "bench/Measure.h"
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/ServerEngine.h"
#include "support/TestDataFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <nettle/cbc.h>
#include <nettle/des.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Builds the reply as compact JSON, with every value a string, flags and counts included. Ids
// count up from 20140000, so row 5 gets ID "20140005" and PK_ID "20140005_1". Class names repeat
// after 40 rows and REF_ID after 120, so the text holds both unique and recurring values.
QByteArray signInReply(int rows)
{
    QJsonArray contacts;
    for (int i = 0; i < rows; ++i) {
        QJsonObject c;
        const QString id = QString::number(20140000 + i);
        c["PK_ID"] = id + "_1";
        c["ID"] = id;
        c["NAME"] = QStringLiteral("学生%1").arg(i);
        c["CLASS_NAME"] = QStringLiteral("计科%1班").arg(i % 40);
        c["HEAD_IMG"] = id + ".png";
        c["SEX"] = i % 2 ? "1" : "0";
        c["QP"] = "xuesheng" + QString::number(i);
        c["REF_ID"] = "org_" + QString::number(i % 120);
        c["OPERATE"] = "A";
        c["IS_ACTIVATED"] = "1";
        c["HAS_CHILD"] = "0";
        contacts.append(c);
    }
    QJsonObject data;
    data["contacts"] = contacts;
    data["addressBookVersion"] = "42";
    QJsonObject head{{"success", "true"}, {"code", "0"}, {"desc", ""}};
    return QJsonDocument(QJsonObject{{"head", head}, {"data", data}}).toJson(QJsonDocument::Compact);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDataFolder folder;
    // des_set_key below reads eight bytes from this buffer, so the key must be at least that long.
    const QByteArray key = DataEngine::getInstance()->envelopeKey().toUtf8();
    const QByteArray json = signInReply(20000);
    // Encrypted once, outside the timed loop, so both readings start from the same Base64 text.
    const QByteArray body = EnvelopeCipher::encryptBytes(json, key)->toBase64();
    std::printf("envelope: %.2f MB of Base64 text (%d directory rows)\n", body.size() / 1e6, 20000);

    constexpr int kRuns = 9;
    QList<double> ours, baseline;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        auto envelope = ServerEngine::decodeCmd(body);
        // The clock is read before the check, because converting the contacts to a list is not
        // part of decoding.
        ours.append(t.nsecsElapsed() / 1e6);
        if (!envelope || envelope->value("data").toMap().value("contacts").toList().size() != 20000) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }

        t.restart();
        const QByteArray cipher = QByteArray::fromBase64(body);
        des_ctx ctx;
        des_set_key(&ctx, reinterpret_cast<const uint8_t *>(key.constData()));
        // The buffer can start uninitialised because cbc_decrypt writes all of it. It requires a
        // length that is a multiple of the 8-byte block.
        QByteArray plain(cipher.size(), Qt::Uninitialized);
        // Declared inside the loop because cbc_decrypt overwrites the vector as it goes. One
        // shared between runs would start the next run with the last cipher block and garble its
        // first eight bytes.
        uint8_t iv[8] = {0x0b, 0x06, 0x0d, 0x03, 0x0f, 0x09, 0x0e, 0x0c};
        cbc_decrypt(&ctx, reinterpret_cast<nettle_cipher_func *>(des_decrypt), 8, iv, size_t(cipher.size()),
                    reinterpret_cast<uint8_t *>(plain.data()), reinterpret_cast<const uint8_t *>(cipher.constData()));
        // The last byte holds the number of padding bytes. A final block with five bytes of text
        // ends in three bytes of value 3, so three are cut.
        plain.chop(uint8_t(plain.back()));
        const QJsonDocument doc = QJsonDocument::fromJson(plain);
        baseline.append(t.nsecsElapsed() / 1e6);
        if (!doc.isObject())
            return 1;
    }
    const double a = median(ours), b = median(baseline);
    std::printf("ServerEngine::decodeCmd       %8.1f ms (median of %d)\n", a, kRuns);
    std::printf("library baseline              %8.1f ms (fromBase64 + nettle DES-CBC + fromJson)\n", b);
    // Below 1 the application's decoder is the faster one. For example, 60 ms against 50 ms gives
    // 1.20, just within the goal.
    std::printf("ratio                         %8.2f (goal: at most 1.20)\n", a / b);
    return 0;
}

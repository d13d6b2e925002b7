// The push intake of enciphered records: the input is the JSON of the records (a list,
// a payload's data with "RECORDS", or one record); input that is no JSON changes the
// values of three template records (a chat message, a group message and a command)
// one by one, so that every kind of value reaches every field.
#include "Harness.h"

#include "data/DataEngine.h"
#include "data/MsgEngine.h"

namespace {

const char *const kContentKeys[] = {"messageType", "mediaType", "senderId", "receiverId", "groupId", "businessId",
                                    "text", "detail", "sendTime", "sequences", "isSendMine", "fileUrl"};

QVariantList templates()
{
    const QString user = Harness::user();
    const QVariantMap text{{"mediaType", "text"}, {"text", QStringLiteral("你好")}, {"sendTime", "20240301101500000"}};
    QVariantMap p2p = text;
    p2p["messageType"] = "p2p";
    p2p["senderId"] = Harness::seededFriendId();
    p2p["receiverId"] = user;
    QVariantMap p2g = text;
    p2g["messageType"] = "p2g";
    p2g["senderId"] = Harness::seededFriendId();
    p2g["receiverId"] = Harness::seededGroupId();
    p2g["groupId"] = Harness::seededGroupId();
    QVariantMap cmd = text;
    cmd["messageType"] = "cmd";
    cmd["senderId"] = "system";
    cmd["receiverId"] = user;
    cmd["businessId"] = "updateGrpName";
    cmd["detail"] = "a,usergrp_g1,新名";
    QVariantList records;
    int n = 0;
    for (const QVariantMap &content : {p2p, p2g, cmd})
        records.append(QVariantMap{{"id", QStringLiteral("r%1").arg(++n)}, {"update_time", "20240301101500000"},
                                   {"content", content}});
    return records;
}

QVariantList mutated(const uint8_t *data, size_t size)
{
    QVariantList records = templates();
    Harness::Bytes bytes(data, size);
    // Each record gets an id of this input, so that most inputs store something.
    const QString stamp = QString::number(qHash(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                                         qsizetype(size))), 16);
    for (qsizetype i = 0; i < records.size(); ++i) {
        QVariantMap record = records.at(i).toMap();
        record["id"] = record.value("id").toString() + QLatin1Char('-') + stamp;
        records[i] = record;
    }
    while (!bytes.atEnd()) {
        const int which = bytes.byte() % 4;
        if (which == 3) {
            records.append(records.value(bytes.byte() % records.size())); // a copy in the same payload
            continue;
        }
        QVariantMap record = records.at(which).toMap();
        const int field = bytes.byte() % (3 + int(std::size(kContentKeys)));
        if (field == 0) {
            record["id"] = Harness::valueOf(bytes);
        } else if (field == 1) {
            record["update_time"] = Harness::valueOf(bytes);
        } else if (field == 2) {
            record["content"] = Harness::valueOf(bytes);
        } else {
            QVariantMap content = record.value("content").toMap();
            const QString key = QLatin1String(kContentKeys[field - 3]);
            if (bytes.byte() % 8 == 0)
                content.remove(key);
            else
                content[key] = Harness::valueOf(bytes);
            record["content"] = content;
        }
        records[which] = record;
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariant json = Harness::jsonOf(data, size);
    QVariantMap payload;
    if (json.typeId() == QMetaType::QVariantList)
        payload["RECORDS"] = json;
    else if (json.typeId() == QMetaType::QVariantMap && json.toMap().contains("RECORDS"))
        payload = json.toMap();
    else if (json.typeId() == QMetaType::QVariantMap)
        payload["RECORDS"] = QVariantList{json};
    else
        payload["RECORDS"] = mutated(data, size);
    DataEngine::getInstance()->msgEngine()->recvMqttMessage(Harness::envelopeOf(payload));
    Harness::check();
    return 0;
}

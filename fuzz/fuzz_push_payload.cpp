// The push intake of a raw payload: any bytes as they come off the broker.
#include "Harness.h"

#include "data/DataEngine.h"
#include "data/MsgEngine.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DataEngine::getInstance()->msgEngine()->recvMqttMessage(
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    Harness::check();
    return 0;
}

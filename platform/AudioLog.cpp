#include "platform/AudioLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

Q_LOGGING_CATEGORY(lcAudio, "xingyuan.platform.audio")

namespace {
void codecLog(void *context, int level, const char *format, va_list args)
{
    if (level > AV_LOG_WARNING || !lcAudio().isDebugEnabled())
        return;
    char line[512];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    // The recorder and the decoder report their own failures; the codec's detail is
    // for debugging.
    qCDebug(lcAudio).noquote() << QString::fromUtf8(line).trimmed();
}
}

void AudioLog::captureCodecLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(codecLog); });
}

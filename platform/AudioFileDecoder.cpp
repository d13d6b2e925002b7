/*
 * Decodes with FFmpeg in a chain: packets from the container go to the decoder, its frames go to
 * the resampler, and the converted samples are appended to one growing byte array. Both public
 * calls open the file through the same Input, so canDecode tests the opening that decode begins
 * with, but not the sound data after it. Each call has its own decoder and resampler, which lets
 * decode run on a worker thread.
 */
#include "platform/AudioFileDecoder.h"

#include "platform/AudioLog.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace {

// Owns the open file and its decoder. Both release calls accept null, so the destructor fits a
// failure at any step of open().
struct Input
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int streamIndex = -1;

    ~Input()
    {
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const QString &path)
    {
        const QByteArray file = QFile::encodeName(path);
        if (avformat_open_input(&format, file.constData(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        const AVCodec *decoder = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || !decoder)
            return false;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[streamIndex]->codecpar) < 0)
            return false;
        // The resampler cannot be set up without a rate and channels, so a stream that lacks them
        // counts as unreadable.
        return avcodec_open2(codec, decoder, nullptr) >= 0 && codec->sample_rate > 0
            && codec->ch_layout.nb_channels > 0;
    }
};

// Gives the packed formats only, because the clip is interleaved; planar ones would need a buffer
// for each channel. Anything else becomes NONE, which makes decode give up.
AVSampleFormat avFormatFor(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
        return AV_SAMPLE_FMT_FLT;
    default:
        return AV_SAMPLE_FMT_NONE;
    }
}

}

bool AudioFileDecoder::canDecode(const QString &path)
{
    AudioLog::captureCodecLog();
    Input input;
    return input.open(path);
}

std::optional<AudioFileDecoder::Clip> AudioFileDecoder::decode(const QString &path, const QAudioFormat &target)
{
    AudioLog::captureCodecLog();
    Input input;
    if (!input.open(path)) {
        qCDebug(lcAudio) << "decoder: not an audio file we can read";
        return std::nullopt;
    }
    Clip clip;
    clip.sourceSampleRate = input.codec->sample_rate;
    clip.sourceChannels = input.codec->ch_layout.nb_channels;
    clip.format = target;
    if (!clip.format.isValid()) {
        clip.format.setSampleRate(clip.sourceSampleRate);
        clip.format.setChannelCount(clip.sourceChannels);
        clip.format.setSampleFormat(QAudioFormat::Int16);
    }
    const AVSampleFormat outFormat = avFormatFor(clip.format.sampleFormat());
    if (outFormat == AV_SAMPLE_FMT_NONE)
        return std::nullopt;

    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, clip.format.channelCount());
    SwrContext *resampler = nullptr;
    int rc = swr_alloc_set_opts2(&resampler, &outLayout, outFormat, clip.format.sampleRate(),
                                 &input.codec->ch_layout, input.codec->sample_fmt, input.codec->sample_rate, 0,
                                 nullptr);
    av_channel_layout_uninit(&outLayout);
    // Takes ownership before the result is checked, so a resampler that fails to initialise is
    // freed too.
    std::unique_ptr<SwrContext, void (*)(SwrContext *)> swr(resampler, [](SwrContext *s) { swr_free(&s); });
    if (rc < 0 || swr_init(resampler) < 0)
        return std::nullopt;

    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    const int bytesPerFrame = clip.format.bytesPerFrame();

    // Converts one frame and appends it; null asks for what the resampler still holds. The room is
    // an upper bound, so the array grows by that much and is then cut back to what came out. Going
    // from 22050 to 44100 Hz, 1024 samples become about 2048, which is 8192 bytes in 16-bit
    // stereo.
    auto convert = [&](const AVFrame *in) -> bool {
        const int inSamples = in ? in->nb_samples : 0;
        const int room = swr_get_out_samples(resampler, inSamples);
        if (room <= 0)
            return true;
        const qsizetype at = clip.pcm.size();
        clip.pcm.resize(at + qsizetype(room) * bytesPerFrame);
        // Taken after the resize, which may move the array.
        auto *out = reinterpret_cast<uint8_t *>(clip.pcm.data() + at);
        const int got = swr_convert(resampler, &out, room, in ? const_cast<const uint8_t **>(in->extended_data) : nullptr,
                                    inSamples);
        if (got < 0) {
            clip.pcm.truncate(at);
            return false;
        }
        clip.pcm.truncate(at + qsizetype(got) * bytesPerFrame);
        return true;
    };
    // Takes each frame the decoder has ready. EAGAIN means it wants another packet and EOF that it
    // is fully flushed; both are normal ends, and another code is a failure.
    auto drain = [&]() -> bool {
        int got;
        while ((got = avcodec_receive_frame(input.codec, frame.get())) >= 0) {
            const bool ok = convert(frame.get());
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
    };

    while (av_read_frame(input.format, packet.get()) >= 0) {
        bool ok = true;
        if (packet->stream_index == input.streamIndex) {
            // A damaged packet is skipped; the decoder picks up at the next one.
            if (avcodec_send_packet(input.codec, packet.get()) >= 0)
                ok = drain();
        }
        av_packet_unref(packet.get());
        if (!ok)
            return std::nullopt;
    }
    // The null packet makes the decoder give up the frames it held back, and the null convert then
    // empties the resampler. In any other order, or without them, the end of the sound would be
    // missing.
    avcodec_send_packet(input.codec, nullptr);
    if (!drain() || !convert(nullptr))
        return std::nullopt;
    return clip;
}

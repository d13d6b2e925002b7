// The audio layers: the recorder encodes a synthetic microphone into an MPEG-4 AAC
// file that decodes back to the same length and level; its meter reads the peak;
// no input means no recording; the player refuses what it cannot decode.

#include "platform/AudioFileDecoder.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioRecorder.h"
#include "support/SyntheticAudio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {
// The largest sample of mono 16-bit PCM between two sample numbers, as a fraction
// of full scale.
double peakOf(const QByteArray &pcm, qsizetype from, qsizetype to)
{
    // Two bytes a sample, hence size() / 2 as the upper bound: `to` may lie past the end, but
    // `from` must not be negative. An empty range gives 0.
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    int peak = 0;
    // Widened to int before abs(), since 32768, the size of the lowest sample, does not fit into
    // 16 bits.
    for (qsizetype i = from; i < std::min(to, pcm.size() / 2); ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    return peak / 32768.0;
}
}

class TestAudio : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    QString record(const QString &name, const QByteArray &pcm, AudioRecorder **keep = nullptr)
    {
        // The input has to be in place before record(), which takes the samples in at once.
        SyntheticAudio::useInput(pcm);
        const QString path = dir.filePath(name);
        // Owned by the test object, so a pointer handed out through `keep` stays good after this
        // returns.
        auto *recorder = new AudioRecorder(path, AudioRecorder::Settings(), this);
        recorder->setMeteringEnabled(true);
        // An empty path tells the caller of the failure, and `keep` is then left as it was.
        if (!recorder->record())
            return QString();
        // The meter is read before stop(), while the recording is still on; the meter test relies
        // on this reading.
        recorder->updateMeters();
        recorder->stop();
        if (keep)
            *keep = recorder;
        return path;
    }

private slots:
    void cleanup() { SyntheticAudio::reset(); }

    void recordsAacInMpeg4OfTheHeldLength()
    {
        const QString path = record(QStringLiteral("clip.aac"), SyntheticAudio::sine(2.0, 0.8));
        QVERIFY(!path.isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first four bytes hold the box's length and are skipped. The type and the brand after
        // them mark an MPEG-4 audio file, whatever its name ends in.
        QCOMPARE(file.read(12).mid(4), QByteArray("ftypM4A "));

        const auto clip = AudioFileDecoder::decode(path);
        QVERIFY(clip);
        QCOMPARE(clip->sourceSampleRate, 44100);
        QCOMPARE(clip->sourceChannels, 1);
        // AAC codes whole frames of samples and may pad the ends, so the length is not exact to
        // the sample.
        QVERIFY2(std::abs(clip->seconds() - 2.0) <= 0.1, qPrintable(QString::number(clip->seconds())));
        // Lossy coding keeps the level within a few per cent (away from the ends,
        // where the sudden start and stop ring).
        const double peak = peakOf(clip->pcm, 4410, 2 * 44100 - 4410);
        QVERIFY2(std::abs(peak - 0.8) < 0.08, qPrintable(QString::number(peak)));
    }

    void meterReadsThePeakInDecibels_data()
    {
        QTest::addColumn<double>("amplitude");
        QTest::addColumn<double>("decibels");
        // Decibels are 20 * log10 of the amplitude: 1.0 gives 0, 0.5 about -6.02 and 0.1 gives
        // -20.
        QTest::newRow("full scale") << 1.0 << 0.0;
        QTest::newRow("half") << 0.5 << -6.02;
        QTest::newRow("a tenth") << 0.1 << -20.0;
    }

    void meterReadsThePeakInDecibels()
    {
        QFETCH(double, amplitude);
        QFETCH(double, decibels);
        AudioRecorder *recorder = nullptr;
        QVERIFY(!record(QStringLiteral("meter.aac"), SyntheticAudio::sine(0.5, amplitude), &recorder).isEmpty());
        // The recorder has already stopped, but the meter keeps its last reading until it is
        // updated again.
        const float peak = recorder->peakPowerForChannel(0);
        QVERIFY2(std::abs(peak - decibels) < 0.2, qPrintable(QString::number(peak)));
        // A second reading with no new sound reads silence.
        recorder->updateMeters();
        QCOMPARE(recorder->peakPowerForChannel(0), -160.0f);
    }

    void pausedRecordingTakesNothingIn()
    {
        SyntheticAudio::useInput(SyntheticAudio::sine(1.0, 0.5));
        AudioRecorder recorder(dir.filePath(QStringLiteral("paused.aac")), AudioRecorder::Settings());
        QVERIFY(recorder.prepareToRecord());
        // Preparing takes no sound in; the count starts with record().
        QCOMPARE(recorder.recordedFrames(), 0);
        QVERIFY(recorder.record());
        // The synthetic second arrives whole within record(): 1.0 s at 44100 Hz.
        QCOMPARE(recorder.recordedFrames(), 44100);
        recorder.pause();
        QVERIFY(!recorder.isRecording());
        recorder.stop();
        // Stopping from a pause must still finish the file, or it could not be decoded.
        QVERIFY(AudioFileDecoder::decode(recorder.path()));
    }

    void noInputMeansNoRecording()
    {
        SyntheticAudio::noInput();
        const QString path = dir.filePath(QStringLiteral("none.aac"));
        AudioRecorder recorder(path, AudioRecorder::Settings());
        QVERIFY(!recorder.prepareToRecord());
        QVERIFY(!recorder.record());
        QVERIFY(!recorder.isRecording());
        // A failed start leaves no empty file behind.
        QVERIFY(!QFile::exists(path));
        // The reason is kept apart from a file that cannot be written, so that the user can be
        // told the right thing.
        QCOMPARE(recorder.failure(), AudioRecorder::Failure::NoInput);
    }

    void unwritableFileMeansNoRecording()
    {
        SyntheticAudio::useInput(SyntheticAudio::sine(0.2, 0.5));
        // A plain file stands where the path below needs a folder, so the clip cannot be created
        // whatever rights the test runs with. The input works, which leaves the file as the only
        // cause.
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AudioRecorder recorder(dir.filePath(QStringLiteral("blocker/clip.aac")), AudioRecorder::Settings());
        QVERIFY(!recorder.record());
        QCOMPARE(recorder.failure(), AudioRecorder::Failure::FileFailed);
    }

    void decoderConvertsToTheOutputFormat()
    {
        const QString path = record(QStringLiteral("convert.aac"), SyntheticAudio::sine(1.0, 0.5));
        QAudioFormat stereo;
        stereo.setSampleRate(48000);
        stereo.setChannelCount(2);
        stereo.setSampleFormat(QAudioFormat::Float);
        const auto clip = AudioFileDecoder::decode(path, stereo);
        QVERIFY(clip);
        // The result has the rate, channels and sample type asked for, not the file's own 44100 Hz
        // mono. The length in seconds must survive the conversion.
        QCOMPARE(clip->format, stereo);
        QVERIFY2(std::abs(clip->seconds() - 1.0) <= 0.1, qPrintable(QString::number(clip->seconds())));
    }

    void playerRefusesWhatItCannotDecode_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written at all.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("not a sound at all");
        // The length is given because the bytes begin with zeros, which would end a C string. The
        // literal is split since the `f` would otherwise be read as another digit of \x20. The box
        // claims 32 bytes and only 12 are there.
        QTest::newRow("truncated header") << QByteArray("\0\0\0\x20" "ftypM4A ", 12);
    }

    void playerRefusesWhatItCannotDecode()
    {
        QFETCH(QByteArray, content);
        // Each row has a path of its own, so the missing file cannot be one that another row
        // wrote.
        const QString path = dir.filePath(QStringLiteral("bad_%1.aac").arg(QTest::currentDataTag()));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(AudioPlayer::playerWithContentsOfFile(path, this), nullptr);
        QVERIFY(!AudioFileDecoder::decode(path));
    }

    void playerIsMadeForARecordedClip()
    {
        const QString path = record(QStringLiteral("play.aac"), SyntheticAudio::sine(0.3, 0.5));
        AudioPlayer *player = AudioPlayer::playerWithContentsOfFile(path, this);
        QVERIFY(player);
        QCOMPARE(player->path(), path);
        // Making a player does not start it.
        QVERIFY(!player->isPlaying());
    }
};

QTEST_MAIN(TestAudio)
#include "tst_audio.moc"

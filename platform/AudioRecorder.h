#pragma once

#include <QAudioFormat>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;

// The phone's audio recorder: 16-bit PCM from an input is encoded as AAC and
// written to an MPEG-4 file. The input is the default microphone through Qt
// Multimedia, or any device a test puts in its place. Level metering reports the
// peak of the samples taken in since the last updateMeters(), in decibels.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int sampleRate = 44100;
        int channels = 1;
        int bitDepth = 16;
        // Encoder bit rate; 64 kbit/s keeps mono speech at the encoder's high quality.
        int bitRate = 64000;
    };

    // Makes the input for a recording in the given PCM format, owned by `parent`,
    // or nullptr when there is none. The device is read as it fills (readyRead)
    // and once more when the recording stops.
    using InputFactory = std::function<QIODevice *(const QAudioFormat &format, QObject *parent)>;

    // Why the last prepareToRecord() or record() gave false.
    enum class Failure {
        None,
        NoInput,     // no microphone (or none from the test's factory)
        InputFailed, // the microphone is there but did not start
        FileFailed,  // the settings, the encoder or the file
    };

    AudioRecorder(const QString &path, const Settings &settings, QObject *parent = nullptr);
    ~AudioRecorder() override;

    QString path() const { return m_path; }
    Settings settings() const { return m_settings; }
    QAudioFormat format() const;

    // Opens the input and the file; false (and nothing kept open) when either fails.
    bool prepareToRecord();
    // Starts or resumes taking in samples; prepares first when needed.
    bool record();
    void pause();
    // Ends the recording and completes the file.
    void stop();
    bool isRecording() const { return m_recording; }
    Failure failure() const { return m_failure; }
    // Samples written to the file so far.
    qint64 recordedFrames() const { return m_frames; }

    void setMeteringEnabled(bool enabled) { m_metering = enabled; }
    bool isMeteringEnabled() const { return m_metering; }
    void updateMeters();
    // Decibels: 0 for full scale, -160 for silence (and when metering is off).
    float peakPowerForChannel(int channel) const;

    // Replaces the microphone for every recorder made afterwards (tests feed a
    // synthetic signal); an empty factory restores the microphone.
    static void setInputFactory(InputFactory factory);

private:
    struct Encoder;
    void readInput();
    void takeSamples(const QByteArray &pcm);
    void closeInput();

    QString m_path;
    Settings m_settings;
    std::unique_ptr<Encoder> m_encoder;
    QPointer<QIODevice> m_input;
    QAudioSource *m_source = nullptr;
    QByteArray m_partial;
    bool m_prepared = false;
    bool m_recording = false;
    bool m_metering = false;
    Failure m_failure = Failure::None;
    qint64 m_frames = 0;
    int m_peakSinceUpdate = 0;
    float m_peakPower = -160.0f;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The phone's file player: plays one sound file once. A file that cannot be
// decoded gives no player at all. The real player decodes the file off the main
// thread and plays it through the default audio output; tests put a fake in with
// setFactory.
class AudioPlayer : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<AudioPlayer *(const QString &path, QObject *parent)>;

    // A player for the file, owned by `parent`, or nullptr when it cannot be played.
    static AudioPlayer *playerWithContentsOfFile(const QString &path, QObject *parent = nullptr);
    // Replaces the real player for every player made afterwards; empty restores it.
    static void setFactory(Factory factory);

    QString path() const { return m_path; }
    // Starts playing; false when there is nothing to play it on.
    virtual bool play() = 0;
    virtual void stop() = 0;
    // From play() until the end of the sound or stop().
    virtual bool isPlaying() const = 0;
    qreal volume() const { return m_volume; }
    virtual void setVolume(qreal volume) { m_volume = volume; }

signals:
    // The sound played to its end, or stopped.
    void finished();

protected:
    explicit AudioPlayer(const QString &path, QObject *parent = nullptr)
        : QObject(parent)
        , m_path(path)
    {
    }

private:
    QString m_path;
    qreal m_volume = 1.0;
};

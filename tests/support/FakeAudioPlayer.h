#pragma once

#include "platform/AudioPlayer.h"

#include <QFileInfo>
#include <QStringList>

// A player that plays nothing: it notes every file it was asked to play and stays
// "playing" until the test ends the sound with finishAll().
class FakeAudioPlayer : public AudioPlayer
{
public:
    FakeAudioPlayer(const QString &path, QObject *parent)
        : AudioPlayer(path, parent)
    {
        all().append(this);
    }
    ~FakeAudioPlayer() override { all().removeAll(this); }

    bool play() override
    {
        if (m_playing)
            return true;
        m_playing = true;
        played().append(path());
        return true;
    }
    void stop() override
    {
        if (!m_playing)
            return;
        m_playing = false;
        emit finished();
    }
    bool isPlaying() const override { return m_playing; }

    // Every path a player was started on, in order.
    static QStringList &played()
    {
        static QStringList paths;
        return paths;
    }
    static QList<FakeAudioPlayer *> &all()
    {
        static QList<FakeAudioPlayer *> players;
        return players;
    }
    static bool anyPlaying()
    {
        for (FakeAudioPlayer *player : all()) {
            if (player->isPlaying())
                return true;
        }
        return false;
    }
    // Ends every sound, as if each had played to its end.
    static void finishAll()
    {
        for (FakeAudioPlayer *player : QList<FakeAudioPlayer *>(all()))
            player->stop();
    }

    // From now on every player is a fake; a missing file gives none, as with the real one.
    static void install()
    {
        played().clear();
        AudioPlayer::setFactory([](const QString &path, QObject *parent) -> AudioPlayer * {
            return QFileInfo(path).isFile() ? new FakeAudioPlayer(path, parent) : nullptr;
        });
    }
    static void uninstall() { AudioPlayer::setFactory({}); }

private:
    bool m_playing = false;
};

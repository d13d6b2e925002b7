/*
 * Counts each request before deciding whether anything is played, so the counts depend on neither
 * the audio device nor the output switch. The state is plain globals without a lock, so the calls
 * belong on one thread.
 */
#include "platform/AlertFeedback.h"

#include "platform/UiLog.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

// Stands outside the namespaces because Q_INIT_RESOURCE does not work inside one.
static void initSoundResources()
{
    static bool done = false;
    if (!done) {
        done = true;
        Q_INIT_RESOURCE(sounds);
    }
}

namespace {
int g_sounds = 0;
int g_vibrations = 0;
bool g_output = true;
}

void AlertFeedback::playSystemSound(int soundId)
{
    ++g_sounds;
    if (!g_output || soundId != 1007)
        return;
    initSoundResources();
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        qCDebug(lcUi) << "no audio output for the alert sound";
        return;
    }
    // Made for the first sound and then kept, so later ones reuse the loaded file.
    static QSoundEffect *effect = nullptr;
    if (!effect) {
        effect = new QSoundEffect;
        effect->setSource(QUrl(QStringLiteral("qrc:/sounds/sound_1007.wav")));
    }
    effect->play();
}

void AlertFeedback::vibrate()
{
    ++g_vibrations;
    qCInfo(lcUi) << "vibrate";
}

int AlertFeedback::soundCount() { return g_sounds; }
int AlertFeedback::vibrateCount() { return g_vibrations; }

void AlertFeedback::resetCounts()
{
    g_sounds = 0;
    g_vibrations = 0;
}

void AlertFeedback::setSoundOutputEnabled(bool enabled) { g_output = enabled; }

// Voice clips: the level table, the recorder's files and meter, one clip playing at
// a time, and the hold-to-talk overlay driven through a real button with an
// injected clock and a synthetic microphone.

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "data/DataEngine.h"
#include "data/StorageEngine.h"
#include "messaging/MessageAudioTZMView.h"
#include "platform/AudioFileDecoder.h"
#include "platform/AudioRecorder.h"
#include "platform/ImageView.h"
#include "server-double/CampusServerDouble.h"
#include "support/FakeAudioPlayer.h"
#include "support/SyntheticAudio.h"
#include "support/TestDataFolder.h"
#include "widgets/chat/MessageAudioRecoder.h"

#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
// A fixed starting moment, so that held times come out exact. The clock moves on from here only
// when a test moves it.
const QDateTime kStart = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00"), Qt::ISODate);

struct LevelLog : MessageAudioRecoderDelegate
{
    // One entry for each report, in order, so that a test sees how often the level was told as
    // well as its value.
    QList<int> levels;
    void detectionVoiceWithRecorder(int level) override { levels.append(level); }
};

struct Reports : MessageAudioRecoderTZMDelegate
{
    // Each finished clip with its whole seconds. Clips and notices are kept apart, so a test can
    // show that one came without the other.
    QList<QPair<QUrl, int>> clips;
    QStringList notices;
    void onRecordComplete(const QUrl &fileUrl, int seconds) override { clips.append({fileUrl, seconds}); }
    void onRecordFailed(const QString &notice) override { notices.append(notice); }
};

QStringList clipFiles()
{
    // Counts what is really on disk, by the same name pattern the recorder uses. Plain files only,
    // so a folder of such a name would not count.
    return QDir(AppPaths::documentsFolder()).entryList({QStringLiteral("audio_*_iOS.aac")}, QDir::Files);
}
}

class TestVoiceClips : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    // Carries on from test to test and is never set back to kStart, so tests compare with `now`
    // and with differences, not with a fixed time.
    QDateTime now = kStart;

    // The chat's piece of screen: a hold-to-talk button under the overlay.
    struct Chat
    {
        // Parent of the button and the overlay, and so their owner: the two pointers below must
        // not be deleted by hand.
        QWidget screen;
        QPushButton *button = nullptr;
        MessageAudioTZMView *overlay = nullptr;
        Reports reports;

        Chat()
        {
            screen.resize(320, 568);
            button = new QPushButton(QStringLiteral("按住 说话"), &screen);
            button->setGeometry(60, 520, 200, 40);
            // On this 320 x 568 screen the frame is 80, 189, 160, 142: 568 / 3 is an integer
            // division, and the other products are whole.
            const QRect frame(320 * 0.25, 568 / 3, 320 * 0.5, 568 * 0.25);
            overlay = new MessageAudioTZMView(frame, &screen);
            overlay->setSayButtonAction(button);
            overlay->setDelegate(&reports);
            // Hidden explicitly before the screen is shown, since showing a parent also shows the
            // children that were not. The screen itself has to be shown, or isVisible() would stay
            // false for everything on it.
            overlay->setHidden(true);
            screen.show();
        }

        void press() { QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center()); }
        // A finger moving with the button held, to a point of the button's own.
        void dragTo(const QPoint &local)
        {
            // No button changes in a move, hence NoButton, while the held one is given among the
            // buttons. The event is sent directly and handled before sendEvent returns, so a test
            // can check the overlay on its next line.
            QMouseEvent move(QEvent::MouseMove, local, button->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(button, &move);
        }
        // The point may lie outside the button: a widget that took the press also gets the
        // release, in its own coordinates.
        void release(const QPoint &local) { QTest::mouseRelease(button, Qt::LeftButton, {}, local); }
        void releaseInside() { release(button->rect().center()); }
        // 120 pixels over the button's top edge: with the button at y = 520, that is y = 400 on
        // the screen.
        QPoint above() const { return QPoint(button->width() / 2, -120); }
    };

    // Moves the injected clock only. Nothing waits and no events run, so a hold of 12.5 s costs no
    // time.
    void hold(int ms) { now = now.addMSecs(ms); }

private slots:
    void initTestCase()
    {
        // Reads the member at each call, so a later hold() is seen at once by whatever asks the
        // clock.
        Clock::setNowProvider([this] { return now; });
        QVERIFY(server.listen());
        server.configureHub();
        QVERIFY(DataEngine::getInstance()->setUserId(QStringLiteral("u2021010001")));
    }

    void init()
    {
        // The usual microphone: one second of sine at half amplitude. A test that needs another
        // one replaces it before it presses or starts.
        SyntheticAudio::useInput(SyntheticAudio::sine(1.0, 0.5));
        FakeAudioPlayer::install();
        // Several tests compare the exact number of clips in the folder, so those left by an
        // earlier test have to go first.
        for (const QString &name : clipFiles())
            QFile::remove(QDir(AppPaths::documentsFolder()).filePath(name));
    }

    void cleanup()
    {
        // Clips a test left playing are ended while the fake player is still installed, and so do
        // not reach into the next test.
        FakeAudioPlayer::finishAll();
        FakeAudioPlayer::uninstall();
        SyntheticAudio::reset();
    }

    void levelFollowsThePeak_data()
    {
        // `v` is the peak as a fraction of full scale, not in decibels. The rows sit at the edges
        // of steps: 0.06 still gives 2 and 0.0601 already 3, while 0.70 itself gives 12. Silence
        // gives 1 rather than 0, and 0.84 has already reached the 14 of full scale.
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << 0.0 << 1;
        QTest::newRow("0.06") << 0.06 << 2;
        QTest::newRow("0.0601") << 0.0601 << 3;
        QTest::newRow("0.5") << 0.5 << 9;
        QTest::newRow("0.69") << 0.69 << 11;
        QTest::newRow("0.70") << 0.70 << 12;
        QTest::newRow("0.80") << 0.80 << 13;
        QTest::newRow("0.84") << 0.84 << 14;
        QTest::newRow("0 dB") << 1.0 << 14;
    }

    void levelFollowsThePeak()
    {
        QFETCH(double, v);
        QFETCH(int, level);
        QCOMPARE(MessageAudioRecoder::voiceLevel(v), level);
    }

    void eachRecorderWritesAFileOfItsOwn()
    {
        MessageAudioRecoder first;
        MessageAudioRecoder second;
        // The clock stands still between the two constructions, so a name made from its time alone
        // would be the same for both.
        QVERIFY(first.urlPlay() != second.urlPlay());
        // The folder is escaped because a path may hold characters with a meaning in a pattern,
        // such as a dot. The number may be negative.
        const QRegularExpression name(QStringLiteral("^%1/audio_-?\\d+_iOS\\.aac$")
                                          .arg(QRegularExpression::escape(AppPaths::documentsFolder())));
        QVERIFY2(name.match(first.urlPlay().toLocalFile()).hasMatch(), qPrintable(first.urlPlay().toLocalFile()));
        // Made, nothing is written yet.
        QVERIFY(clipFiles().isEmpty());

        // Both are started before either is completed, so the two recordings overlap and must not
        // write into each other's file.
        QVERIFY(first.startRecorder());
        QVERIFY(second.startRecorder());
        QCOMPARE(first.completeRecorder(), first.urlPlay());
        second.completeRecorder();
        QCOMPARE(clipFiles().size(), 2);
        QVERIFY(first.hasRecordedAudio());
        // The file is decoded rather than only found, which shows that completing the recorder
        // left a whole, readable clip.
        const auto clip = AudioFileDecoder::decode(first.urlPlay().toLocalFile());
        QVERIFY(clip);
        QCOMPARE(clip->sourceSampleRate, 44100);
        QCOMPARE(clip->sourceChannels, 1);
    }

    void levelIsSampledEverySecondWhileRecording()
    {
        MessageAudioRecoder recorder;
        LevelLog log;
        recorder.setDelegate(&log);
        QVERIFY(recorder.startRecorder());
        QVERIFY(recorder.timer()->isActive());
        QCOMPARE(recorder.timer()->interval(), 1000);
        // A half-amplitude sine peaks at about -6 dB: v = 0.5, level 9.
        recorder.detectionVoice();
        // Exactly one entry: the reading asked for directly. The timer cannot add its own, since
        // no event loop runs here.
        QCOMPARE(log.levels, QList<int>{9});
        recorder.completeRecorder();
        QVERIFY(!recorder.timer()->isActive());
        QVERIFY(!recorder.isRecording());
    }

    void pauseAndContinue()
    {
        MessageAudioRecoder recorder;
        recorder.continueRecorder(); // not paused: nothing happens
        QVERIFY(!recorder.isRecording());
        QVERIFY(recorder.startRecorder());
        recorder.pauseRecorder();
        // Paused and stopped both read as not recording; only this flag tells them apart.
        QVERIFY(recorder.ispase());
        QVERIFY(!recorder.isRecording());
        recorder.continueRecorder();
        QVERIFY(!recorder.ispase());
        QVERIFY(recorder.isRecording());
        recorder.completeRecorder();
    }

    void noMicrophoneMeansNoStart()
    {
        SyntheticAudio::noInput();
        MessageAudioRecoder recorder;
        QVERIFY(!recorder.startRecorder());
        // Either is right after a failed start: no timer made at all, or one that is not running.
        QVERIFY(!recorder.timer() || !recorder.timer()->isActive());
        // Completing a recorder that never started must do no harm and must not make it claim a
        // clip.
        recorder.completeRecorder();
        QVERIFY(!recorder.hasRecordedAudio());
    }

    void oneClipPlaysAtATime()
    {
        MessageAudioRecoder recorder;
        // Two real clips are recorded first, so that there are two different files to play.
        QVERIFY(recorder.startRecorder());
        const QUrl first = recorder.completeRecorder();
        MessageAudioRecoder other;
        QVERIFY(other.startRecorder());
        const QUrl second = other.completeRecorder();

        recorder.playRecordSoundWithURL(first);
        QCOMPARE(FakeAudioPlayer::played(), QStringList{first.toLocalFile()});
        QVERIFY(recorder.avPlay()->isPlaying());
        QCOMPARE(recorder.avPlay()->volume(), 1.0);
        // Kept to compare by address below: the same player must still be there, not a new one for
        // the same clip.
        AudioPlayer *playing = recorder.avPlay();

        // A second clip while the first plays: the first goes on, the second never starts.
        recorder.playRecordSoundWithURL(second);
        QCOMPARE(FakeAudioPlayer::played(), QStringList{first.toLocalFile()});
        QCOMPARE(recorder.avPlay(), playing);
        QVERIFY(playing->isPlaying());

        // Once it has ended, the next one plays.
        FakeAudioPlayer::finishAll();
        // The same call that was ignored above now takes effect. The list keeps the order of
        // playing, and the ignored request has left no entry in it.
        recorder.playRecordSoundWithURL(second);
        QCOMPARE(FakeAudioPlayer::played(), (QStringList{first.toLocalFile(), second.toLocalFile()}));
    }

    void aFileThatCannotPlayGivesNoPlayer()
    {
        MessageAudioRecoder recorder;
        // Nothing creates this file, so no player can be made, and the recorder must be left with
        // a null one rather than one that does not work.
        recorder.playRecordSoundWithURL(QUrl::fromLocalFile(folder.path() + QStringLiteral("/missing.aac")));
        QCOMPARE(recorder.avPlay(), nullptr);
        QVERIFY(FakeAudioPlayer::played().isEmpty());
    }

    void clipFromTheServerIsFetchedThenPlayed()
    {
        MessageAudioRecoder recorded;
        QVERIFY(recorded.startRecorder());
        QFile clip(recorded.completeRecorder().toLocalFile());
        QVERIFY(clip.open(QIODevice::ReadOnly));
        // A real clip's bytes are served, so the copy fetched later can be compared byte for byte.
        const QByteArray bytes = clip.readAll();
        server.setFile(QStringLiteral("/upload/7_audio_5_iOS.aac"), bytes, "audio/mp4");
        const QString address = server.fileEngineUrl() + QStringLiteral("/upload/7_audio_5_iOS.aac");
        // The local path that belongs to this address. Playing is expected from there, not from
        // the address itself.
        const QString local = StorageEngine::reloadNetFile(address);

        MessageAudioRecoder player;
        // Asked for first on purpose: a clip the server does not have must neither play nor stand
        // in the way of the next one.
        player.downLoadAndPlayVoice(server.fileEngineUrl() + QStringLiteral("/upload/missing.aac"));
        player.downLoadAndPlayVoice(address);
        // The fetch goes over the network and ends later, so the check is repeated while events
        // run. The exact list also shows that the missing clip never reached the player.
        QTRY_COMPARE(FakeAudioPlayer::played(), QStringList{local});
        QFile copy(local);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
    }

    void overlayLooks()
    {
        Chat chat;
        MessageAudioTZMView *overlay = chat.overlay;
        // A picture that failed to load would leave the view without a width.
        QVERIFY(overlay->micImage()->width() > 0);
        chat.press();
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->micImage()->isVisible());
        QVERIFY(overlay->voiceImage()->isVisible());
        QVERIFY(!overlay->cancelImage()->isVisible());
        QCOMPARE(overlay->hitText()->text(), QStringLiteral("手指上滑，取消发送"));
        QCOMPARE(overlay->hitTextBackgroundName(), QString());

        // Off the button, the overlay turns to its cancel look: the other picture, the other text
        // and a background behind the text.
        chat.dragTo(chat.above());
        QVERIFY(!overlay->micImage()->isVisible());
        QVERIFY(!overlay->voiceImage()->isVisible());
        QVERIFY(overlay->cancelImage()->isVisible());
        QCOMPARE(overlay->hitText()->text(), QStringLiteral("松开手指，取消发送"));
        QCOMPARE(overlay->hitTextBackgroundName(), QStringLiteral("say_warming.png"));

        // A point inside the 200 x 40 button. Coming back must undo every part of the cancel look,
        // not just the picture.
        chat.dragTo(QPoint(10, 10));
        QVERIFY(overlay->micImage()->isVisible());
        QVERIFY(!overlay->cancelImage()->isVisible());
        QCOMPARE(overlay->hitText()->text(), QStringLiteral("手指上滑，取消发送"));
        QCOMPARE(overlay->hitTextBackgroundName(), QString());

        // The level does not move the picture.
        overlay->detectionVoiceWithRecorder(14);
        QVERIFY(overlay->voiceImage()->isVisible());
        chat.releaseInside();
        QVERIFY(!overlay->isVisible());
    }

    void releaseOnTheButtonReportsTheHeldSeconds_data()
    {
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<int>("seconds");
        // Seconds are cut, not rounded: 1990 ms gives 1 and 900 ms gives 0. A clip of 0 seconds is
        // still reported, so whoever receives it has to decide whether it is too short.
        QTest::newRow("0.9 s") << 900 << 0;
        QTest::newRow("1.0 s") << 1000 << 1;
        QTest::newRow("1.99 s") << 1990 << 1;
        QTest::newRow("12.5 s") << 12500 << 12;
    }

    void releaseOnTheButtonReportsTheHeldSeconds()
    {
        QFETCH(int, heldMs);
        QFETCH(int, seconds);
        Chat chat;
        chat.press();
        // The held time counts from the press. With the clock standing still, the two times are
        // equal to the millisecond.
        QCOMPARE(chat.overlay->recordTime(), now);
        QVERIFY(chat.overlay->recorder()->isRecording());
        hold(heldMs);
        chat.releaseInside();
        QVERIFY(!chat.overlay->isVisible());
        QVERIFY(!chat.overlay->recorder()->isRecording());
        QCOMPARE(chat.reports.clips.size(), 1);
        QVERIFY(chat.reports.notices.isEmpty());
        const QUrl url = chat.reports.clips.first().first;
        QCOMPARE(chat.reports.clips.first().second, seconds);
        QCOMPARE(url, chat.overlay->recorder()->urlPlay());
        // The clip stays: the chat uploads it and plays its own copy later.
        QVERIFY(QFileInfo(url.toLocalFile()).size() > 0);
    }

    void eachPressRecordsANewClip()
    {
        Chat chat;
        chat.press();
        hold(1500);
        chat.releaseInside();
        chat.press();
        hold(1500);
        chat.releaseInside();
        QCOMPARE(chat.reports.clips.size(), 2);
        // Each press needs a file of its own: with one shared path the second recording would
        // overwrite the first, which the chat may still be using.
        QVERIFY(chat.reports.clips[0].first != chat.reports.clips[1].first);
        QCOMPARE(clipFiles().size(), 2);
    }

    void releaseOffTheButtonDropsTheClip()
    {
        Chat chat;
        chat.press();
        // Read while the recording runs, so that the check below looks for this clip's file.
        const QString path = chat.overlay->recorder()->urlPlay().toLocalFile();
        hold(3000);
        // The move comes before the release, as with a real finger, so the overlay is in its
        // cancel look when the finger lifts.
        chat.dragTo(chat.above());
        chat.release(chat.above());
        QVERIFY(!chat.overlay->isVisible());
        QVERIFY(!chat.overlay->recorder()->isRecording());
        QVERIFY(chat.reports.clips.isEmpty());
        // The user's own choice: nothing to tell.
        QVERIFY(chat.reports.notices.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void recorderThatCannotStartSaysSoAtOnce()
    {
        // Set before the press, which is when the recorder tries to start.
        SyntheticAudio::noInput();
        Chat chat;
        chat.press();
        // Told at the press, with the overlay gone, not after talking into nothing.
        QCOMPARE(chat.reports.notices, QStringList{QStringLiteral("无法录音：没有可用的麦克风")});
        QVERIFY(!chat.overlay->isVisible());
        // Moving off the button and back normally switches the overlay's looks. After a failed
        // start that must not bring it back on screen.
        chat.dragTo(chat.above());
        chat.dragTo(QPoint(10, 10));
        QVERIFY(!chat.overlay->isVisible());
        hold(2000);
        chat.releaseInside();
        QVERIFY(!chat.overlay->isVisible());
        QVERIFY(chat.reports.clips.isEmpty());
        // Still the one notice from the press: the release belongs to no recording and adds
        // neither a clip nor a second notice.
        QCOMPARE(chat.reports.notices.size(), 1);
        QVERIFY(clipFiles().isEmpty());
    }

    void clipWithoutSoundReportsNothing()
    {
        // A microphone that is there but gives no samples, unlike noInput(). The start succeeds,
        // so the failure can only be told at the release.
        SyntheticAudio::useInput(QByteArray());
        Chat chat;
        chat.press();
        QVERIFY(chat.overlay->isVisible());
        QVERIFY(chat.reports.notices.isEmpty());
        hold(2000);
        chat.releaseInside();
        QVERIFY(!chat.overlay->isVisible());
        QVERIFY(chat.reports.clips.isEmpty());
        QCOMPARE(chat.reports.notices, QStringList{QStringLiteral("录音失败：没有录到声音")});
        // The file without sound is removed too, not just left unreported.
        QVERIFY(clipFiles().isEmpty());
    }

    void touchTakenAwayEndsTheRecording_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::newRow("window deactivated") << int(QEvent::WindowDeactivate);
        QTest::newRow("touch cancelled") << int(QEvent::TouchCancel);
    }

    void touchTakenAwayEndsTheRecording()
    {
        QFETCH(int, eventType);
        Chat chat;
        chat.press();
        const QString path = chat.overlay->recorder()->urlPlay().toLocalFile();
        hold(2000);
        // Qt reads an event of this type as a QTouchEvent, so a bare QEvent carrying the type
        // would not do. Deactivation has no class of its own, and the plain event is enough.
        if (eventType == QEvent::TouchCancel) {
            QTouchEvent cancel(QEvent::TouchCancel);
            QApplication::sendEvent(chat.button, &cancel);
        } else {
            QEvent event{QEvent::Type(eventType)};
            QApplication::sendEvent(chat.button, &event);
        }
        QVERIFY(!chat.overlay->isVisible());
        QVERIFY(!chat.overlay->recorder()->isRecording());
        QVERIFY(!QFile::exists(path));
        // The release that may still come is no longer this press's.
        chat.releaseInside();
        QVERIFY(chat.reports.clips.isEmpty());
    }
};

QTEST_MAIN(TestVoiceClips)
#include "tst_voiceclips.moc"

/*
 * Draws the hold-to-talk overlay and turns the button's touches into a reported clip, a dropped
 * clip or a failure notice. Touch down creates and starts a recorder, drags only switch between
 * the normal and the cancel look, and a release or a cancel ends the press. m_pressed is true
 * while a press has a recording still to be settled; whichever handler settles it clears the flag
 * first, so a recording is completed at most once per press. The delegate is a plain pointer that
 * the view does not own, so it has to outlive the view or be reset through setDelegate.
 */
#include "messaging/MessageAudioTZMView.h"

#include "base/Clock.h"
#include "platform/AudioRecorder.h"
#include "platform/ControlEvents.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/UiLog.h"

#include <QAbstractButton>
#include <QFile>
#include <QPushButton>

namespace {
ImageView *pictureView(const QString &name, const QRectF &frame, QWidget *parent)
{
    auto *view = new ImageView(ImageNamed::image(name), parent);
    view->setGeometry(frame.toRect());
    return view;
}

// Sizes the view to its picture's own size in points, keeping its place.
void sizeToPicture(ImageView *view)
{
    // Pixels divided by the device pixel ratio give points: a 60 by 80 image at ratio 2 makes a 30
    // by 40 view. A null image has no size to take, so the view keeps the frame it was given.
    const QImage image = view->image();
    if (!image.isNull())
        view->resize((QSizeF(image.size()) / image.devicePixelRatio()).toSize());
}
}

MessageAudioTZMView::MessageAudioTZMView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    const qreal w = frame.width();
    const qreal h = frame.height();
    // The places mix width and height as the chat's overlay always had them:
    // horizontal positions from the height, heights from the width.
    m_background = pictureView(QStringLiteral("message_say_back.png"), QRectF(0, 0, w, h), this);
    m_micImage = pictureView(QStringLiteral("mic.png"), QRectF(5, h / 13, h / 3, w / 3), this);
    sizeToPicture(m_micImage);
    // With a frame 150 wide and 130 high this sits at x 65, y 10, and the microphone at x 5, y 10.
    // The sizes passed for these two last only when the picture is missing, since sizeToPicture
    // replaces them.
    m_voiceImage = pictureView(QStringLiteral("amp7.png"), QRectF(h / 2, h / 13, h / 3, w / 3), this);
    m_voiceImage->setContentMode(ImageView::ScaleAspectFit);
    sizeToPicture(m_voiceImage);
    m_cancelImage = pictureView(QStringLiteral("message_cancle.png"), QRectF(h / 4, h / 6, w / 2, w / 2 - 10), this);
    m_cancelImage->setContentMode(ImageView::ScaleAspectFit);
    m_hitText = new QPushButton(this);
    m_hitText->setGeometry(QRectF(10, 3 * h / 4, w - 20, h / 4 - 10).toRect());
    // Keeps the hint line from taking the keyboard focus from the widget that holds it.
    m_hitText->setFocusPolicy(Qt::NoFocus);
    QFont font = m_hitText->font();
    font.setPixelSize(12);
    m_hitText->setFont(font);
    // Touches the three pictures and the hint line, so it can run only once they all exist.
    setNormalSendImage();
}

MessageAudioTZMView::~MessageAudioTZMView() = default;

void MessageAudioTZMView::setSayButtonAction(QAbstractButton *button)
{
    // Without this the former button would go on driving the overlay, and setting the same button
    // twice would run each handler twice per touch.
    if (m_sayButton)
        ControlEvents::of(m_sayButton)->disconnect(this);
    m_sayButton = button;
    if (!button)
        return;
    ControlEvents *events = ControlEvents::of(button);
    connect(events, &ControlEvents::touchDown, this, &MessageAudioTZMView::sayTouchDown);
    connect(events, &ControlEvents::touchDragInside, this, &MessageAudioTZMView::sayTouchDragInside);
    connect(events, &ControlEvents::touchDragExit, this, &MessageAudioTZMView::sayTouchDragExit);
    connect(events, &ControlEvents::touchUpInside, this, &MessageAudioTZMView::sayTouchUpInside);
    connect(events, &ControlEvents::touchUpOutside, this, &MessageAudioTZMView::sayTouchUpOutside);
    connect(events, &ControlEvents::touchCancel, this, &MessageAudioTZMView::sayTouchCancel);
}

void MessageAudioTZMView::setHint(const QString &text, const QString &backgroundName)
{
    m_hitText->setText(text);
    m_hitBackground = backgroundName;
    QString style = QStringLiteral("QPushButton { color: white; background: transparent; border: none; }");
    // Names are given as .png but the style loads the .svg resource: "say_warming.png" becomes
    // ":/images/say_warming.svg". If the picture does not exist the plain transparent style stays,
    // though m_hitBackground still holds the name.
    if (!backgroundName.isEmpty() && ImageNamed::exists(backgroundName)) {
        QString resource = backgroundName;
        resource.replace(QLatin1String(".png"), QLatin1String(".svg"));
        style = QStringLiteral("QPushButton { color: white; border: none;"
                               " border-image: url(:/images/%1) 8 8 8 8 stretch stretch; }")
                    .arg(resource);
    }
    m_hitText->setStyleSheet(style);
}

void MessageAudioTZMView::setNormalSendImage()
{
    m_micImage->setHidden(false);
    m_voiceImage->setHidden(false);
    m_cancelImage->setHidden(true);
    setHint(QStringLiteral("手指上滑，取消发送"), QString());
}

void MessageAudioTZMView::setcancelSendImage()
{
    m_micImage->setHidden(true);
    m_voiceImage->setHidden(true);
    m_cancelImage->setHidden(false);
    setHint(QStringLiteral("松开手指，取消发送"), QStringLiteral("say_warming.png"));
}

void MessageAudioTZMView::sayTouchDown()
{
    // The held time counts from here, before the recorder starts, so it includes the time the
    // start takes.
    m_recordTime = Clock::now();
    m_pressed = true;
    setHidden(false);
    raise();
    // The last press may have ended in the cancel look, so each press begins by restoring the
    // normal one.
    setNormalSendImage();
    // Each press records a clip of its own; the last press's recorder goes now.
    m_recorder = std::make_unique<MessageAudioRecoder>();
    m_recorder->setDelegate(this);
    if (m_recorder->startRecorder())
        return;
    qCInfo(lcUi) << "voice recording did not start";
    // Nothing can be recorded: the user hears of it now, not after talking into
    // nothing, and the release that follows sends nothing.
    setHidden(true);
    // Clears m_pressed, which is how the coming release knows there is nothing to do. The recorder
    // itself is kept, because its failure is read next.
    dropRecording();
    switch (m_recorder->recorder()->failure()) {
    case AudioRecorder::Failure::NoInput:
        tellFailure(QStringLiteral("无法录音：没有可用的麦克风"));
        break;
    case AudioRecorder::Failure::InputFailed:
        tellFailure(QStringLiteral("无法录音：麦克风无法打开"));
        break;
    // Every failure other than the two above is told as a file that could not be saved.
    default:
        tellFailure(QStringLiteral("无法录音：录音文件无法保存"));
        break;
    }
}

void MessageAudioTZMView::sayTouchDragInside()
{
    setNormalSendImage();
}

void MessageAudioTZMView::sayTouchDragExit()
{
    setcancelSendImage();
}

void MessageAudioTZMView::sayTouchUpInside()
{
    setHidden(true);
    // Hiding comes before this check, so the overlay goes away even when the press has already
    // been settled by a failed start.
    if (!m_recorder || !m_pressed)
        return;
    m_pressed = false;
    const QUrl url = m_recorder->completeRecorder();
    const qint64 heldMs = m_recordTime.msecsTo(Clock::now());
    // Whole seconds, rounded down: 2900 ms gives 2 and 900 ms gives 0. A clip with sound is
    // reported even at 0, so the delegate has to expect that value.
    const int seconds = int(heldMs / 1000);
    // A clip that left no sound in its file cannot be played by anyone: it is not
    // reported, so the chat sends nothing.
    if (!m_recorder->hasRecordedAudio()) {
        qCInfo(lcUi) << "no voice clip to send";
        QFile::remove(url.toLocalFile());
        tellFailure(QStringLiteral("录音失败：没有录到声音"));
        return;
    }
    // The reported file is left in place for the delegate to use; the view removes only clips it
    // does not report.
    if (m_delegate)
        m_delegate->onRecordComplete(url, seconds);
}

void MessageAudioTZMView::sayTouchUpOutside()
{
    setHidden(true);
    dropRecording();
}

void MessageAudioTZMView::sayTouchCancel()
{
    setHidden(true);
    dropRecording();
}

// Shared by the release off the button, the cancelled touch and the failed start. It does nothing
// when the press is already settled, so a second call cannot complete the recorder again.
void MessageAudioTZMView::dropRecording()
{
    if (!m_recorder || !m_pressed)
        return;
    m_pressed = false;
    // Completing the recorder ends the recording and gives the clip's address, so it has to come
    // before the removal.
    const QUrl url = m_recorder->completeRecorder();
    // A cancelled clip is never sent, so its file goes at once.
    QFile::remove(url.toLocalFile());
}

void MessageAudioTZMView::tellFailure(const QString &notice)
{
    if (m_delegate)
        m_delegate->onRecordFailed(notice);
}

void MessageAudioTZMView::detectionVoiceWithRecorder(int level)
{
    // The level picture stays as it is.
    Q_UNUSED(level)
}

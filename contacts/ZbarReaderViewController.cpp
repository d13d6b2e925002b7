/*
 * Drives a camera scan from the first code read to the server's answer. viewDidLoad builds the
 * reader view, the overlay and two timers, so it has to run before viewWillAppear, which uses the
 * reader unchecked. startReading and stopReading switch camera, line timer and m_reading together,
 * and a reported code counts only while m_reading is set. Such a code stops the reading and goes
 * out as a request; a failure shows a notice and arms the restart timer, while a success shows an
 * alert whose closing pops the screen.
 */
#include "contacts/ZbarReaderViewController.h"

#include "data/roads/FriendRoads.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/UiLog.h"
#include "platform/ZBarReaderView.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int kReaderTop = 64;
constexpr int kFrameSide = 280;
// Measured inside the frame: 30 + 220 leaves 30 free on the right of its 280.
constexpr int kLineLeft = 30;
constexpr int kLineTop = 10;
constexpr int kLineWidth = 220;
constexpr int kLineHeight = 2;
}

ZbarReaderViewController::ZbarReaderViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

// The reader view is a child widget, deleted only after this body, so the pointer still holds
// here; it is null if viewDidLoad never ran.
ZbarReaderViewController::~ZbarReaderViewController()
{
    if (m_readerView)
        m_readerView->stop();
}

void ZbarReaderViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setWindowTitle(QStringLiteral("扫一扫"));
    setStyleSheet(QStringLiteral("ZbarReaderViewController { background: black; }"));
    addTitleBarWithBackBtn(QStringLiteral("扫一扫"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());

    m_readerView = new ZBarReaderView(this);
    m_readerView->setGeometry(0, kReaderTop, W, H - kReaderTop);
    m_readerView->setTorchMode(ZBarReaderView::TorchOff);
    connect(m_readerView, &ZBarReaderView::readerViewDidReadSymbols, this,
            &ZbarReaderViewController::readerViewDidReadSymbols);
    connect(m_readerView, &ZBarReaderView::readerViewDidStopWithError, this, [this](const QString &reason) {
        qCWarning(lcUi).noquote() << "scan: the camera stopped:" << reason;
        showAlertHUD(QStringLiteral("摄像头无法使用"));
    });
    m_readerView->show();

    // The frame, its hint and the line lie over the picture, in the reader's own coordinates.
    const int frameTop = (H - 404) / 2 + 50;
    auto *frame = new ImageView(ImageNamed::image(QStringLiteral("zbar_pick_bg")), m_readerView);
    frame->setContentMode(ImageView::ScaleToFill);
    m_frame = frame;
    m_frame->setObjectName(QStringLiteral("zbarPickFrame"));
    m_frame->setGeometry(20, frameTop, kFrameSide, kFrameSide);
    m_frame->show();
    auto *hint = new PlainLabel(QStringLiteral("将二维码放入框内，即可自动扫描"), m_readerView);
    hint->setGeometry(20, frameTop + kFrameSide + 20, kFrameSide, 40);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    hint->show();
    // The line's parent is the frame, so its position counts from the frame's corner and moves
    // along with it.
    m_line = new ImageView(ImageNamed::image(QStringLiteral("zbar_line")), m_frame);
    m_line->setContentMode(ImageView::ScaleToFill);
    m_line->setGeometry(kLineLeft, kLineTop, kLineWidth, kLineHeight);
    m_line->show();

    m_timer = new QTimer(this);
    m_timer->setInterval(kLineIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ZbarReaderViewController::animation1);
    m_timer->start();

    m_restart = new QTimer(this);
    m_restart->setSingleShot(true);
    m_restart->setInterval(kRestartDelayMs);
    connect(m_restart, &QTimer::timeout, this, &ZbarReaderViewController::startReading);
}

void ZbarReaderViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!m_readerView->hasSource()) {
        // The notice comes once in the life of this screen object, however often the screen
        // appears again.
        if (!m_noCameraShown) {
            m_noCameraShown = true;
            AlertView::showNotSupported(this);
        }
        return;
    }
    // With a scan still unanswered the camera stays off, so no second code can be sent beside the
    // first; the reply decides what follows.
    if (!m_sending)
        startReading();
}

void ZbarReaderViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    stopReading();
}

void ZbarReaderViewController::btnBack()
{
    stopReading();
    BaseViewController::btnBack();
}

void ZbarReaderViewController::startReading()
{
    if (!m_readerView || !m_readerView->hasSource())
        return;
    m_reading = true;
    m_readerView->start();
    // Starting a running QTimer would begin its interval anew, and viewDidLoad has already started
    // this one.
    if (!m_timer->isActive())
        m_timer->start();
}

void ZbarReaderViewController::stopReading()
{
    m_reading = false;
    // A restart still pending would otherwise turn the camera on again up to 1.5 s after the
    // screen was left.
    if (m_restart)
        m_restart->stop();
    if (m_readerView)
        m_readerView->stop();
    if (m_timer)
        m_timer->stop();
}

// m_num runs from 0 to 130 and back, turning at both ends. At 130 the line's top is 10 + 2 * 130 =
// 270, so with its height of 2 it stays inside the 280 frame; one way takes 130 * 20 ms = 2.6 s.
void ZbarReaderViewController::animation1()
{
    if (!m_upOrdown) {
        ++m_num;
        if (m_num >= kLineSteps)
            m_upOrdown = true;
    } else {
        --m_num;
        if (m_num <= 0)
            m_upOrdown = false;
    }
    m_line->move(kLineLeft, kLineTop + 2 * m_num);
}

void ZbarReaderViewController::readerViewDidReadSymbols(const QList<ZBarSymbol> &symbols, const QImage &)
{
    // One "scan" per code: frames read after the first count for nothing.
    if (!m_reading || symbols.isEmpty())
        return;
    stopReading();
    // Position, step and direction are reset together, so the next reading starts the line
    // downwards from the top without a jump.
    m_line->setGeometry(kLineLeft, kLineTop, kLineWidth, kLineHeight);
    m_num = 0;
    m_upOrdown = false;

    QString ticket;
    for (const ZBarSymbol &symbol : symbols)
        ticket = symbol.data;
    // The same code on its way from a scan screen before this one sends nothing: this
    // screen shows it under way and hears its outcome.
    m_sending = true;
    ScreenRequest(this, FriendRoads::scan(ticket))
        .answered([this] { m_sending = false; })
        .replied([this](const ScreenRequest::Reply &reply) {
            scanReplied(reply.done(), reply.unknown() ? CommandRoad::unknownText() : reply.desc, reply.data);
        })
        .send();
}

void ZbarReaderViewController::scanReplied(bool success, const std::optional<QString> &desc, const QVariant &data)
{
    m_sending = false;
    if (!success) {
        // Said, and the reader looks again once the notice is read.
        showAlertHUD(desc.value_or(QString()).isEmpty() ? QStringLiteral("扫描失败") : *desc);
        m_restart->start();
        return;
    }
    const QVariantMap reply = data.toMap();
    auto *alert = new AlertView(QStringLiteral("提示"), reply.value(QStringLiteral("detail")).toString(),
                                QStringLiteral("确定"), {}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->show(this);
}

// The button index is ignored: whichever way the alert reports, the screen is popped, provided it
// sits in a navigation controller.
void ZbarReaderViewController::alertView(ChoiceDialog *, int)
{
    if (NavigationController *nav = navigationController())
        nav->popViewControllerAnimated(true);
}

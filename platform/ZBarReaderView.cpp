/*
 * Paints camera frames and reads codes from them on a single worker thread. Each frame from the
 * source is shown at once, then either goes to the worker or replaces the one waiting frame. The
 * watcher brings the result back to the view's thread, which reports it and starts on the waiting
 * frame. The running flag, the decoding flag and the generation counter are touched on that thread
 * alone, so they need no lock.
 */
#include "platform/ZBarReaderView.h"

#include "platform/CameraFrameSource.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

ZBarReaderView::ZBarReaderView(QWidget *parent)
    : QWidget(parent)
    , m_source(CameraFrameSource::create(this))
    , m_scanner(std::make_shared<ZBarImageScanner>())
{
    qRegisterMetaType<ZBarSymbol>();
    qRegisterMetaType<QList<ZBarSymbol>>();
    // One reading at a time: a frame takes milliseconds, and a camera brings thirty a second.
    m_pool.setMaxThreadCount(1);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    if (m_source) {
        m_source->setTorchOn(false);
        connect(m_source, &CameraFrameSource::frameAvailable, this, &ZBarReaderView::frameArrived);
        connect(m_source, &CameraFrameSource::failed, this, [this](const QString &reason) {
            m_running = false;
            ++m_generation;
            emit readerViewDidStopWithError(reason);
        });
    }
}

ZBarReaderView::~ZBarReaderView()
{
    stop();
    // Reading that has begun is let finish before the members go.
    m_pool.waitForDone();
}

void ZBarReaderView::start()
{
    if (!m_source || m_running)
        return;
    m_running = true;
    // A frame begun in generation 1 stays stale after a stop (2) and a new start (3), though the
    // reader runs again.
    ++m_generation;
    m_waiting = QImage();
    m_source->start();
}

void ZBarReaderView::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_generation;
    m_waiting = QImage();
    if (m_source)
        m_source->stop();
}

void ZBarReaderView::setTorchMode(TorchMode mode)
{
    m_torch = mode;
    if (m_source)
        m_source->setTorchOn(mode == TorchOn);
}

void ZBarReaderView::frameArrived(const QImage &frame)
{
    // A frame may still arrive after a stop; it is neither shown nor read.
    if (!m_running)
        return;
    m_frame = frame;
    update();
    if (m_decoding)
        m_waiting = frame;
    else
        decode(frame);
}

void ZBarReaderView::decode(const QImage &frame)
{
    m_decoding = true;
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<QList<ZBarSymbol>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, frame] {
        const QList<ZBarSymbol> symbols = watcher->result();
        watcher->deleteLater();
        // Cleared before the signal, because a receiver may restart the reader and begin another
        // reading; the check below looks at the flag again for that reason.
        m_decoding = false;
        ++m_decoded;
        // A frame read for a reader that has stopped since is not reported.
        if (generation == m_generation && m_running && !symbols.isEmpty())
            emit readerViewDidReadSymbols(symbols, frame);
        if (m_running && !m_decoding && !m_waiting.isNull()) {
            const QImage next = m_waiting;
            m_waiting = QImage();
            decode(next);
        }
    });
    // The worker holds its own share of the scanner and does not touch the view.
    std::shared_ptr<ZBarImageScanner> scanner = m_scanner;
    watcher->setFuture(QtConcurrent::run(&m_pool, [scanner, frame] { return scanner->scanImage(frame); }));
}

void ZBarReaderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // The picture fills the view, cut at the sides or at top and bottom, as a camera preview does.
    const QSizeF filled = QSizeF(m_frame.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    // A 640 by 480 frame in a 320 by 568 view grows to about 757 by 568 and starts at x -218.7, y
    // 0.
    const QRectF target((width() - filled.width()) / 2, (height() - filled.height()) / 2, filled.width(),
                        filled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

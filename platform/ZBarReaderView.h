#pragma once

#include "platform/CameraFrameSource.h"
#include "platform/ZBarImageScanner.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

#include <memory>

// The camera reader view: shows the camera's picture (or the configured pictures, see
// CameraFrameSource), painted by the view itself so it works on every platform, and
// hands the frames to zbar's image scanner on a worker thread. Codes found reach
// readerViewDidReadSymbols on the main thread, only while the reader runs: a frame
// still being read when the reader stops is dropped. One frame is read at a time; the
// newest frame that came meanwhile is read next, older ones are skipped.
class ZBarReaderView : public QWidget
{
    Q_OBJECT
public:
    enum TorchMode { TorchOff = 0, TorchOn = 1 };

    explicit ZBarReaderView(QWidget *parent = nullptr);
    ~ZBarReaderView() override;

    // False when the machine has neither a camera nor configured pictures.
    bool hasSource() const { return m_source != nullptr; }
    CameraFrameSource *source() const { return m_source; }

    void start();
    void stop();
    bool isRunning() const { return m_running; }

    TorchMode torchMode() const { return m_torch; }
    void setTorchMode(TorchMode mode);

    // The frame shown now (null before the first).
    QImage currentFrame() const { return m_frame; }
    // A frame is being read on the worker.
    bool isDecoding() const { return m_decoding; }
    // Frames read to the end so far.
    int framesDecoded() const { return m_decoded; }

signals:
    void readerViewDidReadSymbols(const QList<ZBarSymbol> &symbols, const QImage &image);
    // The source stopped by itself (the camera failed, no readable picture).
    void readerViewDidStopWithError(const QString &reason);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameArrived(const QImage &frame);
    void decode(const QImage &frame);

    QPointer<CameraFrameSource> m_source;
    std::shared_ptr<ZBarImageScanner> m_scanner;
    QThreadPool m_pool;
    QImage m_frame;
    QImage m_waiting; // the newest frame that came while another was read
    bool m_running = false;
    bool m_decoding = false;
    quint64 m_generation = 0; // a start or stop makes earlier readings stale
    int m_decoded = 0;
    TorchMode m_torch = TorchOff;
};

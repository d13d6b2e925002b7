#pragma once

#include "platform/ZBarImageScanner.h"
#include "widgets/screen/BaseViewController.h"

#include <QImage>
#include <QList>

class ChoiceDialog;
class ImageView;
class QTimer;
class ZBarReaderView;

// The "扫一扫" screen: the camera picture under a target frame with a moving scan
// line; the first code read is sent with "scan", and the reply's event is carried out
// (the app refresh after "subscribeApp", the directory refresh after "joinGroup" or
// "becomeFriend") while an alert shows the reply's "detail" and then closes the screen.
class ZbarReaderViewController : public BaseViewController
{
    Q_OBJECT
public:
    // The line moves every 0.02 s, 2 points a step, 130 steps each way.
    static constexpr int kLineIntervalMs = 20;
    static constexpr int kLineSteps = 130;
    // After a failed send the notice is read before the reader looks again, so a code
    // still in view is not sent again at once.
    static constexpr int kRestartDelayMs = 1500;

    explicit ZbarReaderViewController(QWidget *parent = nullptr);
    ~ZbarReaderViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // Back stops the reader and the line, then leaves.
    void btnBack() override;

    // The reader's report: the last symbol's text is sent, once per reading.
    void readerViewDidReadSymbols(const QList<ZBarSymbol> &symbols, const QImage &image);
    // One step of the scan line.
    void animation1();
    void alertView(ChoiceDialog *alert, int buttonIndex);

    ZBarReaderView *readerView() const { return m_readerView; }
    ImageView *line() const { return m_line; }
    QWidget *targetFrame() const { return m_frame; }
    QTimer *timer() const { return m_timer; }
    bool isReading() const { return m_reading; }

private:
    void startReading();
    void stopReading();
    void scanReplied(bool success, const std::optional<QString> &desc, const QVariant &data);

    ZBarReaderView *m_readerView = nullptr;
    int m_num = 0;
    bool m_upOrdown = false;
    QTimer *m_timer = nullptr;
    ImageView *m_line = nullptr;
    QWidget *m_frame = nullptr;
    QTimer *m_restart = nullptr;
    bool m_reading = false; // a code read now is sent
    bool m_sending = false; // "scan" is under way
    bool m_noCameraShown = false;
};

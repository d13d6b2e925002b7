#pragma once

#include "widgets/screen/BaseViewController.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The screen "面对面加好友": one person asks the campus server for a code
// ("createFriendNumber") and shows it; the other types it on this screen of their own
// device and sends it ("validateFriendNumber"); the server makes them friends and
// answers with a text that shows as a notice. A new code can be asked for only after a
// countdown of 300 seconds.
class FaceAddFriendViewController : public BaseViewController
{
    Q_OBJECT
public:
    static constexpr int kCountDownSeconds = 300;

    explicit FaceAddFriendViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    // The create button: asks for a code.
    void creatorCodeBtn();
    // One second of the countdown.
    void timeFireMethod();
    // The lower button: switches to typing a code (and from then on sends it too).
    void writeCodeBtn();
    // Sends the typed code.
    void addFriend();

    QWidget *codeImage() const { return m_codeImage; }
    QLabel *codeLabel() const { return m_codeLabel; }
    QLineEdit *writeCodeText() const { return m_writeCodeText; }
    QLabel *promptLabel1() const { return m_promptLabel1; }
    QLabel *promptLabel2() const { return m_promptLabel2; }
    QPushButton *creatorCodeButton() const { return m_creatorCodeBtn; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QPushButton *writeCodeButton() const { return m_writeCodeBtn; }
    int secondsCountDown() const { return m_secondsCountDown; }
    // The countdown's timer; it belongs to the screen and goes with it.
    QTimer *countDownTimer() const { return m_countDownTimer; }

    // Tests: the tick's interval in milliseconds (one second by default).
    static void setTickInterval(int milliseconds);

private:
    QWidget *m_codeImage = nullptr;
    QLabel *m_codeLabel = nullptr;
    QLineEdit *m_writeCodeText = nullptr;
    QLabel *m_promptLabel1 = nullptr;
    QLabel *m_promptLabel2 = nullptr;
    QPushButton *m_creatorCodeBtn = nullptr;
    QLabel *m_timeLabel = nullptr;
    QPushButton *m_writeCodeBtn = nullptr;
    int m_secondsCountDown = 0;
    QTimer *m_countDownTimer = nullptr;
    bool m_addFriendAttached = false;
};

#pragma once

#include "widgets/screen/BaseViewController.h"

class Switch;

// "消息提醒": sound and vibration for new messages (read by the main tab controller)
// and the picture-download preference, each kept as "ON" or "OFF".
class MessageRemindViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit MessageRemindViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Any switch changed: all three values are written.
    void switchBtn();

    Switch *voiceRemindSwitchBtn() const { return m_voice; }
    Switch *vibrationRemindSwitchBtn() const { return m_vibration; }
    Switch *pictureRemindSwitchBtn() const { return m_picture; }

private:
    Switch *m_voice = nullptr;
    Switch *m_vibration = nullptr;
    Switch *m_picture = nullptr;
};

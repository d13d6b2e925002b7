#pragma once

#include "widgets/screen/BaseViewController.h"

class QPlainTextEdit;
class QPushButton;

// "意见反馈": the user's text goes to the server with "submitFeedBack"; after an
// accepted submission the public accounts and apps are reloaded ("queryApps").
class FeedbackViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit FeedbackViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void submit();
    // Reloads the public accounts and apps and the app categories (PublicRoads::refreshApps).
    void checkPublicToUpdate();

    QPlainTextEdit *feedbackTextView() const { return m_feedbackTextView; }
    QPushButton *submitButton() const { return m_submit; }

private:
    QPlainTextEdit *m_feedbackTextView = nullptr;
    QPushButton *m_submit = nullptr;
};

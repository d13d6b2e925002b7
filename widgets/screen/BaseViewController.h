#pragma once

#include "platform/NoticeOverlay.h"
#include "platform/ViewController.h"

#include <QPointer>
#include <QRect>

#include <functional>

class ImageView;
class QLabel;
class QPushButton;
class TableView;
class TapGestureRecognizer;

// The base of the application's screens: the orange title bar with its centred
// title and optional back arrow, the round head image with the user's name, the
// two swipes (right: back; down: close the keyboard), the back action that stays
// put while the screen holds a progress overlay, and the short warning notice.
class BaseViewController : public ViewController
{
    Q_OBJECT
public:
    explicit BaseViewController(QWidget *parent = nullptr);

    void addTitleBarWithBackBtn(const QString &title, bool needReturn);
    void addTitleBarWithBackBtn(const QString &title);
    // The body below the title bar: the screen's full width, from the bar's bottom edge
    // (DeviceMetrics::topBarHeight()) down to the bottom of the screen.
    static QRect bodyFrame();
    void addHeadImage();
    void refreshImagehead();
    // Opens the head-image editor (Routes::headImageEditor) on the main stack.
    virtual void chickHeadImage();
    // Back: pops the main drawer's stack, animated, unless an overlay tagged 68338 is in the view.
    virtual void btnBack();
    // The down swipe: ends editing in this screen, closing its keyboard.
    virtual void handleSwipeFrom();
    // Ends editing in the whole window.
    void closeKeyboard();
    // A tap on the screen that closes the keyboard: the one way for a screen to have
    // one. Taps that land on a text input, or inside one, are left to the input, so a
    // click into a field puts the cursor there and keeps it. `onTap` runs instead of
    // the default, which ends editing in this screen. Touches still reach the views.
    TapGestureRecognizer *addKeyboardDismissTap(std::function<void()> onTap = {});
    // Whether the widget or one it lies in takes typed text (a line or text editor, a
    // spin box, an editable combo box, or any widget that takes input-method text).
    static bool isInTextInput(const QWidget *widget);
    // The warning notice: "icon_warning" over the text, centred, 0.8 s.
    virtual void showAlertHUD(const QString &text);
    void setExtraCellLineHidden(TableView *table);
    // Takes this screen, and whatever lies over it, off its stack (its own or the main
    // drawer's), animated. Answers the screen then on top, or none when this screen was
    // not in a stack or was its root.
    ViewController *closeScreen();

    QWidget *titlebar() const { return m_titlebar; }
    QLabel *labelTitle() const { return m_labelTitle; }
    QPushButton *btnHeadImageBtn() const { return m_btnHeadImageBtn; }
    ImageView *imHeadImage() const { return m_imHeadImage; }
    QLabel *labelName() const { return m_labelName; }
    NoticeOverlay *noticeOverlay() const { return m_notice; }

    // The head image's address: "LOGIN_USER_HEADIMG" as is when it begins with
    // "http", else appended to the file-engine URL.
    static QString headImageUrl();

    void viewDidLoad() override;

private:
    QWidget *m_titlebar = nullptr;
    QLabel *m_labelTitle = nullptr;
    QPushButton *m_btnHeadImageBtn = nullptr;
    ImageView *m_imHeadImage = nullptr;
    QLabel *m_labelName = nullptr;
    QPointer<NoticeOverlay> m_notice;
};

/*
 * Lays out the input bar at the foot of a chat and switches it between typing, emoticons and
 * hold-to-talk. Keyboard and emoticon panel exclude each other, and each change of either ends in
 * takeBottom, which moves the bar and reports the height taken. Changes of the text end in
 * textViewDidChange, which chooses between the send and picture buttons. The mode is kept in
 * m_keyboardShown and in which widgets are hidden, so the order of hiding and showing matters.
 * Sending, pictures and recordings leave the bar as signals.
 */
#include "messaging/ChatInputBar.h"

#include "platform/DeviceMetrics.h"
#include "platform/PictureButton.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/chat/EmoticonText.h"

#include <QFocusEvent>
#include <QTextEdit>

namespace {
// Holds the 40-high controls with 5 above and 5 below.
constexpr int kBarHeight = 50;
// Serves both as the panel's height and as the space the bar clears for it, so their edges meet.
constexpr int kPanelHeight = 160;

int screenWidth()
{
    return int(DeviceMetrics::screenSize().width());
}

int screenHeight()
{
    return int(DeviceMetrics::screenSize().height());
}
} // namespace

ChatInputBar::ChatInputBar(BaseViewController *screen, bool switchesMenu)
    : StretchableImageView(screen)
    , m_screen(screen)
    , m_switchesMenu(switchesMenu)
{
    const int W = screenWidth();
    const int H = screenHeight();
    setObjectName(QStringLiteral("chatBar"));
    setImageNamed(QStringLiteral("message_chat_input_back.png"), 0, 0);
    setGeometry(0, H - kBarHeight, W, kBarHeight);

    const auto imageButton = [this](const QString &image, const QRect &frame, const QString &name) {
        auto *button = new PictureButton(this);
        button->setObjectName(name);
        button->setGeometry(frame);
        button->setBackgroundImageNamed(image);
        return button;
    };
    // The menu variant starts with the picture that setMenuShown(true) sets.
    m_switchButton = imageButton(switchesMenu ? QStringLiteral("mmfooter_listtotexticon_normal")
                                              : QStringLiteral("chatting_setmode_voice_btn_normal"),
                                 QRect(5, 5, 40, 40), QStringLiteral("switchButton"));
    connect(m_switchButton, &QAbstractButton::clicked, this, [this]() { switchButtonClicked(); });

    // 145 is 50 on the left and 95 on the right. At a width of 375 the input is 230 wide and ends
    // at 280, the face button spans 285 to 325 and the picture button 330 to 370.
    const int inputWidth = W - 145;
    m_chatInput = new QTextEdit(this);
    m_chatInput->setObjectName(QStringLiteral("chatInput"));
    // Pasted formatting is dropped, so what the user sees matches the plain text that text()
    // returns.
    m_chatInput->setAcceptRichText(false);
    m_chatInput->setGeometry(50, 5, inputWidth, 40);
    QFont inputFont = m_chatInput->font();
    inputFont.setPixelSize(16);
    m_chatInput->setFont(inputFont);
    m_chatInput->setStyleSheet(QStringLiteral("QTextEdit { background: white; border: 1px solid rgb(210,210,210); border-radius: 4px; }"));
    connect(m_chatInput, &QTextEdit::textChanged, this, [this]() { textViewDidChange(); });
    // The keyboard follows the input's focus.
    m_chatInput->installEventFilter(this);

    m_sayButton = new PictureButton(this);
    m_sayButton->setObjectName(QStringLiteral("sayButton"));
    // Lies over both the input and the face button: at a width of 375 it spans 50 to 325 and
    // leaves the picture button free.
    m_sayButton->setGeometry(50, 5, W - 100, 40);
    m_sayButton->setBackgroundImageNamed(QStringLiteral("btn_disable_normal.png"), 10, 10);
    m_sayButton->setText(QStringLiteral("按住 说话"));
    m_sayButton->setTitleColor(QColor(80, 80, 80));
    QFont sayFont = m_sayButton->font();
    sayFont.setPixelSize(15);
    m_sayButton->setFont(sayFont);
    m_sayButton->hide();

    m_faceBtn = imageButton(QStringLiteral("emji_normal"), QRect(inputWidth + 55, 5, 40, 40), QStringLiteral("faceBtn"));
    m_faceBtn->setHighlightedBackgroundImageNamed(QStringLiteral("emji_normal"));
    connect(m_faceBtn, &QAbstractButton::pressed, this, [this]() { toggleFaceView(); });
    m_pictureBtn = imageButton(QStringLiteral("send_picture_btn_press"), QRect(inputWidth + 100, 5, 40, 40),
                               QStringLiteral("pictureBtn"));
    m_pictureBtn->setHighlightedBackgroundImageNamed(QStringLiteral("send_picture_btn_normal"));
    connect(m_pictureBtn, &QAbstractButton::pressed, this, &ChatInputBar::pictureRequested);

    m_sendButton = new PictureButton(this);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    // The same rectangle as the picture button, so only one of the two may show at a time;
    // textViewDidChange sees to that while the user types.
    m_sendButton->setGeometry(inputWidth + 100, 5, 40, 40);
    m_sendButton->setText(QStringLiteral("发送"));
    m_sendButton->setTitleColor(QColor(211, 231, 254));
    QFont sendFont = m_sendButton->font();
    sendFont.setPixelSize(15);
    m_sendButton->setFont(sendFont);
    m_sendButton->setBackgroundImageNamed(QStringLiteral("blue_btn_normal"), 20, 20);
    m_sendButton->setHighlightedBackgroundImageNamed(QStringLiteral("blue_btn_press"), 20, 20);
    connect(m_sendButton, &QAbstractButton::clicked, this, &ChatInputBar::sendTextRequested);
    m_sendButton->hide();
    show();

    // The emoticon panel and the hold-to-talk overlay lie on the screen, outside the
    // bar's frame, each made when first wanted: most chats never open the panel nor
    // hold to talk, and their pictures and pages of buttons would be made with every
    // chat.
}

// Runs on each switch to talking, so it has to make the view once and then return early.
void ChatInputBar::makeRecordView()
{
    if (m_mp3RecordView)
        return;
    const int W = screenWidth();
    const int H = screenHeight();
    // On a screen 375 by 667 the fractions are cut to a view at (93, 222), 187 wide and 166 high.
    m_mp3RecordView = new MessageAudioTZMView(QRect(int(W * 0.25), H / 3, int(W * 0.5), int(H * 0.25)), m_screen);
    m_mp3RecordView->setObjectName(QStringLiteral("mp3RecordView"));
    m_mp3RecordView->setSayButtonAction(m_sayButton);
    m_mp3RecordView->setDelegate(this);
    m_mp3RecordView->hide();
}

// The panel and the overlay were handed the screen, not the bar, so Qt's clean-up of the bar's own
// children does not reach them and they are deleted here.
ChatInputBar::~ChatInputBar()
{
    // Neither reports to a bar that is going.
    if (m_faceView) {
        m_faceView->setDelegate(nullptr);
        delete m_faceView;
    }
    if (m_mp3RecordView) {
        m_mp3RecordView->setDelegate(nullptr);
        delete m_mp3RecordView;
    }
}

QString ChatInputBar::text() const
{
    return m_chatInput->toPlainText();
}

void ChatInputBar::clearText()
{
    m_chatInput->clear();
    // Settles the buttons whether or not clear() signalled a change; a second run only reads the
    // text again and gives the same result.
    textViewDidChange();
}

bool ChatInputBar::eventFilter(QObject *watched, QEvent *event)
{
    // Focus stands in for the keyboard: gaining it counts as a keyboard of height 0, which closes
    // the panel and puts the bar at the bottom. Losing it counts only while the keyboard is noted
    // as shown.
    if (watched == m_chatInput && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The window coming and going takes no keyboard away, and brings none.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (event->type() == QEvent::FocusIn)
                keyboardWillShow(0);
            else if (m_keyboardShown)
                keyboardWillHide();
        }
    }
    // The focus events are only watched here; the base class decides whether they go on to the
    // input.
    return StretchableImageView::eventFilter(watched, event);
}

void ChatInputBar::takeBottom(int points)
{
    // With a height of 667 and 160 points taken, the bar's top is at 457 and its lower edge at
    // 507, where the panel begins. It is in place before the signal goes out.
    setGeometry(0, screenHeight() - kBarHeight - points, screenWidth(), kBarHeight);
    emit bottomTaken(points);
}

bool ChatInputBar::faceViewShown() const
{
    // isHidden() asks about the panel's own state; isVisible() would also be false whenever the
    // screen around it is not showing.
    return m_faceView && !m_faceView->isHidden();
}

void ChatInputBar::keyboardWillShow(int height)
{
    m_keyboardShown = true;
    // Hidden directly, because hideFaceView would first drop the bar to 0 and emit an extra
    // bottomTaken.
    if (m_faceView)
        m_faceView->hide();
    // A negative height counts as 0, so the bar never sinks below the screen's edge.
    takeBottom(std::max(height, 0));
}

void ChatInputBar::keyboardWillHide()
{
    m_keyboardShown = false;
    if (m_faceView)
        m_faceView->hide();
    takeBottom(0);
}

void ChatInputBar::hideFaceView()
{
    // Without this return, a call while the keyboard is up would pull the bar down to the bottom.
    if (!faceViewShown())
        return;
    m_faceView->hide();
    takeBottom(0);
}

void ChatInputBar::toggleFaceView()
{
    // Closing the keyboard can take the focus from the input and so run keyboardWillHide through
    // the event filter; the flag tested next tells whether that happened.
    m_screen->closeKeyboard();
    if (m_keyboardShown)
        keyboardWillHide(); // the keyboard was open without the input holding the focus
    if (faceViewShown()) {
        hideFaceView();
        return;
    }
    if (!m_faceView) {
        const int W = screenWidth();
        m_faceView = new ZBMessageManagerFaceView(QRect(0, screenHeight() - kPanelHeight, W, kPanelHeight), m_screen);
        m_faceView->setObjectName(QStringLiteral("faceView"));
        m_faceView->setDelegate(this);
        m_faceView->hide();
    }
    // Coming from an open keyboard, listeners hear bottomTaken twice: 0 as it closes, then 160
    // here.
    takeBottom(kPanelHeight);
    m_faceView->show();
    // The panel shares the screen with other widgets and has to lie on top of them.
    m_faceView->raise();
}

// Changes the picture alone. In the menu variant a press only emits menuSwitchPressed, so the
// picture stays as it was until this is called.
void ChatInputBar::setMenuShown(bool shown)
{
    m_switchButton->setBackgroundImageNamed(shown ? QStringLiteral("mmfooter_listtotexticon_normal")
                                                  : QStringLiteral("mmfooter_texttolisticon_normal"));
}

void ChatInputBar::switchButtonClicked()
{
    if (m_switchesMenu) {
        emit menuSwitchPressed();
        return;
    }
    // The say button's hidden state is the mode itself: hidden means typing, shown means talking.
    if (m_sayButton->isHidden()) {
        m_switchButton->setBackgroundImageNamed(QStringLiteral("chatting_setmode_keyboard_btn_normal"));
        m_screen->closeKeyboard();
        // Emoticons have nowhere to go while the input is away.
        hideFaceView();
        makeRecordView();
        m_sayButton->show();
        m_pictureBtn->show();
        m_chatInput->hide();
        m_sendButton->hide();
        m_faceBtn->hide();
    } else {
        m_switchButton->setBackgroundImageNamed(QStringLiteral("chatting_setmode_voice_btn_normal"));
        m_sayButton->hide();
        m_sendButton->hide();
        // Has to come before textViewDidChange, which does nothing while the input is hidden.
        m_chatInput->show();
        m_pictureBtn->show();
        m_faceBtn->show();
        textViewDidChange(); // a text typed before still offers the send button
    }
}

void ChatInputBar::textViewDidChange()
{
    // In talking mode a change of the text, for instance by clearText, must not bring the send
    // button back.
    if (m_chatInput->isHidden())
        return;
    // Blanks and line breaks alone count as empty, so an input of two spaces still offers the
    // picture button.
    const bool empty = m_chatInput->toPlainText().trimmed().isEmpty();
    m_sendButton->setVisible(!empty);
    m_pictureBtn->setVisible(empty);
}

// Works at the end of the text, wherever the cursor stands: an emoticon is appended, a delete
// takes the last character as EmoticonText counts it.
void ChatInputBar::sendTheFaceStr(const std::optional<QString> &faceStr, bool isDelete)
{
    const QString text = m_chatInput->toPlainText();
    if (isDelete) {
        if (text.isEmpty())
            return;
        m_chatInput->setPlainText(EmoticonText::removingLastCharacter(text));
    } else if (faceStr) {
        m_chatInput->setPlainText(text + *faceStr);
    } else {
        return; // a picture the map does not name
    }
    // setPlainText puts the cursor back at the start, and the next typed letter would land before
    // the text.
    m_chatInput->moveCursor(QTextCursor::End);
    textViewDidChange();
}

void ChatInputBar::onRecordComplete(const QUrl &fileUrl, int seconds)
{
    // The length is passed on unjudged; ChatComposer::sendVoiceClip ignores clips under one
    // second.
    emit voiceRecorded(fileUrl, seconds);
}

void ChatInputBar::onRecordFailed(const QString &notice)
{
    emit recordFailed(notice);
}

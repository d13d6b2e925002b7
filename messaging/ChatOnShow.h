#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// Whether a chat is the screen on show, told to the store (ChatSessions::beginShowing,
// endShowing): what the user has before his eyes is read, so the session's count is
// cleared when the chat comes on show and the messages taken in while it stays on show
// add nothing unread, whatever ends the application afterwards.
//
// On show means: the chat is the screen shown on its stack (pushed, or uncovered when
// the screen over it leaves) and its window is in front: the active window of an active
// application, shown and not minimized. A window that is merely shown may stand behind
// other windows, on another desktop or under a locked screen, where nobody reads it: a
// chat covered by another screen, or in a window that is not in front, counts its
// messages as any closed chat does; coming on show again (the window activated, the
// application in front) clears them.
class ChatOnShow : public QObject
{
    Q_OBJECT
public:
    // Follows `screen` (the chat) and its window.
    explicit ChatOnShow(QWidget *screen);
    // Ends what it told the store.
    ~ChatOnShow() override;

    // The session the chat shows; told once, when the chat has found it.
    void setSessionId(const QString &sessionId);
    // The chat became the screen shown on its stack, or stopped being it.
    void setAppeared(bool appeared);

    bool isOnShow() const { return m_onShow; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    bool windowInFront() const;

    QWidget *m_screen;
    QPointer<QWidget> m_window;
    QString m_sessionId;
    QString m_mark; // of the store's mark while on show
    bool m_appeared = false;
    bool m_onShow = false;
};

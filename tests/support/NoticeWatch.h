#pragma once

#include "platform/NoticeOverlay.h"
#include "platform/ProgressHUD.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// Watches the notices that show in one window, for as long as it lives: at the moment
// each of them shows, its text and how many progress overlays are still in sight in the
// window (shown, or fading out).
class NoticeWatch : public QObject
{
public:
    struct Seen
    {
        QString text;
        int overlaysInSight = 0;
    };

    explicit NoticeWatch(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~NoticeWatch() override { qApp->removeEventFilter(this); }
    NoticeWatch(const NoticeWatch &) = delete;
    NoticeWatch &operator=(const NoticeWatch &) = delete;

    const QList<Seen> &seen() const { return m_seen; }
    // The texts of the notices that showed beside an overlay in sight.
    QStringList notAlone() const
    {
        QStringList texts;
        for (const Seen &notice : m_seen)
            if (notice.overlaysInSight > 0)
                texts.append(notice.text);
        return texts;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !m_window)
            return false;
        auto *notice = qobject_cast<NoticeOverlay *>(watched);
        if (!notice || notice->window() != m_window)
            return false;
        int inSight = 0;
        for (const ProgressHUD *overlay : m_window->findChildren<ProgressHUD *>())
            if (overlay->isVisible())
                ++inSight;
        m_seen.append({notice->text(), inSight});
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QList<Seen> m_seen;
};

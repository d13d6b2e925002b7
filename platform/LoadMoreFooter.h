#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class ScrollView;

// The pull-up "load more" footer of a list: it sits below the list's content; a
// drag that pulls it fully into sight and lets go starts refreshing and runs the
// action; the owner calls endRefreshing when the page has come.
class LoadMoreFooter : public QWidget
{
    Q_OBJECT
public:
    enum State { Normal, Pulling, Refreshing };
    // How far past the end the list must be pulled: the footer's height.
    static constexpr int kHeight = 50;

    explicit LoadMoreFooter(ScrollView *list);

    void setAction(std::function<void()> action) { m_action = std::move(action); }
    State state() const { return m_state; }
    void beginRefreshing();
    void endRefreshing();
    QString text() const;

private:
    void place();
    void setState(State state);

    QPointer<ScrollView> m_list;
    QLabel *m_label;
    State m_state = Normal;
    std::function<void()> m_action;
};

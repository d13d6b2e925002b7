#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class ActivityIndicatorView;
class PullRefreshHeaderView;
class QLabel;
class ScrollView;

// What a pull-down header asks of its owner.
class PullRefreshHeaderDelegate
{
public:
    virtual ~PullRefreshHeaderDelegate() = default;
    // The list was let go pulled down past the threshold.
    virtual void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView *header) = 0;
    // Whether a load runs now (a pull while one runs starts none, unless this says no).
    virtual bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView *header) = 0;
    // The time shown under the state text.
    virtual QDateTime refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView *header) = 0;
};

// The pull-down-to-refresh header of a list: it sits just above the list's content,
// follows the content as the user pulls it down, says "下拉获取历史消息" until the pull
// reaches the threshold and "松开后刷新" beyond it, and when let go there tells its
// delegate and shows "加载中..." with a spinner, keeping itself in sight, until the
// owner says loading has finished. Beneath the state it shows "最近更新: " and the
// delegate's time in the locale's short date and time.
//
// It is a child of the scroll view (not of its content, which clips what lies above
// it); the owner forwards the view's scrolling and the end of each drag.
class PullRefreshHeaderView : public QWidget
{
    Q_OBJECT
public:
    enum State { Normal, Pulling, Loading };
    // How far the list must be pulled down, and how much of the header stays in
    // sight while loading, in points.
    static constexpr qreal kTriggerDistance = 65;
    static constexpr qreal kLoadingInset = 60;

    // `frame` in the scroll view's coordinates when its content is at offset 0.
    PullRefreshHeaderView(const QRect &frame, ScrollView *scrollView);

    void setDelegate(PullRefreshHeaderDelegate *delegate) { m_delegate = delegate; }
    State state() const { return m_state; }
    QString statusText() const;
    QString lastUpdatedText() const;

    // Asks the delegate for the time and shows it.
    void refreshLastUpdatedDate();
    void refreshScrollViewDidScroll(ScrollView *scrollView);
    void refreshScrollViewDidEndDragging(ScrollView *scrollView);
    // Back to the normal state, the list to its place.
    void refreshScrollViewDataSourceDidFinishedLoading(ScrollView *scrollView);

    // The texts of the states (tests).
    static QString textFor(State state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setState(State state);
    void follow(ScrollView *scrollView);
    bool delegateIsLoading();

    PullRefreshHeaderDelegate *m_delegate = nullptr;
    State m_state = Normal;
    int m_restingTop = 0;
    QLabel *m_statusLabel;
    QLabel *m_lastUpdatedLabel;
    ActivityIndicatorView *m_spinner;
};

#pragma once

#include "messaging/ZBFaceView.h"

#include <QList>
#include <QWidget>

#include <optional>

class PageControl;
class ScrollView;

class ZBMessageManagerFaceViewDelegate
{
public:
    virtual ~ZBMessageManagerFaceViewDelegate() = default;
    // An emoticon's token to add to the input, or the delete key (no token, isDelete).
    virtual void sendTheFaceStr(const std::optional<QString> &faceStr, bool isDelete) = 0;
};

// The emoticon panel that takes the keyboard's place under the chat's input bar: six
// pages of twenty emoticons and a delete key, swiped sideways, with a page indicator.
class ZBMessageManagerFaceView : public QWidget, public ZBFaceViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kPages = 6;
    static constexpr int kIndicatorHeight = 30;

    explicit ZBMessageManagerFaceView(const QRect &frame, QWidget *parent = nullptr);

    // The delegate (the chat screen) is not owned; it outlives its panel.
    void setDelegate(ZBMessageManagerFaceViewDelegate *delegate) { m_delegate = delegate; }
    ZBMessageManagerFaceViewDelegate *delegate() const { return m_delegate; }

    PageControl *pageControl() const { return m_pageControl; }
    ScrollView *scrollView() const { return m_scrollView; }
    QList<ZBFaceView *> pages() const { return m_pages; }

    // Moves the page indicator to the page the scrolling shows.
    void scrollViewDidScroll(ScrollView *scrollView);
    void didSelectFace(const std::optional<QString> &faceStr, bool isDelete) override;

private:
    void setup();

    ZBMessageManagerFaceViewDelegate *m_delegate = nullptr;
    ScrollView *m_scrollView = nullptr;
    PageControl *m_pageControl = nullptr;
    QList<ZBFaceView *> m_pages;
};

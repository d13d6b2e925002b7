#pragma once

#include "widgets/screen/BaseViewController.h"

class PageControl;
class ScrollView;

// The intro pages of the first start: three full-screen pictures side by side in a
// paging view. A tap while the third is shown marks the intro as seen and opens the
// tourist screen.
class InfomationViewController : public BaseViewController
{
    Q_OBJECT
public:
    static constexpr int kPageCount = 3;

    explicit InfomationViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void scrollViewDidScroll();
    void lastonClick();

    // "pic%d.png", or "pic%d-568h.png" on screens taller than 480 points.
    static QString pictureName(int page);

    ScrollView *scrollView() const { return m_scrollView; }
    PageControl *pageControl() const { return m_pageControl; }

private:
    ScrollView *m_scrollView = nullptr;
    PageControl *m_pageControl = nullptr;
};

/*
 * Shows a row of full-width pictures the user swipes through, with a page control over them, and
 * leaves on a tap once the last one is reached. viewDidLoad builds both widgets and wires the two
 * inputs. Scrolling turns the offset into a page number stored in the page control, and the tap
 * handler reads that number back instead of looking at the offset. The page control is thus the
 * single record of where the user is.
 */
#include "shell/InfomationViewController.h"

#include "base/UserDefaults.h"
#include "data/SettingsKeys.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PageControl.h"
#include "platform/ScrollView.h"
#include "public/TouristViewController.h"

#include <cmath>

InfomationViewController::InfomationViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

QString InfomationViewController::pictureName(int page)
{
    if (DeviceMetrics::screenSize().height() > 480)
        return QStringLiteral("pic%1-568h.png").arg(page);
    return QStringLiteral("pic%1.png").arg(page);
}

void InfomationViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    const int W = width();
    const int H = height();

    m_scrollView = new ScrollView(this);
    m_scrollView->setGeometry(0, -20, W, H + 20);
    m_scrollView->setContentSize(QSizeF(kPageCount * W, 0));
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    connect(m_scrollView, &ScrollView::didScroll, this, &InfomationViewController::scrollViewDidScroll);

    // The scroll view starts at -20, so a picture at y 20 begins at the screen's top edge, and one
    // at y 0 begins 20 above it.
    const int y = DeviceMetrics::isAboveSeven() ? 0 : 20;
    for (int i = 1; i <= kPageCount; ++i) {
        auto *picture = new ImageView(ImageNamed::image(pictureName(i)), m_scrollView->contentView());
        picture->setObjectName(QStringLiteral("page%1").arg(i));
        picture->setGeometry(W * (i - 1), y, W, H);
        picture->show();
    }

    auto *tap = new TapGestureRecognizer(m_scrollView);
    connect(tap, &GestureRecognizer::recognized, this, &InfomationViewController::lastonClick);

    m_pageControl = new PageControl(this);
    m_pageControl->setGeometry(int(W * 0.5) - 75, H - 20 - 25, 150, 50);
    m_pageControl->setNumberOfPages(kPageCount);
    // It lies over the scroll view, so without this it would take the taps meant for the
    // recognizer below.
    m_pageControl->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrollView->show();
    m_pageControl->show();
}

void InfomationViewController::scrollViewDidScroll()
{
    // Rounds down: at a width of 320, offset 319 is still page 0 and 320 is page 1.
    const int page = int(std::floor(m_scrollView->contentOffset().x() / m_scrollView->width()));
    m_pageControl->setCurrentPage(page);
}

void InfomationViewController::lastonClick()
{
    if (m_pageControl->currentPage() != kPageCount - 1)
        return;
    // Set before the push, and even without a navigation controller, because the launch routing
    // reads it to skip these pages.
    UserDefaults::standard().setValue(SettingsKeys::kNoNeedInfo, true); // saved at once
    if (NavigationController *nav = navigationController())
        nav->pushViewController(new TouristViewController, true);
}

/*
 * Stacks the entry buttons below the top bar and turns mouse input into two kinds of report. A
 * clicked button goes through chooseBtn to the delegate, and the button's tag is what
 * screenForEntry takes to make the matching screen; a release elsewhere on the view becomes
 * touchUpInside. Titles, tags and the switch are tied only by position, so they have to change
 * together.
 */
#include "me/AddButtonPullDownView.h"

#include "me/FeedbackViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ViewTags.h"
#include "widgets/screen/Routes.h"

#include <QMouseEvent>
#include <QPushButton>

AddButtonPullDownView::AddButtonPullDownView(const QRect &frame, QWidget *parent)
    : QWidget(parent)
{
    setGeometry(frame);
    const int W = int(DeviceMetrics::screenSize().width());
    const int b = DeviceMetrics::topBarHeight();
    const QStringList titles = entryTitles();
    const QString background = ImageNamed::exists(QStringLiteral("messagehead2"))
                                   ? QStringLiteral("border-image: url(:/images/messagehead2.svg);")
                                   : QString();
    for (int i = 0; i < titles.size(); ++i) {
        auto *button = new QPushButton(titles.at(i), this);
        ViewTags::setTag(button, i);
        // Entries line up with the right edge of the screen, 40 apart: entry 2 starts at b + 80.
        // The view's own frame has to reach that far, since Qt clips children to their parent.
        button->setGeometry(W - kEntryWidth, i * kEntryHeight + b, kEntryWidth, kEntryHeight);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: white; background: grey; border: none; font-size: 15px; %1 }")
                .arg(background));
        connect(button, &QPushButton::clicked, this, [this, button] { chooseBtn(button); });
        m_buttons.append(button);
        // The separator covers the bottom line of its button.
        auto *separator = new QWidget(this);
        separator->setGeometry(W - kEntryWidth, (i + 1) * kEntryHeight + b - 1, kEntryWidth, 1);
        separator->setStyleSheet(QStringLiteral("background: white;"));
        separator->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QStringList AddButtonPullDownView::entryTitles()
{
    return {QStringLiteral("创建群"), QStringLiteral("创建讨论组"), QStringLiteral("添加联系人"), QStringLiteral("扫一扫"),
            QStringLiteral("意见反馈")};
}

void AddButtonPullDownView::chooseBtn(QAbstractButton *button)
{
    // Without a delegate the press is dropped.
    if (m_delegate)
        m_delegate->chooseBtn(button);
}

ViewController *AddButtonPullDownView::screenForEntry(int tag)
{
    switch (tag) {
    case 0:
        return Routes::foundGroup();
    case 1:
        return Routes::foundDiscussionGroup();
    case 2:
        return Routes::addFriend();
    case 3:
        return Routes::scan();
    case 4:
        return new FeedbackViewController;
    default:
        return nullptr;
    }
}

void AddButtonPullDownView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the parent widget and makes this view the one that
    // receives the release.
    event->accept();
}

void AddButtonPullDownView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A press that is dragged off the view before the release reports nothing.
    if (rect().contains(event->position().toPoint()))
        emit touchUpInside();
}

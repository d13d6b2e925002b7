#include "me/AboutViewController.h"

#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"

#include <QLabel>

namespace {
const QString kOrange = QStringLiteral("rgb(255,135,30)");

// The parent owns the label. show() is called because a child added to an already visible widget
// otherwise stays hidden.
QLabel *line(QWidget *parent, const QString &text, const QRect &frame, int pixelSize, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kOrange));
    label->show();
    return label;
}
}

AboutViewController::AboutViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void AboutViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AboutViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("关于"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    // Before the page has been given a size its height can be 0, so the screen's height is used
    // then.
    const int H = height() > 0 ? height() : int(DeviceMetrics::screenSize().height());

    auto *logo = new ImageView(ImageNamed::image(QStringLiteral("about_log.png")), this);
    logo->setContentMode(ImageView::ScaleAspectFit);
    logo->setGeometry(0, DeviceMetrics::isAboveSeven() ? 104 : 84, W, 250);
    logo->show();

    m_version = line(this, QStringLiteral("掌上星园(v%1)").arg(QLatin1String(kVersion)), QRect(10, H - 100, W - 20, 21), 14,
                     true);
    auto *rule = new QLabel(this);
    // QRect's bottom() is top + height - 1, hence the + 1 before the 5-pixel gap: with H = 600 the
    // version covers y 500 to 520 and the rule lies at 526.
    rule->setGeometry(0, m_version->geometry().bottom() + 1 + 5, W, 1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(kOrange));
    rule->show();
    QLabel *chinese = line(this, QStringLiteral("星园大学网络信息中心 版权所有"),
                           QRect(50, rule->geometry().bottom() + 1 + 5, W - 100, 15), 12, false);
    line(this, QStringLiteral("Copyright © 星园大学 All Rights Reserved"),
         QRect(0, chinese->geometry().bottom() + 1 + 5, W, 15), 12, false);
}

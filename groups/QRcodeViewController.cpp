/*
 * Shows one picture in a fixed 100 by 100 box, paints the whole view half black behind it and
 * closes itself on a mouse press. The address must be set before viewDidLoad runs, because the
 * picture is requested once, there.
 */
#include "groups/QRcodeViewController.h"

#include "data/FileAddress.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"

#include "ui_QRcodeViewBOdy.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBoxSide = 100;
}

QRcodeViewController::QRcodeViewController(QWidget *parent)
    : ViewController(parent)
    , m_ui(std::make_unique<Ui::QRcodeViewBOdy>())
{
    setModalTransitionStyle(CrossDissolve);
}

QRcodeViewController::~QRcodeViewController() = default;

// m_ui exists from the constructor on, but its widgets only after setupUi, so m_body serves as the
// sign that they can be handed out.
ImageView *QRcodeViewController::headImg() const { return m_body ? m_ui->headImg : nullptr; }
ImageView *QRcodeViewController::QRcodeImg() const { return m_body ? m_ui->QRcodeImg : nullptr; }

QString QRcodeViewController::imageUrl() const
{
    return FileAddress::absoluteUrl(m_strurl);
}

void QRcodeViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setAttribute(Qt::WA_TranslucentBackground);
    const QSizeF screen = DeviceMetrics::screenSize();
    const int s = DeviceMetrics::isAboveSeven() ? 20 : 0;
    // With a 375 by 667 screen and s = 20, x is 275 / 2 cut to 137 and y is (667 - 44 - 20 - 100)
    // / 2 cut to 251.
    m_body->setGeometry(int((screen.width() - kBoxSide) / 2), int((screen.height() - 44 - s - kBoxSide) / 2), kBoxSide,
                        kBoxSide);
    m_ui->QRcodeImg->setCornerRadius(8);
    m_ui->QRcodeImg->setContentMode(ImageView::ScaleAspectFit);
    ImageLoader::sharedManager().setImageWithURL(m_ui->QRcodeImg, imageUrl(), QStringLiteral("empty_photo"));
    m_body->show();
}

void QRcodeViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

void QRcodeViewController::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    dismissViewControllerAnimated(true);
}

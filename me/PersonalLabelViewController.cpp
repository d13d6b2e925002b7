/*
 * Turns the stored tags text into round buttons and hands them to a TagSphereView, whose timer
 * does the turning. A button's pressed signal stops the timer and enlarges it; its clicked signal
 * brings it back to normal size and then restarts the timer. Both go through scaleLabel, which
 * animates the scale the sphere keeps for a tag and leaves the button's geometry to the sphere.
 * The tags are read once, in viewDidLoad, which must also have made the sphere before a press is
 * handled.
 */
#include "me/PersonalLabelViewController.h"

#include "data/UserSettings.h"
#include "me/AddPersonalLabelViewController.h"
#include "platform/Animations.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/TagSphereView.h"
#include "platform/UiLog.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProfileText.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVariantAnimation>

namespace {
constexpr int kTitlePixels = 24;

// A label on the sphere: a filled circle with the label's text wrapped at words. It
// draws itself at whatever size the sphere gives it, text and all.
class LabelBubble : public QAbstractButton
{
public:
    LabelBubble(const QString &title, const QColor &colour, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_colour(colour)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Without focus, pressing a label leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        resize(PersonalLabelViewController::kLabelSide, PersonalLabelViewController::kLabelSide);
    }
    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The smaller side keeps the shape a circle in a widget that is not square: 80 by 60 gives
        // a circle of 60 starting at x 10.
        const qreal side = std::min(width(), height());
        if (side <= 0)
            return;
        // An enlarged label 120 wide gives 120 / 60 = 2, so its 24-pixel text is drawn at 48 and
        // breaks at the same words as before.
        const qreal scale = side / PersonalLabelViewController::kLabelSide;
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawEllipse(circle);
        // Set after the circle is filled, so the circle keeps its smooth edge, and before the
        // translation, because the region is in widget coordinates. It cuts off text too long for
        // the circle.
        painter.setClipRegion(QRegion(circle.toRect(), QRegion::Ellipse));
        // Drawn in the label's own 60-point space, so the text keeps to its circle.
        painter.translate(circle.topLeft());
        painter.scale(scale, scale);
        QFont f = font();
        f.setPixelSize(kTitlePixels);
        painter.setFont(f);
        painter.setPen(Qt::darkGray);
        const QRectF box(0, 0, PersonalLabelViewController::kLabelSide, PersonalLabelViewController::kLabelSide);
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, text());
    }

private:
    QColor m_colour;
};

// A colour of three random channels, each a whole hundredth from 0 to 0.99.
QColor randomColour()
{
    auto *random = QRandomGenerator::global();
    return QColor::fromRgbF(random->bounded(100) / 100.0f, random->bounded(100) / 100.0f,
                            random->bounded(100) / 100.0f, 1.0f);
}
}

PersonalLabelViewController::PersonalLabelViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void PersonalLabelViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("标签"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());

    m_sphereView = new TagSphereView(this);
    m_sphereView->setGeometry(0, DeviceMetrics::isAboveSeven() ? 114 : 94, W - 100, H - 49 - 50);

    const QStringList labels = ProfileText::splitLabels(UserSettings::tags());
    qCInfo(lcUi).noquote() << QStringLiteral("标签初始化大小：%1").arg(labels.size());
    QList<QWidget *> tags;
    for (const QString &label : labels) {
        // The colour is drawn afresh each time the screen is built, so a label does not keep its
        // colour between visits.
        auto *button = new LabelBubble(label, randomColour());
        // The captured button is also the sender, so the connection ends with it and the pointer
        // cannot outlive it.
        connect(button, &QAbstractButton::pressed, this, [this, button] { buttonPressed(button); });
        connect(button, &QAbstractButton::clicked, this, [this, button] { buttonPressed2(button); });
        tags.append(button);
    }
    m_sphereView->setCloudTags(tags);
    m_sphereView->show();

    m_userimage = new ImageView(m_sphereView);
    m_userimage->setGeometry(W / 2 - 50, H / 2 - 180, 50, 50);
    m_userimage->setCornerRadius(25);
    m_userimage->setContentMode(ImageView::Center);
    ImageLoader::sharedManager().setImageWithURL(m_userimage, headImageUrl(), QStringLiteral("empty_photo"));
    m_userimage->show();
    // The image is a child of the sphere like the labels; at the bottom of the stack it lets them
    // pass in front of it and take the presses.
    m_userimage->lower();

    QPalette pattern = palette();
    pattern.setBrush(QPalette::Window, QBrush(ImageNamed::pixmap(QStringLiteral("label_bg.jpg"))));
    setPalette(pattern);
    // Needed for the palette brush to be painted as this widget's background; the picture repeats
    // if the screen is larger.
    setAutoFillBackground(true);

    m_addLabelBtn = new QPushButton(titlebar());
    m_addLabelBtn->setObjectName(QStringLiteral("addLabelBtn"));
    m_addLabelBtn->setGeometry(255, titlebar()->y() + 30, 20, 20);
    m_addLabelBtn->setFlat(true);
    m_addLabelBtn->setCursor(Qt::PointingHandCursor);
    m_addLabelBtn->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-image: url(:/images/add_more.svg); }"));
    connect(m_addLabelBtn, &QPushButton::clicked, this, [this] { addLabelTapped(); });
    m_addLabelBtn->show();

    // Started last, when the labels and the image are in place.
    m_sphereView->timerStart();
}

// Empty before viewDidLoad has made the sphere. The cast goes to QAbstractButton because
// LabelBubble has no Q_OBJECT macro and cannot be the target of a qobject_cast.
QList<QAbstractButton *> PersonalLabelViewController::labelButtons() const
{
    QList<QAbstractButton *> buttons;
    if (m_sphereView)
        for (QWidget *tag : m_sphereView->tags())
            if (auto *button = qobject_cast<QAbstractButton *>(tag))
                buttons.append(button);
    return buttons;
}

void PersonalLabelViewController::scaleLabel(QAbstractButton *button, qreal to, std::function<void()> done)
{
    // Read from the sphere and not assumed to be 1 or 2, so the change starts from the size the
    // label has now.
    const qreal from = m_sphereView->tagScale(button);
    const int ms = Animations::duration(kPressMs);
    // With no time to animate, the end scale is set at once. done must still run, or the sphere
    // would stay stopped after a tap.
    if (ms <= 0) {
        m_sphereView->setTagScale(button, to);
        if (done)
            done();
        return;
    }
    // The label is the animation's parent, so the animation goes with it if the label is deleted
    // midway.
    auto *grow = new QVariantAnimation(button);
    grow->setDuration(ms);
    grow->setStartValue(from);
    grow->setEndValue(to);
    QPointer<TagSphereView> sphere(m_sphereView);
    QPointer<QAbstractButton> label(button);
    // Called for each step: growing from 1.0 to 2.0 in 300 ms, the scale is 1.5 at 150 ms. The
    // guarded pointers skip a step that comes after the sphere or the label has gone.
    connect(grow, &QVariantAnimation::valueChanged, this, [sphere, label](const QVariant &v) {
        if (sphere && label)
            sphere->setTagScale(label, v.toReal());
    });
    // buttonPressed passes an empty function, and calling an empty std::function throws, so it is
    // not connected.
    if (done)
        connect(grow, &QVariantAnimation::finished, this, std::move(done));
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void PersonalLabelViewController::buttonPressed(QAbstractButton *button)
{
    // Stopped first so that the label does not turn away from under the finger. Nothing here
    // starts it again; buttonPressed2 does that.
    m_sphereView->timerStop();
    scaleLabel(button, kPressedScale, {});
}

void PersonalLabelViewController::buttonPressed2(QAbstractButton *button)
{
    // A normal tap has already stopped the timer in buttonPressed; stopping it here too covers a
    // call made without a press.
    m_sphereView->timerStop();
    QPointer<TagSphereView> sphere(m_sphereView);
    // The restart waits in the callback, so turning resumes when the label is back at its normal
    // size and not while it shrinks.
    scaleLabel(button, 1.0, [sphere] {
        if (sphere)
            sphere->timerStart();
    });
}

void PersonalLabelViewController::addLabelTapped()
{
    // The new screen is created inside the check, so nothing is left without an owner when there
    // is no navigation controller.
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->pushViewController(new AddPersonalLabelViewController, false);
}

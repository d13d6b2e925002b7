/*
 * Builds the parts that screens share and routes their gestures to overridable actions. The two
 * swipes and the back arrow call virtual methods, so a derived screen changes the behaviour by
 * overriding btnBack or handleSwipeFrom, with nothing to reconnect. The title bar has to exist
 * before addHeadImage, which puts the picture and name inside it; refreshImagehead later updates
 * both in place. Leaving goes through a navigation stack: btnBack uses the main drawer's,
 * closeScreen prefers the screen's own.
 */
#include "widgets/screen/BaseViewController.h"

#include "data/DataEngine.h"
#include "data/UserSettings.h"
#include "platform/ColorExtension.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "platform/TableView.h"
#include "platform/UiLog.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/Routes.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace {
// The attribute is asked first, so a custom editor of none of the classes below counts too.
// Read-only editors and fixed combo boxes are then ruled out by their own state, while a spin box
// counts whatever its state.
bool takesText(const QWidget *w)
{
    if (w->testAttribute(Qt::WA_InputMethodEnabled))
        return true;
    if (auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

void endEditingIn(QWidget *root)
{
    if (!root)
        return;
    QWidget *focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself and for widgets in another window, hence the
    // separate test for root. Focus outside root is left alone.
    if (focus && (focus == root || root->isAncestorOf(focus)))
        focus->clearFocus();
}
}

BaseViewController::BaseViewController(QWidget *parent)
    : ViewController(parent)
{
    // A QWidget subclass paints the background of its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
}

void BaseViewController::viewDidLoad()
{
    // A derived screen that overrides viewDidLoad has to call this one, or it loses both swipes.
    ViewController::viewDidLoad();
    auto *down = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Down);
    connect(down, &GestureRecognizer::recognized, this, [this]() { handleSwipeFrom(); });
    auto *right = new SwipeGestureRecognizer(this, SwipeGestureRecognizer::Right);
    connect(right, &GestureRecognizer::recognized, this, [this]() { btnBack(); });
}

// With a screen of 320 x 568 and a top bar of 64 this gives x 0, y 64, 320 wide and 504 high.
// Fractions of the screen size are cut off.
QRect BaseViewController::bodyFrame()
{
    const int top = DeviceMetrics::topBarHeight();
    const QSizeF screen = DeviceMetrics::screenSize();
    return QRect(0, top, int(screen.width()), int(screen.height()) - top);
}

// The short form leaves out the arrow only; the right swipe still goes back.
void BaseViewController::addTitleBarWithBackBtn(const QString &title)
{
    addTitleBarWithBackBtn(title, false);
}

void BaseViewController::addTitleBarWithBackBtn(const QString &title, bool needReturn)
{
    const int dy = DeviceMetrics::statusBarHeight();
    const int w = int(DeviceMetrics::screenSize().width());
    m_titlebar = new QWidget(this);
    m_titlebar->setObjectName(QStringLiteral("titlebar"));
    m_titlebar->setAttribute(Qt::WA_StyledBackground, true);
    // The name selector keeps the colour on the bar itself; a rule without it would also apply to
    // the labels and buttons inside.
    m_titlebar->setStyleSheet(QStringLiteral("#titlebar { background: %1; }").arg(ColorExtension::titleBarColor().name()));
    m_titlebar->setGeometry(0, 0, w, DeviceMetrics::topBarHeight());

    m_labelTitle = new PlainLabel(title, m_titlebar);
    // The same 40 is left free on both sides, so the title is centred on the screen with or
    // without an arrow: at width 320 it spans 40 to 280.
    m_labelTitle->setGeometry(40, dy, w - 80, 40);
    m_labelTitle->setAlignment(Qt::AlignCenter);
    QFont font = m_labelTitle->font();
    font.setPixelSize(20);
    m_labelTitle->setFont(font);
    m_labelTitle->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    if (needReturn) {
        auto *back = new QPushButton(m_titlebar);
        back->setObjectName(QStringLiteral("btnBack"));
        // The touch area reaches 20 into the title label. The button is created after the label
        // and so lies above it and gets the clicks there.
        back->setGeometry(0, dy - 5, 60, 50);
        back->setIcon(ImageNamed::pixmap(QStringLiteral("icon_leftArrow_white.png")));
        back->setIconSize(QSize(24, 24));
        back->setFlat(true);
        back->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        connect(back, &QPushButton::clicked, this, [this]() { btnBack(); });
    }
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_titlebar->show();
}

// The two parts are joined as they are, with no slash put between them, and an empty setting gives
// the bare file-engine URL.
QString BaseViewController::headImageUrl()
{
    const QString value = UserSettings::headImage();
    if (value.startsWith(QLatin1String("http")))
        return value;
    return DataEngine::getInstance()->fileEngineUrl() + value;
}

void BaseViewController::addHeadImage()
{
    if (!m_titlebar)
        return; // the head image sits in the title bar
    const int dy = DeviceMetrics::statusBarHeight();
    m_btnHeadImageBtn = new QPushButton(m_titlebar);
    m_btnHeadImageBtn->setObjectName(QStringLiteral("btnHeadImageBtn"));
    m_btnHeadImageBtn->setGeometry(10, dy, 40, 40);
    m_btnHeadImageBtn->setFlat(true);
    m_btnHeadImageBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_btnHeadImageBtn, &QPushButton::clicked, this, [this]() { chickHeadImage(); });

    m_imHeadImage = new ImageView(m_btnHeadImageBtn);
    m_imHeadImage->setGeometry(0, 0, 40, 40);
    m_imHeadImage->setCornerRadius(20);
    // The picture covers the whole 40 x 40 button; clicks have to pass through it to reach the
    // button.
    m_imHeadImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageLoader::sharedManager().setImageWithURL(m_imHeadImage, headImageUrl(), QStringLiteral("empty_photo"));
    m_btnHeadImageBtn->show();

    m_labelName = new PlainLabel(m_titlebar);
    // Starts 5 after the button's right edge (10 + 40 = 50).
    m_labelName->setGeometry(55, dy + 15, 60, 15);
    QFont font = m_labelName->font();
    font.setPixelSize(16);
    font.setBold(true);
    m_labelName->setFont(font);
    m_labelName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_labelName->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_labelName->setText(UserSettings::userName());
    m_labelName->show();
}

// Both members are null until addHeadImage has run, so an earlier call does nothing.
void BaseViewController::refreshImagehead()
{
    if (m_imHeadImage)
        ImageLoader::sharedManager().setImageWithURL(m_imHeadImage, headImageUrl(), QStringLiteral("empty_photo"));
    if (m_labelName) {
        m_labelName->setText(UserSettings::userName());
        // The name, from 55 to 115, shares its room with the title label, which starts at 40;
        // raising keeps it on top.
        m_labelName->raise();
    }
}

void BaseViewController::chickHeadImage()
{
    if (MainDrawer::navigationController())
        Routes::push(Routes::headImageEditor());
}

void BaseViewController::btnBack()
{
    if (ProgressHUDCalls::holdsView(this)) {
        qCDebug(lcUi) << "back ignored while a progress overlay is up: ---MB is show....!";
        return;
    }
    // Pops whatever screen is on top of the main stack. To take off this very screen, wherever it
    // lies, use closeScreen.
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popViewControllerAnimated(true);
}

void BaseViewController::handleSwipeFrom()
{
    endEditingIn(this);
}

// Unlike handleSwipeFrom, this also takes the focus from a field that lies outside the screen but
// in the same window.
void BaseViewController::closeKeyboard()
{
    endEditingIn(window());
}

bool BaseViewController::isInTextInput(const QWidget *widget)
{
    // Walks up from the touched widget because a click often lands on an inner part, such as the
    // viewport of a text editor. The window itself is still tested before the walk stops, and a
    // null widget answers false.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (takesText(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

TapGestureRecognizer *BaseViewController::addKeyboardDismissTap(std::function<void()> onTap)
{
    auto *tap = new TapGestureRecognizer(this);
    tap->setCancelsTouchesInView(false);
    // The press on a field gives it the focus; a tap that then took the focus away
    // at the release would leave the user unable to type into what they clicked.
    tap->setShouldReceiveTouch([](QWidget *touched) { return !isInTextInput(touched); });
    // The default is put in before connecting, since calling an empty std::function throws.
    if (!onTap)
        onTap = [this] { endEditingIn(this); };
    // With the screen as context the connection ends when the screen is destroyed, so onTap may
    // use the screen.
    connect(tap, &GestureRecognizer::recognized, this, [onTap = std::move(onTap)] { onTap(); });
    return tap;
}

void BaseViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.imageName = QStringLiteral("icon_warning");
    options.duration = 0.8;
    options.fadeSeconds = 0.4;
    // The centre is in the screen's own coordinates, and QRectF keeps its half points. The pointer
    // is a QPointer, so noticeOverlay() answers null once the notice has been deleted.
    m_notice = NoticeOverlay::show(this, text, QRectF(rect()).center(), options);
}

void BaseViewController::setExtraCellLineHidden(TableView *table)
{
    if (!table)
        return;
    // Empty, clear header and footer views: no separator lines show below the last row.
    for (bool header : {false, true}) {
        auto *empty = new QWidget;
        empty->setAttribute(Qt::WA_TranslucentBackground);
        // Zero height, so that neither view takes room from the rows.
        empty->resize(table->width(), 0);
        if (header)
            table->setTableHeaderView(empty);
        else
            table->setTableFooterView(empty);
    }
}

ViewController *BaseViewController::closeScreen()
{
    NavigationController *nav = navigationController();
    if (!nav)
        nav = MainDrawer::navigationController();
    if (!nav)
        return nullptr;
    const QList<ViewController *> stack = nav->viewControllers();
    const int at = int(stack.indexOf(this));
    // indexOf answers -1 for a screen that is not in the stack and 0 for the root; neither has a
    // screen below to return to.
    if (at <= 0)
        return nullptr;
    ViewController *below = stack.at(at - 1);
    // For a stack A, B, C: closing C is a plain pop and answers B, while closing B goes back to A,
    // takes C off as well and answers A.
    if (at == stack.size() - 1)
        nav->popViewControllerAnimated(true);
    else
        nav->popToViewController(below, true);
    return below;
}

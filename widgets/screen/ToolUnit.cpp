/*
 * Gathers independent helpers, most of them static and without state; what an instance holds is
 * its two overlays. Those are made on demand over keyWindow and kept in guarded pointers, so one
 * destroyed along with its window reads as null and the next request makes another. The screen
 * loaders that take a class name all end in ScreenFactory. Date texts are parsed in one place,
 * dateFromString, and the formatters that take a date convert it to local time first.
 */
#include "widgets/screen/ToolUnit.h"

#include "base/UserDefaults.h"
#include "data/SettingsKeys.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImageNamed.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "platform/UiLog.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenFactory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLocale>
#include <QTimer>

namespace {
// Shared by stringFromDateLength and dateFromString, so what one writes the other can read under
// the same locale; a change here affects both.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// How long the plain overlay keeps its last mode after hiding (its fade-out).
constexpr int kModeResetMs = 500;
// How long the picture overlay's notice stays.
constexpr int kCustomNoticeMs = 1000;
}

ToolUnit::ToolUnit(QObject *parent)
    : QObject(parent)
{
}

// A window that was destroyed earlier has already cleared the guarded pointers, and deleting null
// does nothing, so neither overlay is deleted twice.
ToolUnit::~ToolUnit()
{
    // The overlays live in the window; they go with the helper that made them.
    delete m_HUD.data();
    delete m_HUDCustom.data();
}

ViewController *ToolUnit::loadFromVC(const QString &className)
{
    return ScreenFactory::make(className);
}

NavigationController *ToolUnit::loadFromNav(const QString &className)
{
    ViewController *root = loadFromVC(className);
    return root ? new NavigationController(root) : nullptr;
}

ViewController *ToolUnit::loadFromNib(const QString &nibName, const QString &className)
{
    Q_UNUSED(nibName)
    return loadFromVC(className);
}

ViewController *ToolUnit::loadFromNib(const QString &name)
{
    return loadFromNib(name, name);
}

ViewController *ToolUnit::loadTabBar(const QString &name)
{
    Q_UNUSED(name)
    return nullptr;
}

QSizeF ToolUnit::sizeOfText(const QString &text, const QFont &font, float width)
{
    const QFontMetricsF metrics(font);
    // Height without limit: as many lines as the words need.
    const QRectF box(0, 0, qreal(width), 1e6);
    // Wrapping happens between words only, so one word wider than the limit is not split and the
    // returned width can exceed the one asked for.
    return metrics.boundingRect(box, Qt::TextWordWrap, text).size();
}

void ToolUnit::alert(const QString &title, const QString &message)
{
    // A text without a translation stands for itself.
    const QString shownTitle = QCoreApplication::translate("ToolUnit", title.toUtf8().constData());
    const QString shownMessage = QCoreApplication::translate("ToolUnit", message.toUtf8().constData());
    auto *dialog = new AlertView(shownTitle, shownMessage, QStringLiteral("关闭"), {});
    dialog->show(keyWindow());
}

QString ToolUnit::monthDayFromTime(const QString &time)
{
    const std::optional<QDateTime> date = dateFromString(time);
    if (!date)
        return QString();
    // In a Chinese locale the month name already ends in its own sign, "6月", so only the day's
    // sign is added here.
    return QStringLiteral("%1日").arg(QLocale().toString(*date, QStringLiteral("MMMd")));
}

QString ToolUnit::hourSecondFromTime(const QString &time)
{
    const std::optional<QDateTime> date = dateFromString(time);
    // The seconds must be present for the text to parse but are then dropped: "2015-06-03
    // 08:00:45" gives "08:00".
    return date ? QLocale().toString(*date, QStringLiteral("HH:mm")) : QString();
}

QString ToolUnit::yearMonthDayFromDate(const QDateTime &date)
{
    const QLocale locale;
    // Converted before the hour is taken, since the zone can move both the day and its half: 20:30
    // UTC is 4:30 in the morning of the next day at UTC+8.
    const QDateTime local = date.toLocalTime();
    const int hour = local.time().hour();
    const QString half = hour < 12 ? locale.amText() : locale.pmText();
    // The remainder makes both midnight and noon 0, told apart by the half of the day; 15:05
    // becomes the afternoon text and "3:05", with the minutes padded to two digits.
    const QString clock = QStringLiteral("%1%2:%3")
                              .arg(half)
                              .arg(hour % 12)
                              .arg(local.time().minute(), 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1年%2日 %3")
        .arg(locale.toString(local, QStringLiteral("yyyy")), locale.toString(local, QStringLiteral("MMMdd")), clock);
}

QString ToolUnit::stringFromDate(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ToolUnit::stringFromDateLength(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime(), kDateTimeFormat);
}

std::optional<QDateTime> ToolUnit::dateFromString(const QString &text)
{
    // The text names no zone and is read as local time, which matches the conversion made when
    // writing. An impossible day such as 2015-02-30 is invalid and gives none.
    const QDateTime date = QLocale().toDateTime(text, kDateTimeFormat);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void ToolUnit::setIsClearTableCatchData(bool clear)
{
    UserDefaults::standard().setValue(SettingsKeys::kClearTableCache, clear ? 1 : 0);
}

bool ToolUnit::getIsClearTableCatchData()
{
    const QVariant stored = UserDefaults::standard().value(SettingsKeys::kClearTableCache);
    // The setter stores 1 or 0, which convert to true and false; a key that was never written
    // comes back as an invalid value.
    return stored.isValid() && stored.toBool();
}

bool ToolUnit::checkEmptyOrWhitespace(const std::optional<QString> &text)
{
    if (!text)
        return true;
    for (const QChar c : *text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

QWidget *ToolUnit::keyWindow()
{
    // No window is active while the user is in another application, hence the second choice.
    // Callers must still expect null early in start-up, before either exists.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (NavigationController *nav = MainDrawer::navigationController())
        return nav->window();
    return nullptr;
}

ProgressHUD *ToolUnit::HUD()
{
    // The same overlay is handed out again with whatever mode and text it was last given; only
    // HUDHide puts the mode back.
    if (m_HUD)
        return m_HUD;
    QWidget *window = keyWindow();
    if (!window) {
        qCWarning(lcUi) << "no window for a progress overlay";
        return nullptr;
    }
    m_HUD = new ProgressHUD(window);
    connect(m_HUD, &ProgressHUD::wasHidden, this, &ToolUnit::overlayWasHidden);
    return m_HUD;
}

void ToolUnit::HUDHide()
{
    if (!m_HUD)
        return;
    m_HUD->hide(true);
    // The mode changes after the fade-out, so the user does not see the overlay switch while it
    // disappears. The timer dies with this helper, and the guarded pointer covers an overlay
    // destroyed sooner.
    QPointer<ProgressHUD> hud(m_HUD);
    QTimer::singleShot(kModeResetMs, this, [hud] {
        if (hud)
            hud->setMode(ProgressHUD::Indeterminate);
    });
}

ProgressHUD *ToolUnit::HUDCustom()
{
    if (m_HUDCustom)
        return m_HUDCustom;
    QWidget *window = keyWindow();
    if (!window) {
        qCWarning(lcUi) << "no window for a progress overlay";
        return nullptr;
    }
    m_HUDCustom = new ProgressHUD(window);
    m_HUDCustom->setMode(ProgressHUD::CustomView);
    m_HUDCustom->setCustomImage(ImageNamed::image(QStringLiteral("right.png")));
    connect(m_HUDCustom, &ProgressHUD::wasHidden, this, &ToolUnit::overlayWasHidden);
    return m_HUDCustom;
}

void ToolUnit::showWithCustomView(const QString &text)
{
    ProgressHUD *hud = HUDCustom();
    if (!hud)
        return;
    hud->setLabelText(text);
    hud->show(true);
    // The delay is in seconds, so 1000 ms becomes 1.0. Its end leads to overlayWasHidden, which
    // discards the overlay; a call made before that reuses it and replaces the text.
    hud->hide(true, kCustomNoticeMs / 1000.0);
}

void ToolUnit::overlayWasHidden()
{
    // The picture overlay is made anew for each notice.
    if (ProgressHUD *custom = m_HUDCustom.data()) {
        // Cleared before the deletion takes effect, so HUDCustom makes a new overlay even if asked
        // at once. Deletion is deferred because the overlay may be the sender of the signal being
        // handled.
        m_HUDCustom = nullptr;
        custom->deleteLater();
    }
}

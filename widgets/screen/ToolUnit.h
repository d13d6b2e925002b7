// No screen uses these small utilities; screens open one another through Routes.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>

class NavigationController;
class ProgressHUD;
class ViewController;

// Small helpers of the shell: screens made by class name (only the screens
// registered with ScreenFactory), a plain alert, two progress overlays over the
// application's window, date texts in the device's locale and time zone, text
// measuring, the stored "isClearTableCatch" flag and a blank-text test.
class ToolUnit : public QObject
{
    Q_OBJECT
public:
    explicit ToolUnit(QObject *parent = nullptr);
    ~ToolUnit() override;

    // A new screen of the registered class; nullptr (logged) for any other name.
    static ViewController *loadFromVC(const QString &className);
    // A new navigation stack whose root is that screen; nullptr when there is none.
    static NavigationController *loadFromNav(const QString &className);
    // A screen of the class; screens here build their bodies from layouts compiled
    // into them, so the layout is always the class's own and its name is not asked.
    static ViewController *loadFromNib(const QString &nibName, const QString &className);
    static ViewController *loadFromNib(const QString &name);
    // Nothing: no tab bar is made by name.
    ViewController *loadTabBar(const QString &name);

    // The size of the text in the font, wrapped at words within the width.
    static QSizeF sizeOfText(const QString &text, const QFont &font, float width);
    // An alert with the (translated) title and message and the one button "关闭".
    static void alert(const QString &title, const QString &message);

    // "yyyy-MM-dd HH:mm:ss" text to "6月3日" (the locale's month and day, then "日").
    static QString monthDayFromTime(const QString &time);
    // "yyyy-MM-dd HH:mm:ss" text to "08:00".
    static QString hourSecondFromTime(const QString &time);
    // "2015年6月03日 上午8:00": year, month and two-digit day, then the half of the day
    // and the hour of it (0 to 11) with the minutes.
    static QString yearMonthDayFromDate(const QDateTime &date);
    static QString stringFromDate(const QDateTime &date);       // "yyyy-MM-dd HH:mm"
    static QString stringFromDateLength(const QDateTime &date); // "yyyy-MM-dd HH:mm:ss"
    // The date of a "yyyy-MM-dd HH:mm:ss" text; none when it does not match.
    static std::optional<QDateTime> dateFromString(const QString &text);

    // The user default "isClearTableCatch", saved at once; false when never stored.
    static void setIsClearTableCatchData(bool clear);
    static bool getIsClearTableCatchData();

    // True for a missing or empty text and for one of blanks and tabs only; any
    // other character (a line break too) makes it false.
    static bool checkEmptyOrWhitespace(const std::optional<QString> &text);

    // The plain overlay over the application's window, made on first use; nullptr
    // when there is no window.
    ProgressHUD *HUD();
    // Hides the plain overlay; half a second later it is back to the busy indicator.
    void HUDHide();
    // The picture overlay ("right.png" over a label), made on first use and dropped
    // whenever either overlay has become hidden.
    ProgressHUD *HUDCustom();
    // The picture overlay with the text, shown for a second.
    void showWithCustomView(const QString &text);

    // The window the overlays cover: the active one, else the main stack's.
    static QWidget *keyWindow();

private:
    void overlayWasHidden();

    QPointer<ProgressHUD> m_HUD;
    QPointer<ProgressHUD> m_HUDCustom;
};

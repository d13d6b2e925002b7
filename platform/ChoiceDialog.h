#pragma once

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

// Base of the alert and the action sheet: a non-blocking panel over the whole window
// with a title, a message and buttons numbered as the phone numbers them. show()
// returns at once; a press (by the user, or pressButtonAtIndex from code and tests)
// runs the callback with the button index and then closes the panel (it is deleted
// afterwards). visibleDialogs() lists the panels now shown, oldest first.
//
// The panel lives on the window, so it can outlast the screen that raised it. It
// reports to a delegate, by default the widget given to show(), held as a guarded
// pointer: once the delegate is gone, a press only closes the panel, so a callback
// that uses the screen that raised it never runs on a deleted screen. A panel with a
// non-zero tag is not stacked over a shown panel of its kind with the same tag.
// Title and message are shown as plain text.
class ChoiceDialog : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(ChoiceDialog *dialog, int buttonIndex)>;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int numberOfButtons() const { return m_buttonTitles.size(); }
    QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    QStringList buttonTitles() const { return m_buttonTitles; }
    // -1 when there is none.
    int cancelButtonIndex() const { return m_cancelIndex; }
    int tag() const;
    void setTag(int tag);
    void setCallback(Callback callback) { m_callback = std::move(callback); }
    // The object the panel reports to; show() takes the widget it is given unless one
    // was set here. nullptr while none was ever set, and once it is gone.
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate);

    // Shows the panel over the window of `over`, or the main window when none;
    // `over` becomes the delegate unless one was set. When a panel of this kind with
    // the same non-zero tag is already shown, this one is dropped (deleted later).
    void show(QWidget *over = nullptr);
    // Presses the button: the callback runs with the index, then the panel closes.
    void pressButtonAtIndex(int index);
    // The same as pressing (the phone's dismissWithClickedButtonIndex).
    void dismissWithClickedButtonIndex(int index, bool animated) { Q_UNUSED(animated) pressButtonAtIndex(index); }
    // Closes the panel without a press: what it said no longer holds.
    void withdraw();
    QPushButton *buttonAtIndex(int index) const { return m_buttons.value(index); }

    static QList<ChoiceDialog *> visibleDialogs();

protected:
    ChoiceDialog(const QString &title, const QString &message, Callback callback);
    ~ChoiceDialog() override;
    void setButtons(const QStringList &titles, int cancelIndex, int destructiveIndex);
    // Builds the panel's box inside the backdrop; alerts centre it, sheets put it at the bottom.
    virtual void buildBox(QWidget *host) = 0;
    QWidget *box() const { return m_box; }
    // The box: title, message and buttons at the width, as high as its texts need up to
    // maxHeight, beyond which the message scrolls inside it.
    QWidget *makeBox(QWidget *host, int width, int maxHeight);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_title;
    QString m_message;
    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    QList<QPushButton *> m_buttons;
    QWidget *m_box = nullptr;
    Callback m_callback;
    QPointer<QObject> m_delegate;
    bool m_hasDelegate = false;
    bool m_pressed = false;
};

// An alert: buttons numbered with the cancel button (when given) as 0, then the
// others in order.
class AlertView : public ChoiceDialog
{
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, const std::optional<QString> &cancelButtonTitle,
              const QStringList &otherButtonTitles, Callback callback = {});

    static QList<AlertView *> visibleAlerts();
    // The shown alert with the tag, or the newest shown one for tag 0 ... nullptr when none.
    static AlertView *visibleAlertWithTag(int tag);
    // "您的设备不支持该功能" over `over`: what this device has nothing for (a camera, a
    // microphone, a dialler).
    static AlertView *showNotSupported(QWidget *over);

protected:
    void buildBox(QWidget *host) override;
};

// An action sheet: the destructive button (when given) is 0, then the others in
// order, then the cancel button (when given) last.
class ActionSheet : public ChoiceDialog
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, const std::optional<QString> &cancelButtonTitle,
                const std::optional<QString> &destructiveButtonTitle, const QStringList &otherButtonTitles,
                Callback callback = {});
    int destructiveButtonIndex() const { return m_destructive; }

    static QList<ActionSheet *> visibleSheets();

protected:
    void buildBox(QWidget *host) override;

private:
    int m_destructive = -1;
};

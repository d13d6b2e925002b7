#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class InputHold;
class QVariantAnimation;

// A progress overlay over one view: it covers the view (taking its touches while
// shown) with a dark rounded box holding a spinner, a picture or nothing, and a
// label. Hiding it keeps it in the view, hidden, unless removeFromSuperViewOnHide is
// set; dismiss, hideHUDForView and hideAllHUDsForView hide and remove. Animated shows
// and hides fade over 0.3 s, at once when animations are off. While shown, it also
// holds the keys away from the controls of the view it covers.
class ProgressHUD : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Indeterminate, CustomView, Text };

    explicit ProgressHUD(QWidget *view);
    ~ProgressHUD() override;

    // A new overlay with a spinner and no text, added to the view and shown.
    static ProgressHUD *showHUDAddedTo(QWidget *view, bool animated);
    // Hides and removes the newest overlay of the view that is not already on its way
    // out; false when it has none.
    static bool hideHUDForView(QWidget *view, bool animated);
    // Hides and removes every overlay of the view not already on its way out; the
    // number taken.
    static int hideAllHUDsForView(QWidget *view, bool animated);
    // The overlays in the view, hidden or not, oldest first.
    static QList<ProgressHUD *> allHUDsForView(QWidget *view);

    QString labelText() const { return m_label; }
    void setLabelText(const QString &text);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    void setCustomImage(const QImage &image);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { m_removeOnHide = remove; }
    bool isShown() const { return m_shown; }
    // Whether it is being hidden to be removed (it may still fade).
    bool isLeaving() const { return m_leaving; }

    // Hides this overlay and removes it from its view once hidden.
    void dismiss(bool animated);

    void show(bool animated);
    void hide(bool animated);
    // Hides after the delay (seconds); a later show does not cancel it.
    void hide(bool animated, double delaySeconds);

signals:
    // The overlay has become hidden (after its fade).
    void wasHidden();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finishHide();
    void removeNow();

    // Stops the fade under way, if any: a later show or hide starts from where it stands.
    void stopFade();

    QPointer<QWidget> m_view;
    QPointer<QVariantAnimation> m_fade;
    std::unique_ptr<InputHold> m_keysHeld;
    QString m_label;
    Mode m_mode = Indeterminate;
    QImage m_image;
    bool m_removeOnHide = false;
    bool m_shown = false;
    bool m_leaving = false;
    qreal m_opacity = 1.0;
    int m_spin = 0;
    QTimer m_spinTimer;
};

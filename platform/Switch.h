#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

// The phone's on/off switch: a rounded track with a sliding white knob, 51 x 31
// points whatever size it is given. A click by the user flips it and emits
// valueChanged; setOn from code changes it silently.
class Switch : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kWidth = 51;
    static constexpr int kHeight = 31;

    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return isChecked(); }
    void setOn(bool on, bool animated = false);
    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

signals:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void slideKnob(bool animated);

    qreal m_position = 0; // 0 off .. 1 on
    QPointer<QVariantAnimation> m_slide;
};

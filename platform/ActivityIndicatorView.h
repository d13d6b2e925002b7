#pragma once

#include <QTimer>
#include <QWidget>

// The small grey spinner of a row: twelve spokes turning while it animates. Hidden
// when stopped, as the phone's indicator is by default.
class ActivityIndicatorView : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityIndicatorView(QWidget *parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool m_animating = false;
    int m_step = 0;
    QTimer m_timer;
};

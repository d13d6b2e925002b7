#pragma once

#include <QObject>

// The phone's shake: a motion that begins and ends (or is cancelled). This machine has
// no motion sensor; a screen that listens offers a key that stands for the shake, and
// tests call shake() or emit the signals.
class ShakeSource : public QObject
{
    Q_OBJECT
public:
    static ShakeSource &instance();

    // A whole shake: the motion begins, then ends.
    void shake();

signals:
    void motionBegan();
    void motionEnded();
    void motionCancelled();

private:
    ShakeSource() = default;
};

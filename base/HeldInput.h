#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

// Keeps the user's input out of a nested event loop: while an instance lives on the
// main thread, every input event (mouse, key, touch, wheel, ...) that reaches an
// object of that thread is held back instead of being handled. When the instance
// ends, the held events are posted again, in order, to the receivers still alive, so
// they are handled once control is back in the outer loop, as a blocked main thread
// would handle them. Created on another thread it does nothing.
class HeldInput : public QObject
{
public:
    HeldInput();
    ~HeldInput() override;
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Held
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    bool m_active = false;
    std::vector<Held> m_held;
};

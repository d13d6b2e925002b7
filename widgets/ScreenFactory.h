#pragma once

#include <QString>

#include <functional>

class ViewController;

// Screens made by name. A feature screen that must open a screen of a floor above it
// (the tourist screen opens the sign-in screen of the application's composition root)
// asks for it here by class name; the composition root registers its screens at
// launch. Only registered names can be made: an unknown name makes nothing and is
// logged.
namespace ScreenFactory {
using Maker = std::function<ViewController *()>;
void registerScreen(const QString &className, Maker maker);
// A new screen of the registered class, or nullptr.
ViewController *make(const QString &className);
bool isRegistered(const QString &className);
}

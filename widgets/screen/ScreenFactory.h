// No screen uses this factory; screens open one another through Routes.
#pragma once

#include <QString>

#include <functional>

class ViewController;

// Screens made by class name, for ToolUnit's makers by name. Only registered names
// can be made: an unknown name makes nothing and is logged. The screens open one
// another through the typed routes of Routes, not by name.
namespace ScreenFactory {
using Maker = std::function<ViewController *()>;
void registerScreen(const QString &className, Maker maker);
// A new screen of the registered class, or nullptr.
ViewController *make(const QString &className);
bool isRegistered(const QString &className);
}

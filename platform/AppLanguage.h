#pragma once

// The application's one language, Chinese (China). The default locale becomes
// Chinese, so every date and number formatted in the device's style reads as the
// rest of the application, and Qt's own texts (the file dialog, the standard
// buttons) come from Qt's Chinese translation in the translations folder of the Qt
// installation. Without that file Qt's texts stay in English: one warning says so
// and the application goes on.
namespace AppLanguage {

// Call once, after the application object exists. Answers whether Qt's
// translation was installed.
bool install();

} // namespace AppLanguage

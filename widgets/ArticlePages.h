#pragma once

#include <QString>

#include <functional>

class ViewController;

// A tapped article of a public account's news opens as a web page. The cells that show
// news sit below the public accounts' screens, which make that page; so the public
// accounts' side names its page maker here when its library loads.
namespace ArticlePages {

using Maker = std::function<ViewController *(const QString &url, const QString &publicId)>;

void setMaker(Maker maker);

// The page for an article's address, shown for a public account; null when no maker is set.
ViewController *make(const QString &url, const QString &publicId);

} // namespace ArticlePages

/*
 * Holds one page maker for the process, which setMaker() replaces and make() calls.
 */
#include "widgets/ArticlePages.h"

namespace {
ArticlePages::Maker &maker()
{
    // Built on first use, so setMaker() also works during static initialisation.
    static ArticlePages::Maker instance;
    return instance;
}
} // namespace

void ArticlePages::setMaker(Maker m)
{
    maker() = std::move(m);
}

ViewController *ArticlePages::make(const QString &url, const QString &publicId)
{
    return maker() ? maker()(url, publicId) : nullptr;
}

/*
 * Puts three screen-making functions into the router's shared table, so the code that asks for
 * these screens needs none of their classes. Each maker returns a new controller without a parent.
 * The web screen's address and account id are set before returning because it reads them in
 * viewDidLoad.
 */
#include "public/PublicRoutes.h"

#include "public/PublicInforDetailViewController.h"
#include "public/TouristViewController.h"
#include "public/WebViewController.h"
#include "widgets/screen/Routes.h"

void PublicRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    makers.publicAccount = [](const std::optional<PublicAccount> &account, const QString &sessionId,
                               const QString &title) -> ViewController * {
        auto *detail = new PublicInforDetailViewController;
        detail->setPublicaccount(account);
        detail->setSessionId(sessionId);
        detail->setPublicType(title);
        return detail;
    };
    makers.webPage = [](const QString &url, const std::optional<QString> &publicId) -> ViewController * {
        auto *web = new WebViewController;
        web->setWebUrl(url);
        web->setPublicId(publicId);
        return web;
    };
    makers.touristHome = []() -> ViewController * { return new TouristViewController; };
}

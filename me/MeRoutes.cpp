/*
 * Gives the router factories for the head-image editor and the feedback form; each call makes a
 * new, parentless screen.
 */
#include "me/MeRoutes.h"

#include "me/EditHeadImgViewController.h"
#include "me/FeedbackViewController.h"
#include "widgets/screen/Routes.h"

void MeRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    makers.headImageEditor = []() -> ViewController * { return new EditHeadImgViewController; };
    makers.feedback = []() -> ViewController * { return new FeedbackViewController; };
}

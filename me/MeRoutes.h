#pragma once

// The "me" tab's side of the router: it makes, for the other features, the user's
// head-image and name editor (the head image in a title bar opens it) and the feedback
// form.
namespace MeRoutes {
void install();
}

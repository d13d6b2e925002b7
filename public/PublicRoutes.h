#pragma once

// The public accounts' side of the router: it makes, for the other features, a public
// account's detail, a web page shown for an account or a web application, and the
// visitor's screen.
namespace PublicRoutes {
void install();
}

#pragma once

// The groups' side of the router: it makes, for the other features, a group's detail
// and information screens, the forms that found a group or a discussion group, the QR
// code viewer, the label picker in its personal mode, a group invitation's detail and
// the lists of groups and discussion groups.
namespace GroupsRoutes {
void install();
}

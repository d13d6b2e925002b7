#pragma once

// The address book's side of the router: it makes, for the other features, a person's
// profile, the add-friend screen, the QR-code scan, the verification inbox, the people
// and group search, the address book that picks a group's new members and the student
// list that picks people.
namespace ContactsRoutes {
void install();
}

#pragma once

#include <QString>

#include <optional>

// One person of the phone's address book as the phone-contacts list shows it.
struct TKAddressBook
{
    qint64 sectionNumber = 0;     // kept for the list; unused
    qint64 recordID = 0;          // the person's record in the address book
    std::optional<QString> name;  // the display name, when the card has one
    std::optional<QString> email; // the last e-mail address; not shown
    std::optional<QString> tel;   // the last phone number
};

#pragma once

// The mark of the stored sign-in: a small file beside the defaults that exists while a
// sign-in is stored, and whose removal is the sign-out. Removing a file needs no free
// space, so a sign-out stands at the next start even when the disk refused the saves
// that empty the stored ids and the passwords. The stored sign-in names its mark in the
// defaults (SettingsKeys::kSignInMarked, saved with "USER_ID"); the files keep their
// layout, so a build from before the mark reads them as it always did, and a sign-in it
// stored, which names no mark, stands as stored.
namespace SignInMark {

// Made as a sign-in is stored; whether it now stands on disk.
bool make();
// Removed as the stored sign-in is forgotten.
void remove();
// Whether the stored sign-in was ended by a sign-out whose saves the disk refused: it
// names a mark that is gone. Its ids and passwords then read as signed out.
bool signedOut();

} // namespace SignInMark

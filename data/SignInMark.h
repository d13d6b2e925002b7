#pragma once

#include <QString>

// The mark of the stored sign-in: a small file beside the defaults that exists while a
// sign-in is stored and names its user, and whose removal is the sign-out. Removing a
// file needs no free space, so a sign-out stands at the next start even when the disk
// refused the saves that empty the stored ids and the passwords; and a mark made again
// for another user's sign-in in the same run (its saves refused too) names that user, so
// it does not bring the first one's sign-in back. The stored sign-in says in the defaults
// that it has a mark (SettingsKeys::kSignInMarked, saved with "USER_ID"); the files keep
// their layout, so a build from before the mark reads them as it always did, and a
// sign-in it stored, which has no mark, stands as stored. A mark made before marks named
// their user (an empty file) stands for the stored sign-in.
namespace SignInMark {

// Made as the sign-in of `userId` is stored; whether it now stands on disk. A mark of
// another user goes first, so a refused save leaves no mark.
bool make(const QString &userId);
// Removed as the stored sign-in is forgotten.
void remove();
// Whether the stored sign-in was ended by a sign-out whose saves the disk refused: it
// says it has a mark, and its mark is gone or names another user than "USER_ID". Its
// ids and passwords then read as signed out.
bool signedOut();

} // namespace SignInMark

#pragma once

#include <QString>

// The store's one door to the layer above it: whose store it is. The store reads here
// the signed-in user of the calling thread (a thread taking in a batch of records keeps
// the user the batch began under) and that user's "data" folder, and tells the layer
// above when the user's store was dropped, so that it forgets what went with it. The
// hub installs the three when the data library is loaded, before any store work; they
// answer for the moment they are asked, so a change of user reaches the store at once.
class StoreUser
{
public:
    using Text = QString (*)();
    using Event = void (*)();
    static void install(Text userId, Text dataPath, Event storeDropped);

    // The signed-in user's id; "" when nobody is signed in.
    static QString userId();
    // The user's "data" folder, ending in "/" (made when missing): the database's folder.
    static QString dataPath();
    // The user's six tables were dropped and made again empty.
    static void storeDropped();
};

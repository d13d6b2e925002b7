#include "data/store/StoreUser.h"

namespace {
// Set once, while the data library is loaded and before any thread runs store work.
StoreUser::Text g_userId = nullptr;
StoreUser::Text g_dataPath = nullptr;
StoreUser::Event g_storeDropped = nullptr;
}

void StoreUser::install(Text userId, Text dataPath, Event storeDropped)
{
    g_userId = userId;
    g_dataPath = dataPath;
    g_storeDropped = storeDropped;
}

QString StoreUser::userId()
{
    return g_userId ? g_userId() : QString();
}

QString StoreUser::dataPath()
{
    return g_dataPath ? g_dataPath() : QString();
}

void StoreUser::storeDropped()
{
    if (g_storeDropped)
        g_storeDropped();
}

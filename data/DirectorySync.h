#pragma once

#include "base/ParsedJson.h"

#include <QString>
#include <QVariant>

#include <optional>

class DataEngine;
class GlobalVariables;

// The local copy of the directory kept up to date: the refresh ("refreshAdBook" from
// the stored address-book version, the delta applied on the main thread) and the
// load of a delta {"version", "updates"} with the version stored after its rows.
class DirectorySync
{
public:
    DirectorySync(DataEngine *hub, GlobalVariables &globals);

    void refresh(const std::optional<QString> &sessionId, const std::optional<QString> &businessId);
    // Applies a delta; "ContactChangeMessage" follows when sendout is set and rows
    // came. False only when the rows could not be stored (the version then stays); a
    // delta without "updates" stores nothing and answers true.
    bool apply(const QVariant &txl, const std::optional<QString> &sessionId,
               const std::optional<QString> &businessId, bool sendout);
    // Stores a delta's rows, then its version. An "updates" that is not a list, or rows
    // that could not be committed, answer false and keep the version; rows that are not
    // objects or lack PK_ID are skipped. A delta without "updates" only stores its
    // version. `loaded` receives the number of rows written. With valid `keptRows` (the
    // sign-in's rows, left in the parsed reply), those are the delta's rows.
    bool store(const QVariantMap &txl, int *loaded = nullptr, const ParsedJson::List &keptRows = {});

private:
    DataEngine *m_hub;
    GlobalVariables &m_globals;
};

#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The one directory refresh that follows every change of friends or groups the server
// has accepted: "refreshAdBook" from the stored address-book version, the delta
// stored with "ContactChangeMessage" posted when rows came, and only then the
// screen's own step. The change itself is already made on the server, so a failure
// here means the local copy lags: the version stays, and the next refresh, check-in
// or push-driven refresh brings the rows.
class DirectoryRefresh
{
public:
    enum class Outcome {
        Done,          // the delta is stored (or there was none to store)
        ServerFailure, // refused by the server or lost on the way
        StoreFault,    // the rows could not be stored
    };
    // `description` is the reply's description (e.g. "连接失败") for a server failure.
    using Completion = std::function<void(Outcome outcome, const QString &description)>;

    // Sends the refresh. `context` bounds the completion: once it is gone the delta
    // is still stored, but nothing is called. A reply that comes back after the
    // session changed is dropped, logged, and nothing is called. The rename
    // passes the group's session id and "updateGrpName", which the notification
    // carries; every other command passes neither.
    static void start(QObject *context, Completion completion,
                      const std::optional<QString> &sessionId = std::nullopt,
                      const std::optional<QString> &businessId = std::nullopt);

    // What a screen shows when the server accepted its change but the refresh failed:
    // the action's words followed by "成功：服务器同步失败！", or, when storing failed,
    // by "成功:本地更新失败！". Empty for Done.
    static QString outcomeText(const QString &action, Outcome outcome);

private:
    DirectoryRefresh() = delete;
};

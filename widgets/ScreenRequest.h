#pragma once

#include "data/SessionStamp.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

// A request of a screen to the campus server, and what becomes of its reply. It holds
// the command and its parameters, the object the reply belongs to, the session it is
// sent in, the busy overlay, what counts as success, the failure notice, and the
// callbacks:
//
//     ScreenRequest(this, QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}})
//         .busy(this)
//         .failureNotice(QStringLiteral("查找人失败"))
//         .done([this](const QVariant &data) { showPeople(data); })
//         .send();
//
// When the reply comes back:
// - the owner has gone: the reply is dropped (logged); the callbacks never run, so
//   they may use the owner's `this`. A road whose reply writes the user's data even
//   after its screen closed says so with outlivingOwner();
// - a check given to wantedWhile() answers false (a newer search of the screen):
//   dropped, the overlay left to the newer request;
// - the busy overlay is taken off its view (while the view lasts);
// - the session has changed since the request was sent (a sign-out, another user):
//   the reply is dropped (logged), whatever the road, so nothing of one user reaches
//   another's store or settings;
// - the reply succeeds when the server answered with success and the success test,
//   when one is given, holds for its data: `done` runs with the data. Otherwise the
//   failure notice is shown on the owner screen and `fail` runs with the reply;
// - `replied`, when given, runs last with the reply whatever its outcome.
//
// A null owner is a request of no screen (a follow-up the user does not wait for):
// it is handled in its session alone.
class ScreenRequest
{
public:
    struct Reply
    {
        bool success = false; // the server's success flag and the success test
        int code = 0;         // the reply's code; -1 when nothing reached the server
        std::optional<QString> desc;
        QVariant data;
    };
    using SuccessTest = std::function<bool(const QVariant &data)>;

    ScreenRequest(QObject *owner, const QString &command, const QVariantMap &params = {});
    ScreenRequest(ScreenRequest &&) noexcept;
    ScreenRequest &operator=(ScreenRequest &&) noexcept;
    ~ScreenRequest();

    // The loading overlay on `view` from the send until the reply comes back.
    ScreenRequest &busy(QWidget *view);
    // The prompt overlay of `prompt` instead (it hides itself after a while; the
    // reply takes it off the view).
    ScreenRequest &busy(QWidget *view, const QString &prompt, bool animated = true);
    // The reply takes every overlay off the view, not only the top one.
    ScreenRequest &clearingAllOverlays(bool animated);

    // What the data of a successful reply must satisfy to count as success.
    ScreenRequest &succeedsWhen(SuccessTest test);
    // Success tests the screens name: a "result" entry in the data (its value
    // whatever it is), and any data at all (neither missing nor null).
    static bool hasResult(const QVariant &data);
    static bool hasData(const QVariant &data);

    // On failure the owner screen says `text` with its own showAlertHUD.
    ScreenRequest &failureNotice(const QString &text);

    ScreenRequest &done(std::function<void(const QVariant &data)> done);
    ScreenRequest &fail(std::function<void(const Reply &reply)> fail);
    ScreenRequest &replied(std::function<void(const Reply &reply)> replied);

    // The reply is handled even once the owner has gone: its road writes the user's
    // data (settings, store) whether or not the screen is still there. The callbacks
    // then must not rely on the owner (they hold a QPointer to it); the overlay and
    // the notice still go only to a screen that lasts. It stays bound to the session.
    ScreenRequest &outlivingOwner();
    // Dropped, too, when `stillWanted` answers false at the reply (asked only while
    // the owner lasts).
    ScreenRequest &wantedWhile(std::function<bool()> stillWanted);
    // Handled in a later turn of the main loop than the reply's own (the checks too).
    ScreenRequest &inLaterTurn();
    // The reply cache: a successful reply is kept, and send() answers the one kept.
    ScreenRequest &cached();
    // The sign-in: its reply opens the session itself, so it is held to none.
    ScreenRequest &beginsSession();

    // Sends the request (once); answers the cached reply's data when cached() was
    // asked for and one is kept, otherwise an invalid value.
    QVariant send();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

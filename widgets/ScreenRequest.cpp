/*
 * Sends one server command for a screen and brings its reply back under the conditions set
 * beforehand. The chained setters fill a shared State; send() stamps it with the current session,
 * shows the overlay and passes the command to the data engine. The engine's callback holds the
 * same State, so the reply can still be handled after the ScreenRequest itself is destroyed.
 * State::handle() then decides whether the reply still counts before it calls done or fail, and
 * replied last.
 */
#include "widgets/ScreenRequest.h"

#include "data/DataEngine.h"
#include "platform/ProgressHUD.h"
#include "platform/UiLog.h"
#include "widgets/BaseViewController.h"
#include "widgets/ProgressHUDCalls.h"

#include <QCoreApplication>
#include <QTimer>

struct ScreenRequest::State
{
    QString command;
    QVariantMap params;
    QPointer<QObject> owner;
    // Tells a request made without an owner from one whose owner has been destroyed: the QPointer
    // is null in both cases, but only the second drops the reply.
    bool hasOwner = false;
    bool outlivesOwner = false;
    std::function<bool()> stillWanted;
    SessionStamp session;
    bool heldToSession = true;

    QPointer<QWidget> overlayView;
    std::optional<QString> overlayPrompt;
    bool overlayAnimated = true;
    bool clearAllOverlays = false;
    bool clearAnimated = true;

    SuccessTest successTest;
    std::optional<QString> failureNotice;
    std::function<void(const QVariant &)> done;
    std::function<void(const Reply &)> fail;
    std::function<void(const Reply &)> replied;
    bool laterTurn = false;
    bool cached = false;
    bool sent = false;

    // Does nothing when no view was given or the view is gone. clearAnimated counts only when all
    // overlays are cleared; a single one is always hidden with animation.
    void takeOverlayOff() const
    {
        if (!overlayView)
            return;
        if (clearAllOverlays)
            ProgressHUD::hideAllHUDsForView(overlayView, clearAnimated);
        else
            ProgressHUD::hideHUDForView(overlayView, true);
    }

    // The order of the checks matters: a vanished owner first, then a superseded request, then the
    // session. A reply that fails any of them reaches none of the callbacks.
    void handle(const Reply &reply) const
    {
        if (hasOwner && !owner && !outlivesOwner) {
            takeOverlayOff();
            qCInfo(lcUi).noquote()
                << QStringLiteral("reply of \"%1\" dropped: its screen has gone").arg(command);
            return;
        }
        // The overlay stays up here, unlike in the other dropped cases. The test is asked only
        // while the owner lives, so it may use the screen; a request without an owner never asks
        // it.
        if (stillWanted && owner && !stillWanted()) {
            qCDebug(lcUi).noquote()
                << QStringLiteral("reply of \"%1\" dropped: the screen has asked again since").arg(command);
            return;
        }
        // Comes before the session check, so that a reply from an ended session still clears the
        // overlay.
        takeOverlayOff();
        if (heldToSession && !DataEngine::getInstance()->stillCurrent(session, qPrintable(command)))
            return;
        if (reply.success) {
            if (done)
                done(reply.data);
        } else {
            // Shown only when the owner is alive and is a BaseViewController; for any other owner
            // the text is silently skipped.
            if (failureNotice && owner) {
                if (auto *screen = qobject_cast<BaseViewController *>(owner.data()))
                    screen->showAlertHUD(*failureNotice);
            }
            if (fail)
                fail(reply);
        }
        if (replied)
            replied(reply);
    }
};

ScreenRequest::ScreenRequest(QObject *owner, const QString &command, const QVariantMap &params)
    : m_state(std::make_shared<State>())
{
    m_state->command = command;
    m_state->params = params;
    m_state->owner = owner;
    m_state->hasOwner = owner != nullptr;
}

ScreenRequest::ScreenRequest(ScreenRequest &&) noexcept = default;
ScreenRequest &ScreenRequest::operator=(ScreenRequest &&) noexcept = default;
ScreenRequest::~ScreenRequest() = default;

// Clears a prompt set by an earlier call, because send() picks the kind of overlay by whether a
// prompt is present.
ScreenRequest &ScreenRequest::busy(QWidget *view)
{
    m_state->overlayView = view;
    m_state->overlayPrompt.reset();
    return *this;
}

ScreenRequest &ScreenRequest::busy(QWidget *view, const QString &prompt, bool animated)
{
    m_state->overlayView = view;
    m_state->overlayPrompt = prompt;
    m_state->overlayAnimated = animated;
    return *this;
}

ScreenRequest &ScreenRequest::clearingAllOverlays(bool animated)
{
    m_state->clearAllOverlays = true;
    m_state->clearAnimated = animated;
    return *this;
}

ScreenRequest &ScreenRequest::succeedsWhen(SuccessTest test)
{
    m_state->successTest = std::move(test);
    return *this;
}

// Only the key has to be there: a map with an empty "result" passes, a list or a string does not.
bool ScreenRequest::hasResult(const QVariant &data)
{
    return data.typeId() == QMetaType::QVariantMap && data.toMap().contains(QStringLiteral("result"));
}

bool ScreenRequest::hasData(const QVariant &data)
{
    return data.isValid() && !data.isNull();
}

ScreenRequest &ScreenRequest::failureNotice(const QString &text)
{
    m_state->failureNotice = text;
    return *this;
}

ScreenRequest &ScreenRequest::done(std::function<void(const QVariant &)> done)
{
    m_state->done = std::move(done);
    return *this;
}

ScreenRequest &ScreenRequest::fail(std::function<void(const Reply &)> fail)
{
    m_state->fail = std::move(fail);
    return *this;
}

ScreenRequest &ScreenRequest::replied(std::function<void(const Reply &)> replied)
{
    m_state->replied = std::move(replied);
    return *this;
}

ScreenRequest &ScreenRequest::outlivingOwner()
{
    m_state->outlivesOwner = true;
    return *this;
}

ScreenRequest &ScreenRequest::wantedWhile(std::function<bool()> stillWanted)
{
    m_state->stillWanted = std::move(stillWanted);
    return *this;
}

ScreenRequest &ScreenRequest::inLaterTurn()
{
    m_state->laterTurn = true;
    return *this;
}

ScreenRequest &ScreenRequest::cached()
{
    m_state->cached = true;
    return *this;
}

// Lets the reply through even when the session changed between sending and answering.
ScreenRequest &ScreenRequest::beginsSession()
{
    m_state->heldToSession = false;
    return *this;
}

QVariant ScreenRequest::send()
{
    // The callback below captures this copy, which keeps the State alive until the reply has been
    // handled.
    const std::shared_ptr<State> state = m_state;
    if (state->sent) {
        qCWarning(lcUi).noquote() << QStringLiteral("request \"%1\" sent twice; the second is ignored").arg(state->command);
        return QVariant();
    }
    state->sent = true;
    DataEngine *hub = DataEngine::getInstance();
    // Taken before the call goes out, since handle() compares the reply against the session the
    // request was sent under.
    state->session = hub->currentSession();
    if (state->overlayView) {
        if (state->overlayPrompt)
            ProgressHUDCalls::showHUDAddedTo(state->overlayView, *state->overlayPrompt, state->overlayAnimated);
        else
            ProgressHUDCalls::showHUDAddedTo(state->overlayView, true);
    }
    // Below this point lies the request road's own callback; nothing above it sees one.
    return hub->serverCall(
        state->command, state->params,
        [state](bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            Reply reply{success, code, desc, data};
            // The test can turn a success into a failure, never the reverse; fail then gets the
            // server's own code and text. It runs before the owner is checked, so it must not rely
            // on the screen being alive.
            if (success && state->successTest)
                reply.success = state->successTest(data);
            if (!state->laterTurn) {
                state->handle(reply);
                return;
            }
            // The application is the timer's context, not the owner, so handle() runs even if the
            // screen goes in between and can still take the overlay off.
            QTimer::singleShot(0, QCoreApplication::instance(), [state, reply] { state->handle(reply); });
        },
        state->cached);
}

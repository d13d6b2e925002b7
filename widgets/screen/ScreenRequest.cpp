#include "widgets/screen/ScreenRequest.h"

#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "platform/UiLog.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProgressHUDCalls.h"

struct ScreenRequest::State
{
    explicit State(CommandRoad r) : command(r.command()), road(std::move(r)) {}

    QString command;
    // Until sent: the road then belongs to the request in flight (it holds the steps
    // below, which must not hold it in turn).
    std::optional<CommandRoad> road;
    QPointer<QObject> owner;
    bool hasOwner = false;
    std::function<bool()> stillWanted;

    QPointer<QWidget> overlayView;
    QPointer<QWidget> askedOnView;
    // The overlay this request put on, and where: the one it takes off, and no other.
    QPointer<ProgressHUD> overlay;
    QPointer<QWidget> overlayOn;
    bool overlayPut = false;
    std::optional<QString> overlayPrompt;
    bool overlayAnimated = true;
    bool clearAllOverlays = false;
    bool throughRefresh = false;
    bool clearAnimated = true;

    std::optional<QString> failureNotice;
    std::function<void(const QVariant &)> done;
    std::function<void(const Reply &)> fail;
    std::function<void(const Reply &)> replied;
    std::function<void()> answered;
    bool sent = false;
    // The alerts the screen's steps raised to say that the outcome is not known: they go
    // when the outcome is found out, and only its words stay.
    QList<QPointer<AlertView>> unknownAlerts;

    bool wanted() const { return !stillWanted || !owner || stillWanted(); }

    // Where a tap whose change is out already shows it under way.
    QWidget *waitView() const
    {
        if (overlayView)
            return overlayView;
        if (askedOnView)
            return askedOnView;
        return qobject_cast<QWidget *>(owner.data());
    }

    // Who asked: the owner screen, or the screen a request of no owner was asked on.
    QObject *requester() const
    {
        if (hasOwner)
            return owner.data();
        if (askedOnView)
            return askedOnView.data();
        return overlayView.data();
    }

    void putOverlayOn(QWidget *view)
    {
        if (!view || overlayPut)
            return;
        overlayPut = true;
        overlayOn = view;
        overlay = ProgressHUDCalls::showHeldHUDAddedTo(view, overlayPrompt.value_or(QStringLiteral("正在加载中...")),
                                                       overlayAnimated);
    }

    void takeOverlayOff()
    {
        if (!overlayPut)
            return;
        overlayPut = false;
        if (clearAllOverlays) {
            if (overlayOn)
                ProgressHUD::hideAllHUDsForView(overlayOn, clearAnimated);
        } else if (overlay && !overlay->isLeaving()) {
            overlay->dismiss(true);
        }
        overlay.clear();
    }

    void handle(const Reply &reply)
    {
        if (hasOwner && !owner) {
            qCInfo(lcUi).noquote()
                << QStringLiteral("reply of \"%1\" dropped: its screen has gone").arg(command);
            return;
        }
        if (!wanted()) {
            qCDebug(lcUi).noquote()
                << QStringLiteral("reply of \"%1\" dropped: the screen has asked again since").arg(command);
            return;
        }
        const QList<AlertView *> shownBefore = AlertView::visibleAlerts();
        if (!reply.unknown()) {
            for (const QPointer<AlertView> &alert : std::exchange(unknownAlerts, {}))
                if (alert)
                    alert->withdraw();
        }
        runSteps(reply);
        if (reply.unknown()) {
            for (AlertView *alert : AlertView::visibleAlerts())
                if (!shownBefore.contains(alert) && alert->message() == CommandRoad::unknownText())
                    unknownAlerts.append(alert);
        }
    }

    // Where a notice of the request's own is said: its owner, the screen it was asked
    // on, or, that one gone, the screen on top of the main stack.
    BaseViewController *sayingScreen() const
    {
        if (hasOwner)
            return qobject_cast<BaseViewController *>(owner.data());
        if (auto *asked = qobject_cast<BaseViewController *>(askedOnView.data()))
            return asked;
        NavigationController *nav = MainDrawer::navigationController();
        return nav ? qobject_cast<BaseViewController *>(nav->topViewController()) : nullptr;
    }

    void runSteps(const Reply &reply) const
    {
        if (reply.kind == Reply::Overtaken) {
            // Set elsewhere meanwhile: the screens show the server's value, and the one
            // that asked (or, gone, the one now on top) says that the change did not stand.
            if (BaseViewController *screen = sayingScreen())
                screen->showAlertHUD(CommandRoad::overtakenText());
            return;
        }
        if (reply.done()) {
            if (done)
                done(reply.data);
        } else {
            // A change the server took is not a failure of the command: the screen's own
            // step says what lags. Nor is one whose outcome is not known.
            if (failureNotice && owner && !reply.accepted()) {
                if (auto *screen = qobject_cast<BaseViewController *>(owner.data()))
                    screen->showAlertHUD(CommandRoad::failureText(*failureNotice, reply));
            }
            if (fail)
                fail(reply);
        }
        if (replied)
            replied(reply);
    }
};

ScreenRequest::ScreenRequest(QObject *owner, CommandRoad road)
    : m_state(std::make_shared<State>(std::move(road)))
{
    m_state->owner = owner;
    m_state->hasOwner = owner != nullptr;
}

ScreenRequest::ScreenRequest(QObject *owner, const QString &command, const QVariantMap &params)
    : ScreenRequest(owner, CommandRoad(command, params))
{
}

ScreenRequest::ScreenRequest(ScreenRequest &&) noexcept = default;
ScreenRequest &ScreenRequest::operator=(ScreenRequest &&) noexcept = default;
ScreenRequest::~ScreenRequest() = default;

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

ScreenRequest &ScreenRequest::askedOn(QWidget *screen)
{
    m_state->askedOnView = screen;
    return *this;
}

ScreenRequest &ScreenRequest::clearingAllOverlays(bool animated)
{
    m_state->clearAllOverlays = true;
    m_state->clearAnimated = animated;
    return *this;
}

ScreenRequest &ScreenRequest::busyThroughRefresh()
{
    m_state->throughRefresh = true;
    return *this;
}

ScreenRequest &ScreenRequest::succeedsWhen(SuccessTest test)
{
    if (m_state->road)
        m_state->road->succeedsWhen(std::move(test));
    return *this;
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

ScreenRequest &ScreenRequest::answered(std::function<void()> answered)
{
    m_state->answered = std::move(answered);
    return *this;
}

ScreenRequest &ScreenRequest::wantedWhile(std::function<bool()> stillWanted)
{
    m_state->stillWanted = std::move(stillWanted);
    return *this;
}

ScreenRequest &ScreenRequest::cached()
{
    if (m_state->road)
        m_state->road->cached();
    return *this;
}

ScreenRequest &ScreenRequest::beginsSignIn()
{
    if (m_state->road)
        m_state->road->beginsSignIn();
    return *this;
}

QVariant ScreenRequest::send()
{
    const std::shared_ptr<State> state = m_state;
    if (state->sent) {
        qCWarning(lcUi).noquote()
            << QStringLiteral("request \"%1\" sent twice; the second is ignored").arg(state->command);
        return QVariant();
    }
    state->sent = true;
    CommandRoad road = std::move(*state->road);
    state->road.reset();
    // The overlay covers the command, from its send (after the upload of a road that
    // uploads first) until the answer is there, whatever becomes of it or of the screen's
    // other requests.
    road.whenSent([state] { state->putOverlayOn(state->overlayView); });
    // A tap whose change is out already: under way until that change has settled.
    road.requestedBy(state->requester()).whenFollowing([state] { state->putOverlayOn(state->waitView()); });
    road.whenSettled([state] { state->takeOverlayOff(); });
    road.whenAnswered([state] {
        if (!state->throughRefresh)
            state->takeOverlayOff();
        if (state->answered && (!state->hasOwner || state->owner))
            state->answered();
    });
    // The road is held only by the request in flight: the screen's steps are bound to
    // the owner here, not by the road, so a gone owner is logged as the screen's.
    return road.start(nullptr, [state](const Reply &reply) {
        // Not known: nothing holds the screen while the outcome is found out, which the
        // screen hears of again when it is found.
        if (reply.unknown())
            state->takeOverlayOff();
        state->handle(reply);
    });
}

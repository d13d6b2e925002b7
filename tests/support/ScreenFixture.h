#pragma once

#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/MainWindow.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/SideDrawerController.h"
#include "server-double/CampusServerDouble.h"
#include "shell/ShellRoutes.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/MainDrawer.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringList>
#include <QTest>

#include <memory>

// Helpers of the screen tests: the main drawer's stack that the screens push onto, the
// hub pointed at the campus-server double and a fresh signed-in user before each test,
// typing as a user does, and what the user sees.
namespace ScreenFixture {

// A main drawer (a plain centre unless one is given) at the root of a shown stack,
// set as the application's main drawer, with the application's routes installed.
class Stack
{
public:
    explicit Stack(ViewController *centre = nullptr)
    {
        ShellRoutes::install();
        m_drawer = new SideDrawerController(new ViewController, centre ? centre : new BaseViewController);
        m_nav = new NavigationController(m_drawer);
        MainDrawer::setCurrent(m_drawer);
        m_nav->resize(DeviceMetrics::screenSize().toSize());
        MainWindow::setCurrent(m_nav);
        m_nav->show();
        m_nav->activateWindow();
        if (!QTest::qWaitForWindowActive(m_nav))
            qWarning("the stack's window did not become active");
    }
    ~Stack()
    {
        // Alerts still shown go without running their buttons.
        for (ChoiceDialog *dialog : ChoiceDialog::visibleDialogs())
            delete static_cast<QWidget *>(dialog);
        MainDrawer::setCurrent(nullptr);
        delete m_nav.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Stack(const Stack &) = delete;
    Stack &operator=(const Stack &) = delete;

    NavigationController *nav() const { return m_nav; }
    SideDrawerController *drawer() const { return m_drawer; }
    template <class T>
    T *push(T *screen)
    {
        m_nav->pushViewController(screen, false);
        return screen;
    }
    ViewController *top() const { return m_nav ? m_nav->topViewController() : nullptr; }
    QString topClass() const
    {
        ViewController *screen = top();
        return screen ? QString::fromLatin1(screen->metaObject()->className()) : QString();
    }

private:
    QPointer<NavigationController> m_nav;
    QPointer<SideDrawerController> m_drawer;
};

// The user a screen test signs in unless it names another.
inline const QString kDefaultUser = QStringLiteral("u2021010001");

// A signed-in user of the double, with a store of its own per call.
inline void signIn(const QString &userId = kDefaultUser)
{
    DataEngine *hub = DataEngine::getInstance();
    hub->setUserId(userId);
    hub->setUserPassword(QStringLiteral("xingyuan"));
    hub->setGlobalVar(QStringLiteral("USER_ID"), userId);
    hub->setGlobalVar(QStringLiteral("USER_PASSWORD"), QStringLiteral("xingyuan"));
}

// Once per test program: the double listens and the hub sends it every request, with
// the application's debug lines kept out of the test's output.
[[nodiscard]] inline bool serveHub(CampusServerDouble &server)
{
    QLoggingCategory::setFilterRules(QStringLiteral("xingyuan.*.debug=false"));
    if (!server.listen())
        return false;
    server.configureHub();
    return true;
}

// Before each test: no setting of the test before, the phone's screen as shipped, `userId`
// signed in, and none of the requests so far in the double's log.
// Whether every request the hub sent has ended (answered, failed or given up).
inline bool nothingOut()
{
    QNetworkAccessManager *manager = DataEngine::getInstance()->serverEngine()->networkManager();
    if (!manager)
        return true;
    bool quiet = true;
    // The manager's replies live on its own thread; the call also waits for every
    // request handed to that thread before it.
    QMetaObject::invokeMethod(
        manager,
        [manager, &quiet] {
            for (const QNetworkReply *reply : manager->findChildren<QNetworkReply *>())
                quiet = quiet && reply->isFinished();
        },
        Qt::BlockingQueuedConnection);
    return quiet;
}

inline void freshStart(CampusServerDouble &server, const QString &userId = kDefaultUser)
{
    UserDefaults::standard().clear();
    DeviceMetrics::reset();
    signIn(userId);
    // A request the test before set off at its very end (a finding an answer set off)
    // reaches the double now, not in this test's log. One whose answer never comes is
    // waited for a while only: by then it has reached the double too.
    QTest::qWaitFor(nothingOut, 3000);
    server.clearRequests();
}

inline void setGlobal(const QString &name, const QVariant &value)
{
    if (value.isValid())
        DataEngine::getInstance()->setGlobalVar(name, value);
    else
        DataEngine::getInstance()->removeGlobalVar(name);
}

inline QString global(const QString &name)
{
    const QVariant v = DataEngine::getInstance()->getGlobalVar(name);
    return v.isValid() ? v.toString() : QStringLiteral("<missing>");
}

// For as long as it lives: a short transfer timeout, so that an answer that never
// comes is given up soon, and the application's own asking after what such a change did
// at the delays given (by default never: only an answer of the server sets it off).
class LostAnswers
{
public:
    explicit LostAnswers(int timeoutMs = 300, int firstMs = 600000, int longestMs = 600000)
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->serverEngine()->setTransferTimeout(timeoutMs);
        hub->owedFindings()->setDelays(firstMs, longestMs);
    }
    ~LostAnswers()
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        hub->owedFindings()->setDelays(5000, 60000);
    }
    LostAnswers(const LostAnswers &) = delete;
    LostAnswers &operator=(const LostAnswers &) = delete;
};

// The texts of the notices now shown in the view.
inline QStringList notices(QWidget *view)
{
    QStringList texts;
    if (view)
        for (NoticeOverlay *n : NoticeOverlay::noticesInView(view))
            texts.append(n->text());
    return texts;
}

// What a screen's failure words are followed by when the double answers `reply`: the
// description of a refusal, nothing otherwise (CommandRoad::failureText).
inline QString reasonOf(const CampusServerDouble::Reply &reply)
{
    return reply.kind == CampusServerDouble::Reply::Failure ? reply.desc : QString();
}

inline AlertView *alertWith(const QString &message)
{
    for (AlertView *a : AlertView::visibleAlerts())
        if (a->message() == message)
            return a;
    return nullptr;
}

// Types into a field as a user does: a click on it, then keys to whatever has focus;
// `replace` first selects what the field holds, so that the text takes its place.
inline void typeInto(QWidget *field, const QString &text, bool replace = true)
{
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
    // A field that opens another screen when touched takes no focus: the click was all.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (replace) {
        QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(focus, Qt::Key_Delete);
    }
    // Printable ASCII goes key by key, a line break as the Return key, and any other
    // text (Chinese, emoji) through the input method, as one committed string per run.
    QString run;
    const auto commit = [focus, &run] {
        if (run.isEmpty())
            return;
        QInputMethodEvent event;
        event.setCommitString(run);
        QApplication::sendEvent(focus, &event);
        run.clear();
    };
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            commit();
            QTest::keyClick(focus, Qt::Key_Return);
        } else if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            commit();
            QTest::keyClick(focus, char(c.unicode()));
        } else {
            run.append(c);
        }
    }
    commit();
}

// Waits until the requests sent so far have reached the double and been answered.
inline void settle(CampusServerDouble &server)
{
    const int before = server.count(QStringLiteral("marker"));
    auto answered = std::make_shared<bool>(false);
    DataEngine::getInstance()->serverCall(QStringLiteral("marker"), QVariantMap(),
                                          [answered](bool, int, const std::optional<QString> &, const QVariant &,
                                                     const QVariantMap &) { *answered = true; });
    QTRY_VERIFY(*answered);
    QCOMPARE(server.count(QStringLiteral("marker")), before + 1);
}
} // namespace ScreenFixture

#include "data/roads/CommandRoad.h"

#include "base/Clock.h"
#include "base/JsonText.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/ServerEngine.h"
#include "data/UploadFile.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {
enum class Rule { Any, OneAtATime, LatestWins };
}

struct CommandRoad::State
{
    QString command;
    QVariantMap params;
    SuccessTest successTest;
    Effect effect;
    When effectWhen = When::Done;
    bool refresh = false;
    bool changesDirectory = false; // besides a road that refreshes it
    std::optional<QString> refreshSessionId;
    std::optional<QString> refreshBusinessId;
    struct Upload
    {
        QString filePath;
        QString servicePath;
        QVariantMap params;
        QString urlParameter;
    };
    std::optional<Upload> upload;
    std::function<bool(QVariantMap &params)> storeFirst;
    bool cached = false;
    bool heldToSignIn = true;
    std::function<void()> sent;
    std::function<void()> answered;
    std::function<void()> settled;
    Rule rule = Rule::Any;
    std::optional<QString> subject;
    std::optional<QVariantMap> askedAs;
    QPointer<QObject> requester;
    std::function<void()> following;
    std::function<void()> announce;

    bool started = false;
    SignInStamp signIn;
    QPointer<QObject> context;
    bool hasContext = false;
    Completion completion;

    // Of a road with an intent: its key and where it stands in its intent's line.
    QString intentKey;
    bool commandSent = false;
    bool superseded = false;
    // Set while the road waits for an older command of its line: the road holds itself
    // then, since nothing else is out for it.
    std::shared_ptr<State> waitingToSend;
    bool ended = false;
    // The starts of its intent made while it is out, which sent nothing and follow it;
    // and the requesters told of its outcome so far.
    QList<std::shared_ptr<State>> followers;
    QList<QPointer<QObject>> told;
    // A road that follows another one out: it is in no line of its own.
    bool follows = false;
    // Whether the answer was one the road keeps (When): it changed something.
    bool kept = false;
    // Its command (or the command sent once more) is out, its answer to come.
    bool awaitingAnswer = false;

    // Of a change whose answer may be lost: the read that finds it out, and, of a set of
    // a value, its subject (one set of it out at a time) and where the value found set
    // elsewhere is stored.
    std::optional<Findings::Read> findingRead;
    std::optional<QString> valueSubject;
    std::function<void(const QString &)> keepHeld;
    // A set that no read tells: an outcome not known keeps what was asked.
    bool keepsAskedWhenNotKnown = false;
    // When its command went last (Clock::steadyMs), and whether it went once more.
    qint64 wentMs = 0;
    bool sentAgain = false;
    // Of a change being found out: when it stops waiting, counted from its first owing.
    std::optional<qint64> findingDeadlineMs;
    // A set that goes one way only: not known, its command goes once more (sentAgain).
    bool sendsOnceMore = false;
    // The outcome was not known: its completion has heard so, and a finding is owed.
    bool unknownTold = false;
    bool findingOut = false;
    quint64 findingTicket = 0;
    // Found by the directory refresh: no other refresh follows.
    bool foundByRefresh = false;
    // A set of a subject whose older set has its command or its try out: it waits for
    // that to end (the road holds itself meanwhile).
    std::shared_ptr<State> waitingTurn;
    // A newer set of the subject was asked while this one's try was out: it ends with
    // the try, unless the try tells that it was made.
    bool endAfterTry = false;

    bool contextLives() const { return !hasContext || context; }
    // Whether the road changes something on the server: a road that changes the user's
    // data names its intent, and a message, which has none, settles whatever the outcome.
    bool changes() const { return rule != Rule::Any || effectWhen == When::Always; }
    QString keyIn(const SignInStamp &stamp) const;
    // What the road asks: its command and its parameters, or what makes asks the same.
    QString ask() const;
    // Follows the road of its intent that is out.
    static void follow(const std::shared_ptr<State> &self, const std::shared_ptr<State> &out);

    QVariant send(const std::shared_ptr<State> &self);
    // The command itself, once nothing older of its set's subject is out.
    QVariant sendCommand(const std::shared_ptr<State> &self);
    void sendAfterUpload(const std::shared_ptr<State> &self);
    // The command, once no older command of its line is out (where the latest wins);
    // none for a road a newer one has ended, or whose sign-in has ended.
    void sendInTurn(const std::shared_ptr<State> &self);
    void tellAnswered() const;
    void tellSettled() const;
    // Nothing of the road is out any more: whenSettled runs, and its intent is free.
    void settle();
    // Ended before its command by a newer road of its intent: only whenAnswered and
    // whenSettled are told.
    void endUnheard();
    // The command's answer, as the road reads it.
    Outcome outcomeOf(bool success, int code, const std::optional<QString> &desc, const QVariant &data) const;
    void take(Outcome outcome, const std::shared_ptr<State> &self);
    // The road's end in its sign-in: the announcement, then the completion of the road and
    // of those that followed it asking the same.
    void finish(Outcome outcome, bool stored);
    void tell(const Outcome &outcome, bool stored) const;

    // The sets of each subject in their sign-in that have not settled, oldest first, and
    // the serial of the newest asked (main thread).
    struct Sets
    {
        quint64 serial = 0;
        QHash<QString, quint64> newest;
        QHash<QString, QList<std::weak_ptr<State>>> roads;
        // Subjects whose change an older set made and a newer one is still to tell.
        QSet<QString> untold;
    };
    static Sets &sets();
    quint64 setSerial = 0;
    // The set's subject in its sign-in: two commands may set one value (following and
    // unfollowing).
    QString subjectKey() const;
    static QString subjectKey(const QString &subject, quint64 generation);
    static QList<std::shared_ptr<State>> liveSets(const QString &key);
    // Whether a set of the same subject was asked after this one.
    bool newerSetAsked() const;
    // Marks the road the newest set of its subject; an older one being found out is not
    // sent again: it ends now, or, with its try out, once the try has ended.
    static void becomeNewestSet(const std::shared_ptr<State> &self);
    // An older set of the subject whose command or try is out: this one waits for it.
    bool olderSetOut() const;
    // Whether the try that finds this road out is out now.
    bool tryOut() const;
    // The sets of the subject that waited for an older one go, in turn.
    static void nextSetOf(const QString &key);

    QString keyOfFinding() const;
    // Owes the finding-out of an outcome not known.
    void oweFinding(const std::shared_ptr<State> &self);
    // Sends the command once more, two transfer timeouts after it went.
    void sendOnceMoreLater(const std::shared_ptr<State> &self);
    // What a try of the finding came to; whether the road has what it waited for.
    bool heard(OwedFindings::Turn turn, const OwedFindings::Answer &answer, const std::shared_ptr<State> &self);
    // A try got no answer, or one that did not tell: those who follow hear that the
    // outcome is still not known.
    void releaseFollowers();
    // A newer set of the same subject ends a finding owed: nothing is sent again.
    void endFinding();
    // Found set elsewhere by a read: the server's value stands.
    void overtaken(const QString &held);
    // Not found out, and never to be (its time has run out, or no read tells it): the
    // outcome stays not known, and what is stored stands.
    void giveUp();

    struct Lines;
};

// The roads with an intent that are out, by intent, oldest first (main thread; the lock
// only keeps a stray caller of another thread safe). A road leaves its line when it
// settles; a road whose state has gone without settling counts as out no more.
struct CommandRoad::State::Lines
{
    using Road = std::shared_ptr<State>;

    static Lines &shared()
    {
        static Lines lines;
        return lines;
    }

    // Takes the road into its line; when its intent is out it may not start, and the
    // answer is the road out that holds it. A newer road of a line where the latest wins
    // ends the older ones yet to send.
    Road enter(const Road &road)
    {
        QMutexLocker lock(&mutex);
        const QList<Road> line = live(road->intentKey);
        if (blocks(line, *road))
            return line.last();
        for (const Road &older : line) {
            if (!older->commandSent)
                older->superseded = true;
        }
        lines[road->intentKey].append(road);
        return nullptr;
    }

    // Whether a road of the line other than `road` is out: a newer one, once the older
    // ones have gone.
    bool othersOut(const State *road)
    {
        QMutexLocker lock(&mutex);
        const QList<Road> line = live(road->intentKey);
        return std::any_of(line.cbegin(), line.cend(), [road](const Road &other) { return other.get() != road; });
    }

    bool isOut(const State &road, const QString &key)
    {
        QMutexLocker lock(&mutex);
        return blocks(live(key), road);
    }

    // Whether a road older than `road` in its line has its command out.
    bool olderCommandOut(const State *road)
    {
        QMutexLocker lock(&mutex);
        for (const Road &other : live(road->intentKey)) {
            if (other.get() == road)
                return false;
            if (other->commandSent)
                return true;
        }
        return false;
    }

    // Takes the road out of its line; answers the roads that waited for it to send.
    QList<Road> leave(const State *road)
    {
        QMutexLocker lock(&mutex);
        QList<std::weak_ptr<State>> &line = lines[road->intentKey];
        line.removeIf([road](const std::weak_ptr<State> &entry) {
            const Road other = entry.lock();
            return !other || other.get() == road;
        });
        QList<Road> waiting;
        for (const Road &other : live(road->intentKey)) {
            if (other->commandSent)
                break;
            if (other->waitingToSend)
                waiting.append(std::move(other->waitingToSend));
        }
        if (line.isEmpty())
            lines.remove(road->intentKey);
        return waiting;
    }

private:
    // Whether the line holds the road's intent: any road of it, for one at a time; where
    // the latest wins, a newest road asking the same (a new file is always a new ask).
    static bool blocks(const QList<Road> &line, const State &road)
    {
        if (line.isEmpty())
            return false;
        if (road.rule == Rule::OneAtATime)
            return true;
        const Road &newest = line.last();
        return !road.upload && !newest->superseded && newest->ask() == road.ask();
    }

    QList<Road> live(const QString &key) const
    {
        QList<Road> out;
        for (const std::weak_ptr<State> &entry : lines.value(key)) {
            if (const Road road = entry.lock(); road && !road->ended)
                out.append(road);
        }
        return out;
    }

    QMutex mutex;
    QHash<QString, QList<std::weak_ptr<State>>> lines;
};

QString CommandRoad::State::ask() const
{
    // The parameters' JSON text has its keys sorted: equal parameters give one text.
    return command + QLatin1Char('\n')
           + QString::fromUtf8(
               QJsonDocument(QJsonObject::fromVariantMap(askedAs.value_or(params))).toJson(QJsonDocument::Compact));
}

QString CommandRoad::State::keyIn(const SignInStamp &stamp) const
{
    const QString what = subject ? command + QLatin1Char('\n') + *subject : ask();
    // A road that begins a sign-in belongs to none yet.
    const QString who = heldToSignIn ? stamp.userId + QLatin1Char('#') + QString::number(stamp.generation)
                                     : QStringLiteral("-");
    return what + QLatin1Char('\n') + who;
}

CommandRoad::State::Sets &CommandRoad::State::sets()
{
    static Sets sets;
    return sets;
}

QString CommandRoad::State::subjectKey(const QString &subject, quint64 generation)
{
    return subject + QLatin1Char('\n') + QString::number(generation);
}

QString CommandRoad::State::subjectKey() const
{
    return subjectKey(valueSubject.value_or(QString()), signIn.generation);
}

QList<std::shared_ptr<CommandRoad::State>> CommandRoad::State::liveSets(const QString &key)
{
    QList<std::shared_ptr<State>> live;
    for (const std::weak_ptr<State> &entry : sets().roads.value(key)) {
        if (const std::shared_ptr<State> road = entry.lock(); road && !road->ended)
            live.append(road);
    }
    return live;
}

bool CommandRoad::State::newerSetAsked() const
{
    return valueSubject && sets().newest.value(subjectKey()) > setSerial;
}

void CommandRoad::State::becomeNewestSet(const std::shared_ptr<State> &self)
{
    if (!self->valueSubject)
        return;
    Sets &all = sets();
    const QString key = self->subjectKey();
    self->setSerial = ++all.serial;
    all.newest.insert(key, self->setSerial);
    QList<std::weak_ptr<State>> &roads = all.roads[key];
    roads.removeIf([](const std::weak_ptr<State> &entry) {
        const std::shared_ptr<State> road = entry.lock();
        return !road || road->ended;
    });
    const QList<std::weak_ptr<State>> older = roads;
    roads.append(self);
    for (const std::weak_ptr<State> &entry : older) {
        const std::shared_ptr<State> road = entry.lock();
        if (!road || !road->findingOut)
            continue;
        if (road->tryOut())
            road->endAfterTry = true;
        else
            road->endFinding();
    }
}

bool CommandRoad::State::tryOut() const
{
    return findingOut && DataEngine::getInstance()->owedFindings()->isOut(keyOfFinding());
}

bool CommandRoad::State::olderSetOut() const
{
    if (!valueSubject)
        return false;
    for (const std::shared_ptr<State> &road : liveSets(subjectKey())) {
        if (road.get() == this)
            return false;
        if (road->awaitingAnswer || road->tryOut())
            return true;
    }
    return false;
}

void CommandRoad::State::nextSetOf(const QString &key)
{
    for (const std::shared_ptr<State> &road : liveSets(key)) {
        if (road->awaitingAnswer || road->tryOut())
            return;
        if (road->waitingTurn) {
            const std::shared_ptr<State> self = std::move(road->waitingTurn);
            self->sendCommand(self);
            return;
        }
    }
}

QString CommandRoad::State::keyOfFinding() const
{
    return findingRead ? findingRead->key : QString();
}

void CommandRoad::State::oweFinding(const std::shared_ptr<State> &self)
{
    findingOut = true;
    // A change waits to be found out for a while from its first owing, a second owing
    // (after its command went once more) included.
    if (!findingDeadlineMs)
        findingDeadlineMs = OwedFindings::deadlineIn(OwedFindings::kLifetimeMs);
    findingTicket = DataEngine::getInstance()->owedFindings()->owe(
        findingRead->key, findingRead->attempt,
        [self](OwedFindings::Turn turn, const OwedFindings::Answer &answer) { return self->heard(turn, answer, self); },
        findingDeadlineMs);
}

bool CommandRoad::State::heard(OwedFindings::Turn turn, const OwedFindings::Answer &answer,
                               const std::shared_ptr<State> &self)
{
    if (!findingOut)
        return true;
    // No answer, or one that does not tell yet: still owed, and those that follow hear
    // that the outcome is still not known; a newer set of the subject asked meanwhile
    // ends it unsent.
    const auto notYet = [this] {
        releaseFollowers();
        if (endAfterTry || newerSetAsked())
            endFinding();
        return false;
    };
    switch (turn) {
    case OwedFindings::Turn::NoAnswer:
        return notYet();
    case OwedFindings::Turn::Dropped:
        findingOut = false;
        settle();
        return true;
    case OwedFindings::Turn::Expired:
        qCInfo(lcData).noquote() << QStringLiteral("\"%1\" not found out in time; nothing of it is sent again").arg(command);
        giveUp();
        return true;
    case OwedFindings::Turn::Answered:
        break;
    }
    const Findings::Found found = findingRead->judge(answer, params, wentMs);
    if (found.verdict == Findings::Verdict::NotYet)
        return notYet();
    if (found.verdict == Findings::Verdict::Untold) {
        qCInfo(lcData).noquote() << QStringLiteral("\"%1\": no read tells what became of it").arg(command);
        giveUp();
        return true;
    }
    findingOut = false;
    if (found.verdict == Findings::Verdict::Overtaken) {
        overtaken(found.held);
        return true;
    }
    Outcome outcome;
    outcome.params = params;
    if (found.verdict == Findings::Verdict::Made) {
        outcome.kind = Outcome::Done;
        outcome.data = found.data;
    } else if (endAfterTry || newerSetAsked()) {
        // Not made, and a newer set of its subject counts now.
        qCInfo(lcData).noquote()
            << QStringLiteral("\"%1\" not made, and a newer change of it was asked since").arg(command);
        settle();
        return true;
    } else if (rule != Rule::Any && !sentAgain) {
        // Not made, the intent still out: it goes once more, and never again.
        qCInfo(lcData).noquote() << QStringLiteral("\"%1\" found not made: sent once more").arg(command);
        sentAgain = true;
        sendCommand(self);
        return true;
    } else {
        // Not made: nothing of it reached the server.
        outcome.kind = Outcome::Unreached;
        outcome.code = ServerEngine::kUnreachedCode;
    }
    foundByRefresh = keyOfFinding() == DataEngine::kDirectoryFinding;
    take(std::move(outcome), self);
    return true;
}

void CommandRoad::State::sendOnceMoreLater(const std::shared_ptr<State> &self)
{
    const qint64 waitMs = std::max<qint64>(0, wentMs + Findings::settleMs() - Clock::steadyMs());
    qCInfo(lcData).noquote() << QStringLiteral("\"%1\" not known: sent once more in %2 ms").arg(command).arg(waitMs);
    QTimer::singleShot(waitMs, DataEngine::getInstance(), [self] {
        self->sentAgain = true;
        self->sendCommand(self);
    });
}

void CommandRoad::State::giveUp()
{
    // What is stored stands; the screens that showed what was asked show it again.
    findingOut = false;
    settle();
    if (announce && !newerSetAsked())
        announce();
}

void CommandRoad::State::overtaken(const QString &held)
{
    qCInfo(lcData).noquote() << QStringLiteral("\"%1\" overtaken: the server holds a value set elsewhere").arg(command);
    if (keepHeld)
        keepHeld(held);
    Outcome outcome;
    outcome.kind = Outcome::Overtaken;
    outcome.params = params;
    kept = true;
    settle();
    finish(std::move(outcome), true);
}

void CommandRoad::State::releaseFollowers()
{
    Outcome stillUnknown;
    stillUnknown.kind = Outcome::Unanswered;
    stillUnknown.code = ServerEngine::kUnansweredCode;
    stillUnknown.desc = QStringLiteral("网络超时");
    stillUnknown.params = params;
    for (const std::shared_ptr<State> &follower : std::exchange(followers, {})) {
        // Only a start that asked the same hears of it; each is free again.
        if (follower->requester && follower->ask() == ask())
            follower->tell(stillUnknown, false);
        follower->tellAnswered();
        follower->settle();
    }
}

void CommandRoad::State::endFinding()
{
    if (!findingOut)
        return;
    qCInfo(lcData).noquote() << QStringLiteral("\"%1\" not sent again: a newer change of it was asked since").arg(command);
    findingOut = false;
    DataEngine::getInstance()->owedFindings()->withdraw(findingTicket);
    settle();
}

CommandRoad::CommandRoad(const QString &command, const QVariantMap &params)
    : m_state(std::make_shared<State>())
{
    m_state->command = command;
    m_state->params = params;
}

CommandRoad::CommandRoad(CommandRoad &&) noexcept = default;
CommandRoad &CommandRoad::operator=(CommandRoad &&) noexcept = default;
CommandRoad::~CommandRoad() = default;

const QString &CommandRoad::command() const
{
    return m_state->command;
}

CommandRoad &CommandRoad::succeedsWhen(SuccessTest test)
{
    m_state->successTest = std::move(test);
    return *this;
}

bool CommandRoad::hasResult(const QVariant &data)
{
    return data.typeId() == QMetaType::QVariantMap && data.toMap().contains(QStringLiteral("result"));
}

bool CommandRoad::hasData(const QVariant &data)
{
    return data.isValid() && !data.isNull();
}

CommandRoad &CommandRoad::keeping(Effect effect, When when)
{
    m_state->effect = std::move(effect);
    m_state->effectWhen = when;
    return *this;
}

CommandRoad &CommandRoad::refreshingDirectory(const std::optional<QString> &sessionId,
                                              const std::optional<QString> &businessId)
{
    m_state->refresh = true;
    m_state->refreshSessionId = sessionId;
    m_state->refreshBusinessId = businessId;
    return *this;
}

CommandRoad &CommandRoad::changingDirectory()
{
    m_state->changesDirectory = true;
    return *this;
}

CommandRoad &CommandRoad::findingOut(Findings::Read read)
{
    m_state->findingRead = std::move(read);
    return *this;
}

CommandRoad &CommandRoad::findingOutInDirectory(std::function<bool()> made)
{
    return findingOut(Findings::inDirectory(std::move(made)));
}

CommandRoad &CommandRoad::findingOutByReading(const QString &subject, Findings::ValueRead read,
                                              std::function<QString(const QVariantMap &params)> asked,
                                              const QString &before, std::function<void(const QString &held)> keepHeld)
{
    m_state->valueSubject = subject;
    m_state->keepHeld = std::move(keepHeld);
    return findingOut(Findings::ofValue(std::move(read), std::move(asked), before));
}

CommandRoad &CommandRoad::settingUnread(const QString &subject)
{
    m_state->valueSubject = subject;
    m_state->keepsAskedWhenNotKnown = true;
    return *this;
}

CommandRoad &CommandRoad::sendingOnceMore()
{
    m_state->sendsOnceMore = true;
    return *this;
}

std::function<QString(const QVariantMap &)> CommandRoad::textAt(const QString &key)
{
    return [key](const QVariantMap &map) { return JsonText::textOf(map, key); };
}

std::optional<QVariantMap> CommandRoad::askedOut(const QString &subject)
{
    const QList<std::shared_ptr<State>> live
        = State::liveSets(State::subjectKey(subject, DataEngine::getInstance()->currentSignIn().generation));
    if (live.isEmpty())
        return std::nullopt;
    return live.last()->params;
}

CommandRoad &CommandRoad::uploadingFirst(const QString &filePath, const QString &servicePath,
                                         const QVariantMap &uploadParams, const QString &urlParameter)
{
    m_state->upload = State::Upload{filePath, servicePath, uploadParams, urlParameter};
    return *this;
}

CommandRoad &CommandRoad::storingFirst(std::function<bool(QVariantMap &params)> store)
{
    m_state->storeFirst = std::move(store);
    return *this;
}

CommandRoad &CommandRoad::cached()
{
    m_state->cached = true;
    return *this;
}

CommandRoad &CommandRoad::beginsSignIn()
{
    m_state->heldToSignIn = false;
    return *this;
}

CommandRoad &CommandRoad::oneAtATime()
{
    m_state->rule = Rule::OneAtATime;
    m_state->subject.reset();
    return *this;
}

CommandRoad &CommandRoad::oneAtATime(const QString &subject)
{
    m_state->rule = Rule::OneAtATime;
    m_state->subject = subject;
    return *this;
}

CommandRoad &CommandRoad::latestWins(const QString &subject)
{
    m_state->rule = Rule::LatestWins;
    m_state->subject = subject;
    return *this;
}

bool CommandRoad::isOut() const
{
    if (m_state->rule == Rule::Any)
        return false;
    return State::Lines::shared().isOut(*m_state, m_state->keyIn(DataEngine::getInstance()->currentSignIn()));
}

CommandRoad &CommandRoad::askedAs(const QVariantMap &same)
{
    m_state->askedAs = same;
    return *this;
}

QString CommandRoad::sortedList(const QString &commaSeparated)
{
    QStringList items = commaSeparated.split(QLatin1Char(','), Qt::SkipEmptyParts);
    items.sort();
    return items.join(QLatin1Char(','));
}

CommandRoad &CommandRoad::requestedBy(QObject *requester)
{
    m_state->requester = requester;
    return *this;
}

CommandRoad &CommandRoad::whenFollowing(std::function<void()> following)
{
    m_state->following = std::move(following);
    return *this;
}

CommandRoad &CommandRoad::announcing(std::function<void()> announce)
{
    m_state->announce = std::move(announce);
    return *this;
}

CommandRoad &CommandRoad::whenSent(std::function<void()> sent)
{
    m_state->sent = std::move(sent);
    return *this;
}

CommandRoad &CommandRoad::whenAnswered(std::function<void()> answered)
{
    m_state->answered = std::move(answered);
    return *this;
}

CommandRoad &CommandRoad::whenSettled(std::function<void()> settled)
{
    m_state->settled = std::move(settled);
    return *this;
}

QString CommandRoad::outcomeText(const QString &action, const Outcome &outcome)
{
    if (outcome.kind == Outcome::SyncFailed)
        return DirectorySync::outcomeText(action, DirectorySync::Outcome::ServerFailure);
    if (outcome.kind == Outcome::StoreFault)
        return DirectorySync::outcomeText(action, DirectorySync::Outcome::StoreFault);
    return QString();
}

QString CommandRoad::failureText(const QString &failure, const Outcome &outcome)
{
    if (outcome.unknown())
        return unknownText();
    const QString reason = outcome.serverSaidNo ? outcome.desc.value_or(QString()).trimmed() : QString();
    // Words that hold the reason already ("创建失败！" of a refusal "创建失败", a screen
    // whose words are the description) say it once.
    if (reason.isEmpty() || failure.contains(reason))
        return failure;
    if (failure.isEmpty())
        return reason;
    static const QString kEndMarks = QStringLiteral("！!。.？?：:，,；;");
    return kEndMarks.contains(failure.back()) ? failure + reason : failure + QStringLiteral("：") + reason;
}

QString CommandRoad::unknownText()
{
    return QStringLiteral("网络超时，请稍后查看结果");
}

QString CommandRoad::overtakenText()
{
    return QStringLiteral("已在别处修改");
}

QVariant CommandRoad::start(QObject *context, Completion completion)
{
    const std::shared_ptr<State> state = m_state;
    if (state->started) {
        qCWarning(lcData).noquote()
            << QStringLiteral("road \"%1\" started twice; the second is ignored").arg(state->command);
        return QVariant();
    }
    state->started = true;
    state->signIn = DataEngine::getInstance()->currentSignIn();
    state->context = context;
    state->hasContext = context != nullptr;
    state->completion = std::move(completion);
    if (state->rule != Rule::Any) {
        state->intentKey = state->keyIn(state->signIn);
        if (const std::shared_ptr<State> out = State::Lines::shared().enter(state)) {
            qCInfo(lcData).noquote()
                << QStringLiteral("\"%1\" is out already; the same intent sends nothing").arg(state->command);
            State::follow(state, out);
            return QVariant();
        }
    }
    State::becomeNewestSet(state);
    if (state->upload) {
        state->sendAfterUpload(state);
        return QVariant();
    }
    if (state->rule == Rule::LatestWins) {
        state->sendInTurn(state);
        return QVariant();
    }
    return state->send(state);
}

QVariant CommandRoad::State::send(const std::shared_ptr<State> &self)
{
    if (storeFirst && !storeFirst(params)) {
        // Nothing goes that is not stored first.
        Outcome outcome;
        outcome.kind = Outcome::Unsent;
        outcome.params = params;
        take(std::move(outcome), self);
        return QVariant();
    }
    commandSent = true;
    if (sent && contextLives())
        sent();
    // One set of a subject out at a time: the server takes them in the order asked.
    if (olderSetOut()) {
        qCInfo(lcData).noquote() << QStringLiteral("\"%1\" waits for an older change of the same value").arg(command);
        waitingTurn = self;
        return QVariant();
    }
    return sendCommand(self);
}

QVariant CommandRoad::State::sendCommand(const std::shared_ptr<State> &self)
{
    if (heldToSignIn && !DataEngine::getInstance()->stillCurrent(signIn, qPrintable(command))) {
        // Told once: a road sent once more was told at the answer that never came.
        if (!unknownTold)
            tellAnswered();
        settle();
        return QVariant();
    }
    awaitingAnswer = true;
    wentMs = Clock::steadyMs();
    // Below this point lies the request road's own callback; nothing above it sees one.
    return DataEngine::getInstance()->serverCall(
        command, params,
        [self](bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            self->take(self->outcomeOf(success, code, desc, data), self);
        },
        cached);
}

CommandRoad::Outcome CommandRoad::State::outcomeOf(bool success, int code, const std::optional<QString> &desc,
                                                   const QVariant &data) const
{
    Outcome outcome;
    outcome.code = code;
    outcome.desc = desc;
    outcome.serverSaidNo = !success && !ServerEngine::failedInTransport(code);
    outcome.data = data;
    outcome.params = params;
    if (success)
        outcome.kind = !successTest || successTest(data) ? Outcome::Done : Outcome::Refused;
    else if (code == ServerEngine::kUnansweredCode && changes())
        outcome.kind = Outcome::Unanswered;
    else
        outcome.kind = ServerEngine::failedInTransport(code) ? Outcome::Unreached : Outcome::Refused;
    return outcome;
}

void CommandRoad::State::sendAfterUpload(const std::shared_ptr<State> &self)
{
    UploadFile::uploadFileWithFilePath(
        upload->filePath, upload->servicePath, upload->params,
        [self](bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            if (self->superseded) {
                self->endUnheard();
                return;
            }
            const QString url = data.toMap().value(QStringLiteral("URL")).toString();
            if (success && !url.isEmpty()) {
                self->params.insert(self->upload->urlParameter, url);
                self->sendInTurn(self);
                return;
            }
            Outcome outcome;
            outcome.kind = Outcome::Unreached;
            outcome.code = success ? 0 : code;
            outcome.desc = desc;
            outcome.params = self->params;
            self->take(std::move(outcome), self);
        });
}

void CommandRoad::State::sendInTurn(const std::shared_ptr<State> &self)
{
    waitingToSend.reset(); // `self` holds it for this call
    if (superseded) {
        endUnheard();
        return;
    }
    // The command goes in the sign-in its road started in or not at all (a file that went
    // up is the sign-in's: the command makes it the user's, or the group's).
    if (!DataEngine::getInstance()->stillCurrent(signIn, upload ? "upload" : qPrintable(command))) {
        tellAnswered();
        settle();
        return;
    }
    // An older command of the intent goes first: the server takes them in order.
    if (rule == Rule::LatestWins && Lines::shared().olderCommandOut(this)) {
        waitingToSend = self;
        return;
    }
    send(self);
}

void CommandRoad::State::endUnheard()
{
    qCInfo(lcData).noquote() << QStringLiteral("\"%1\" not sent: a newer one was asked for since").arg(command);
    tellAnswered();
    settle();
}

void CommandRoad::State::follow(const std::shared_ptr<State> &self, const std::shared_ptr<State> &out)
{
    self->follows = true;
    self->announce = nullptr; // the road out tells the screens of its change
    out->followers.append(self);
    if (self->following && self->contextLives())
        self->following();
    // A change whose outcome is being found out: asked again, the finding goes now.
    if (out->findingOut)
        DataEngine::getInstance()->owedFindings()->tryNow(out->keyOfFinding());
}

void CommandRoad::State::settle()
{
    if (ended)
        return;
    ended = true;
    tellSettled();
    // Those that followed it are free with it; they hear its outcome, if at all, at its finish.
    for (const std::shared_ptr<State> &follower : std::as_const(followers)) {
        follower->tellAnswered();
        follower->settle();
    }
    if (valueSubject && !follows)
        nextSetOf(subjectKey());
    if (rule == Rule::Any || follows)
        return;
    for (const std::shared_ptr<State> &next : Lines::shared().leave(this))
        next->sendInTurn(next);
}

void CommandRoad::State::tellAnswered() const
{
    if (answered && contextLives())
        answered();
}

void CommandRoad::State::tellSettled() const
{
    if (settled && contextLives())
        settled();
}

void CommandRoad::State::take(Outcome outcome, const std::shared_ptr<State> &self)
{
    awaitingAnswer = false;
    // Told once: a road found out later was told at the answer that never came.
    if (!unknownTold)
        tellAnswered();
    DataEngine *hub = DataEngine::getInstance();
    if (heldToSignIn && !hub->stillCurrent(signIn, qPrintable(command))) {
        settle();
        return;
    }
    // Not known, and to be found out: the intent stays out until it is found, unless a
    // newer set of the same value was asked since, which is the one that counts.
    const bool findsOut = outcome.unknown() && findingRead;
    if (newerSetAsked())
        outcome.newerAsked = true;
    // Not known again (its command sent once more got no answer either): the screens
    // heard so already, and the finding is owed again.
    if (findsOut && unknownTold && !outcome.newerAsked) {
        oweFinding(self);
        return;
    }
    // What the copy of a one-way set sent once more came to, unless it was taken, tells
    // nothing of the first: the outcome stays not known.
    if (sendsOnceMore && sentAgain && !outcome.accepted()) {
        outcome.kind = Outcome::Unanswered;
        outcome.code = ServerEngine::kUnansweredCode;
        outcome.serverSaidNo = false;
    }
    const bool accepted = outcome.done();
    // A set that no read tells keeps what was asked when its outcome is not known: a lost
    // answer is most often a change made, and the user's next change is the one send.
    const bool keeps = accepted || effectWhen == When::Always
                       || (effectWhen == When::Answered && outcome.kind == Outcome::Refused)
                       || (outcome.unknown() && keepsAskedWhenNotKnown);
    if (keeps && effect && !(outcome.unknown() && unknownTold) && !effect(outcome) && accepted)
        outcome.kind = Outcome::StoreFault;
    kept = keeps;
    if (findsOut && !outcome.newerAsked) {
        // The screen that asked hears it is not known; the screens that show the change
        // hear of it once it is found.
        unknownTold = true;
        tell(outcome, keeps && effect);
        oweFinding(self);
        return;
    }
    if (outcome.unknown() && sendsOnceMore && !sentAgain) {
        // The screen that asked hears it is not known, and the intent stays out until the
        // copy sent once more has its answer (or none).
        unknownTold = true;
        tell(outcome, keeps && effect);
        sendOnceMoreLater(self);
        return;
    }
    // The change may have been made: the directory follows it once the server answers
    // again. The intent is free meanwhile, as after any other outcome.
    if (outcome.unknown() && (refresh || changesDirectory))
        hub->refreshDirectoryOnceAnswered();
    if (!accepted || !refresh || foundByRefresh) {
        settle();
        finish(outcome, keeps && effect);
        return;
    }
    // The change is made on the server: the directory follows it, whoever waits.
    hub->getContactFromService(
        refreshSessionId, refreshBusinessId, DirectorySync::Apply::InReply, nullptr,
        [self, outcome](DirectorySync::Outcome refreshed, const QString &) mutable {
            if (outcome.kind == Outcome::Done && refreshed == DirectorySync::Outcome::ServerFailure)
                outcome.kind = Outcome::SyncFailed;
            else if (outcome.kind == Outcome::Done && refreshed == DirectorySync::Outcome::StoreFault)
                outcome.kind = Outcome::StoreFault;
            self->finish(outcome, true);
        },
        [self] { self->settle(); });
}

void CommandRoad::State::finish(Outcome outcome, bool stored)
{
    if (rule == Rule::LatestWins)
        outcome.newerAsked = Lines::shared().othersOut(this);
    // A change is told where the answer changed something, where it was found out (the
    // screens showed what was asked meanwhile), and, of a line where the
    // latest wins, by its newest road whatever its own answer: an older one's change was
    // not told while it was out.
    if (announce) {
        // Of the sets of one subject, the newest tells the change of an older one that
        // ended under it, whatever its own answer: the screens then read what is stored.
        const QString subject = valueSubject ? subjectKey() : QString();
        if (outcome.newerAsked) {
            if (kept && valueSubject)
                sets().untold.insert(subject);
        } else if (kept || rule == Rule::LatestWins || unknownTold || (valueSubject && sets().untold.remove(subject))) {
            announce();
        }
    }
    // Not known again after it was told so: nothing new to tell.
    if (!(outcome.unknown() && unknownTold))
        tell(outcome, stored);
    // Then a start of the same ask from another screen, as if it had been answered.
    // Requesters are compared while they live: a screen opened again may stand where
    // one that has gone stood.
    told.append(requester);
    for (const std::shared_ptr<State> &follower : std::exchange(followers, {})) {
        QObject *asker = follower->requester.data();
        const bool toldAlready = std::any_of(told.cbegin(), told.cend(),
                                             [asker](const QPointer<QObject> &t) { return t && t.data() == asker; });
        if (!asker || toldAlready || follower->ask() != ask())
            continue;
        told.append(follower->requester);
        follower->tell(outcome, stored);
    }
}

void CommandRoad::State::tell(const Outcome &outcome, bool stored) const
{
    if (!contextLives()) {
        qCInfo(lcData).noquote() << (stored ? QStringLiteral("reply of \"%1\" stored; its screen has gone")
                                            : QStringLiteral("reply of \"%1\" dropped: its screen has gone"))
                                        .arg(command);
        return;
    }
    if (completion)
        completion(outcome);
}

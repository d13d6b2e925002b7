#include "data/roads/CommandRoad.h"

#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/UploadFile.h"

#include <QPointer>

struct CommandRoad::State
{
    QString command;
    QVariantMap params;
    SuccessTest successTest;
    Effect effect;
    When effectWhen = When::Done;
    bool refresh = false;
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

    bool started = false;
    SignInStamp signIn;
    QPointer<QObject> context;
    bool hasContext = false;
    Completion completion;

    bool contextLives() const { return !hasContext || context; }

    QVariant send(const std::shared_ptr<State> &self);
    void sendAfterUpload(const std::shared_ptr<State> &self);
    void tellAnswered() const;
    void tellSettled() const;
    void take(Outcome outcome, const std::shared_ptr<State> &self);
    void finish(const Outcome &outcome, bool stored) const;
};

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

QVariant CommandRoad::start(QObject *context, Completion completion)
{
    const std::shared_ptr<State> state = m_state;
    if (state->started) {
        qCWarning(lcData).noquote()
            << QStringLiteral("road \"%1\" started twice; the second is ignored").arg(state->command);
        return QVariant();
    }
    state->started = true;
    state->context = context;
    state->hasContext = context != nullptr;
    state->completion = std::move(completion);
    state->signIn = DataEngine::getInstance()->currentSignIn();
    if (state->upload) {
        state->sendAfterUpload(state);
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
    if (sent && contextLives())
        sent();
    // Below this point lies the request road's own callback; nothing above it sees one.
    return DataEngine::getInstance()->serverCall(
        command, params,
        [self](bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            Outcome outcome;
            outcome.code = code;
            outcome.desc = desc;
            outcome.data = data;
            outcome.params = self->params;
            if (success)
                outcome.kind = !self->successTest || self->successTest(data) ? Outcome::Done : Outcome::Refused;
            else
                outcome.kind = code == kUnreachedCode ? Outcome::Unreached : Outcome::Refused;
            self->take(std::move(outcome), self);
        },
        cached);
}

void CommandRoad::State::sendAfterUpload(const std::shared_ptr<State> &self)
{
    UploadFile::uploadFileWithFilePath(
        upload->filePath, upload->servicePath, upload->params,
        [self](bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            const QString url = data.toMap().value(QStringLiteral("URL")).toString();
            if (success && !url.isEmpty()) {
                // The file is the sign-in's: the command that makes it the user's (or
                // the group's) goes in that sign-in or not at all.
                if (!DataEngine::getInstance()->stillCurrent(self->signIn, "upload")) {
                    self->tellAnswered();
                    self->tellSettled();
                    return;
                }
                self->params.insert(self->upload->urlParameter, url);
                self->send(self);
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
    tellAnswered();
    DataEngine *hub = DataEngine::getInstance();
    if (heldToSignIn && !hub->stillCurrent(signIn, qPrintable(command))) {
        tellSettled();
        return;
    }
    const bool accepted = outcome.done();
    const bool keeps = accepted || effectWhen == When::Always
                       || (effectWhen == When::Answered && outcome.kind == Outcome::Refused);
    if (keeps && effect && !effect(outcome) && accepted)
        outcome.kind = Outcome::StoreFault;
    if (!accepted || !refresh) {
        tellSettled();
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
        [self] { self->tellSettled(); });
}

void CommandRoad::State::finish(const Outcome &outcome, bool stored) const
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

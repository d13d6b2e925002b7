#include "data/store/IntakeTransaction.h"

#include "base/NotificationCenter.h"
#include "data/store/StoreLog.h"

#include <QMutex>

#include <system_error>

namespace {
// Keeps two intakes (push thread and main thread) from interleaving their
// read-change-write of one session, which would lose an unread count.
QMutex &intakeMutex()
{
    static QMutex mutex;
    return mutex;
}

thread_local IntakeTransaction *t_current = nullptr;
thread_local quint64 t_epoch = 0;
thread_local quint64 t_undone = 0;

// Runs the steps from mark on, the last first, and drops them.
void takeBack(QList<std::function<void()>> &steps, qsizetype mark)
{
    while (steps.size() > mark) {
        const std::function<void()> step = steps.takeLast();
        step();
    }
}
}

IntakeTransaction::IntakeTransaction(Holds holds)
    : m_outer(t_current)
    , m_root(t_current ? t_current->m_root : this)
{
    t_current = this;
    if (m_outer) {
        m_db = m_outer->m_db;
        m_mark = m_root->m_deferred.size();
        m_beforeCommitMark = m_root->m_beforeCommit.size();
        m_undoMark = m_root->m_undoSteps.size();
        m_savepoint = holds == Holds::Writes;
        m_open = m_outer->m_open && !m_outer->m_closed && (!m_savepoint || m_db->beginTransaction());
        m_changesAtOpen = m_db ? m_db->totalChanges() : -1;
        return;
    }
    intakeMutex().lock();
    m_locked = true;
    ++t_epoch;
    m_db = DateBaseHelper::openDateBase();
    m_open = m_db && m_db->beginTransaction();
    m_changesAtOpen = m_db ? m_db->totalChanges() : -1;
}

IntakeTransaction::~IntakeTransaction()
{
    close(false);
}

bool IntakeTransaction::commit()
{
    if (m_closed || !m_open || m_broken) {
        close(false);
        return false;
    }
    if (!m_outer) {
        // Work given meanwhile runs as well, after the work that was there before it.
        for (qsizetype i = 0; i < m_beforeCommit.size(); ++i) {
            const std::function<bool()> work = m_beforeCommit.at(i);
            if (!work()) {
                qCWarning(lcStore) << "message intake could not be completed before its commit";
                close(false);
                return false;
            }
        }
        m_beforeCommit.clear();
    }
    const bool committed = !m_outer || m_savepoint ? m_db->commit() : true;
    if (!committed)
        qCWarning(lcStore) << "message intake could not be committed:" << m_db->lastErrorMessage();
    close(committed);
    return committed;
}

void IntakeTransaction::close(bool keep)
{
    if (m_closed)
        return;
    m_closed = true;
    const bool wrote = !(m_db && m_db->totalChanges() == m_changesAtOpen);
    if (m_open && !keep && (!m_outer || m_savepoint))
        m_db->rollback();
    else if (m_open && !keep && wrote)
        m_root->m_broken = true; // its write stays until the transaction is undone
    // A frame that wrote no row undoes nothing that was read or written under it.
    if (!keep && wrote)
        ++t_undone;
    if (!keep || !m_outer)
        ++t_epoch;
    t_current = m_outer;
    if (!keep)
        takeBack(m_root->m_undoSteps, m_undoMark);
    if (m_outer) {
        if (!keep) {
            m_root->m_deferred.resize(m_mark);
            m_root->m_beforeCommit.resize(m_beforeCommitMark);
        }
        return;
    }
    m_undoSteps.clear();
    m_beforeCommit.clear();
    if (m_locked)
        intakeMutex().unlock();
    m_locked = false;
    // The lock is free and the frame gone: the work may read the store, write it or
    // open a frame of its own.
    const QList<std::function<void()>> work = std::move(m_deferred);
    m_deferred.clear();
    if (!keep)
        return;
    // The broadcasts of a whole transaction reach each other thread in one go.
    NotificationCenter::Batch batch;
    for (const auto &item : work)
        item();
}

void IntakeTransaction::whenCommitted(std::function<void()> work)
{
    if (!work)
        return;
    if (t_current)
        t_current->m_root->m_deferred.append(std::move(work));
    else
        work();
}

void IntakeTransaction::beforeCommit(std::function<bool()> work)
{
    if (!work)
        return;
    if (t_current)
        t_current->m_root->m_beforeCommit.append(std::move(work));
    else
        work();
}

void IntakeTransaction::whenUndone(std::function<void()> step)
{
    if (t_current && step)
        t_current->m_root->m_undoSteps.append(std::move(step));
}

quint64 IntakeTransaction::epoch()
{
    return t_epoch;
}

quint64 IntakeTransaction::undoneCount()
{
    return t_undone;
}

bool IntakeTransaction::syncCommitted()
{
    const DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    return db && db->syncLog();
}

IntakeSyncAside::IntakeSyncAside()
{
    if (const DateBaseHelper::Database db = DateBaseHelper::openDateBase()) {
        m_path = db->path();
        m_beside = db;
    }
}

bool IntakeSyncAside::servesThisThread() const
{
    const DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    return db && !m_path.isEmpty() && db == m_beside.lock();
}

IntakeSyncAside::~IntakeSyncAside()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool IntakeSyncAside::start()
{
    if (m_path.isEmpty())
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_asked)
            return false;
        m_asked = true;
        m_outcome.reset();
    }
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            std::lock_guard lock(m_mutex);
            m_asked = false;
            return false;
        }
    }
    m_changed.notify_all();
    return true;
}

std::optional<bool> IntakeSyncAside::outcome()
{
    std::lock_guard lock(m_mutex);
    if (m_asked)
        return std::nullopt;
    return std::exchange(m_outcome, std::nullopt);
}

std::optional<bool> IntakeSyncAside::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_asked; });
    return std::exchange(m_outcome, std::nullopt);
}

void IntakeSyncAside::run()
{
    // Opened on this thread at its first sync: the connection is this thread's alone.
    SqliteDatabase db(m_path);
    bool opened = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_asked || m_stopping; });
        if (m_stopping)
            return;
        lock.unlock();
        // The sync of the log through this connection's handle reaches the writes made
        // through every other handle of the same file.
        if (!opened)
            opened = db.open();
        const bool synced = opened && db.syncLog();
        lock.lock();
        m_outcome = synced;
        m_asked = false;
        m_changed.notify_all();
    }
}

#include "data/store/IntakeTransaction.h"

#include "data/store/StoreLog.h"

#include <QMutex>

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
}

IntakeTransaction::IntakeTransaction()
    : m_outer(t_current)
    , m_root(t_current ? t_current->m_root : this)
{
    t_current = this;
    if (m_outer) {
        m_db = m_outer->m_db;
        m_mark = m_root->m_deferred.size();
        m_open = m_outer->m_open && !m_outer->m_closed && m_db->beginTransaction();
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
    if (m_closed || !m_open) {
        close(false);
        return false;
    }
    const bool committed = m_db->commit();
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
    if (m_open && !keep)
        m_db->rollback();
    // A frame that wrote no row undoes nothing that was read or written under it.
    if (!keep && !(m_db && m_db->totalChanges() == m_changesAtOpen))
        ++t_undone;
    if (!keep || !m_outer)
        ++t_epoch;
    t_current = m_outer;
    if (m_outer) {
        if (!keep)
            m_root->m_deferred.resize(m_mark);
        return;
    }
    if (m_locked)
        intakeMutex().unlock();
    m_locked = false;
    // The lock is free and the frame gone: the work may read the store, write it or
    // open a frame of its own.
    const QList<std::function<void()>> work = std::move(m_deferred);
    m_deferred.clear();
    if (keep)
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

#pragma once

#include "data/store/DateBaseHelper.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The frame in which messages enter the store on one thread: one write transaction on
// the thread's connection, held under the intake lock, so that an intake on another
// thread (push thread, main thread) waits for it instead of reading a session row
// that this one is about to rewrite.
//
// A frame opened while another is open on the same thread is a savepoint of it:
// commit() keeps its writes for the outer frame to commit, and leaving it without
// commit() undoes only its own writes. Work that must wait for the writes to be
// committed (broadcasts, requests) goes through whenCommitted: it runs once the
// outermost frame has committed and released the lock, in the order it was given,
// and is dropped with the writes of a frame that is undone.
//
// What the intake keeps in memory for the store instead of writing it at once (a row
// rewritten by many records of one transaction) is written by work given to
// beforeCommit, run before the outermost frame commits; whenUndone gives the steps that
// take back such memory when the frame that changed it is undone.
//
// Frames live on the stack and close in the reverse order of their opening. A commit
// is not yet on the disk: syncCommitted() brings it there.
class IntakeTransaction
{
public:
    // What an inner frame holds in the store. OneStatement: at most one write, made last,
    // which SQLite keeps whole or undoes by itself: the frame needs no savepoint, and
    // only its deferred work and memory are taken back when it is undone. (Should it be
    // undone after that write all the same, the whole transaction is undone.) An
    // outermost frame is always a transaction.
    enum class Holds { Writes, OneStatement };

    explicit IntakeTransaction(Holds holds = Holds::Writes);
    ~IntakeTransaction();
    IntakeTransaction(const IntakeTransaction &) = delete;
    IntakeTransaction &operator=(const IntakeTransaction &) = delete;

    // False when the database could not be opened or the transaction not begun.
    bool isOpen() const { return m_open; }
    // Keeps the frame's writes; for the outermost frame, commits them and then runs
    // the deferred work. False (and the writes undone) when that fails.
    bool commit();

    // Runs the work now when no frame is open on this thread, else after the
    // outermost frame's commit.
    static void whenCommitted(std::function<void()> work);
    // Runs the work just before the outermost frame open on this thread commits, inside
    // it; when the work answers false the transaction is undone instead. Without a frame
    // the work runs now.
    static void beforeCommit(std::function<bool()> work);
    // Runs the step when the writes of the innermost frame open on this thread are
    // undone (also when a frame around it is undone later), the steps in the reverse of
    // their order; dropped once the outermost frame has committed. Without a frame the
    // step is dropped.
    static void whenUndone(std::function<void()> step);

    // Commits reach the disk only with this: every intake committed so far on this
    // thread's database survives a power cut once it answers true. What is
    // acknowledged to the server, which then forgets it, waits for it.
    static bool syncCommitted();

    // Moves on whenever an outermost frame opens or closes on this thread, and whenever
    // a frame's writes are undone. What the intake read under one transaction may be
    // used again while it stays the same (and nothing but the intake wrote since).
    static quint64 epoch();
    // Moves on whenever a frame's writes on this thread are undone (a commit that
    // fails included). What the intake wrote stays in the store while it stays the same.
    static quint64 undoneCount();

private:
    void close(bool keep);

    IntakeTransaction *m_outer = nullptr;
    IntakeTransaction *m_root = nullptr;
    DateBaseHelper::Database m_db;
    bool m_open = false;
    bool m_savepoint = false; // an inner frame with a savepoint of its own
    bool m_broken = false;    // outermost frame: a frame in it could not be undone
    bool m_locked = false;
    bool m_closed = false;
    // Outermost frame: the deferred work, the work before its commit and the steps that
    // take back memory. Inner frame: how much of each came before it.
    QList<std::function<void()>> m_deferred;
    QList<std::function<bool()>> m_beforeCommit;
    QList<std::function<void()>> m_undoSteps;
    qsizetype m_mark = 0;
    qsizetype m_beforeCommitMark = 0;
    qsizetype m_undoMark = 0;
    qint64 m_changesAtOpen = -1; // rows changed on the connection before the frame opened
};

// The intake's commits brought to the disk on a thread of its own, while the thread
// that committed them goes on taking in: a sync started now covers every commit made
// to this thread's database file before it, on whatever connection. The thread keeps
// a connection of its own to the file (its log is the same file on the disk) and
// lives as long as the object; one sync runs at a time. The push thread keeps one
// from one wake to the next while its connection stays the same.
class IntakeSyncAside
{
public:
    // The file of this thread's database as it is now.
    IntakeSyncAside();
    // Waits for a sync under way.
    ~IntakeSyncAside();
    IntakeSyncAside(const IntakeSyncAside &) = delete;
    IntakeSyncAside &operator=(const IntakeSyncAside &) = delete;

    // Starts a sync of what was committed so far. False when one is under way, or
    // when no thread or no file could be had: the caller syncs by itself then.
    bool start();
    // The outcome of the sync started last once it has ended (true: on the disk),
    // none while it runs or when none was started since the last answer.
    std::optional<bool> outcome();
    // Waits for the sync under way and answers its outcome; none when none runs.
    std::optional<bool> wait();
    // Whether it still serves this thread: it was made beside the connection the thread
    // uses now. Another user, another file or a connection opened anew (the file was
    // removed underneath) asks for a new one, whose sync reaches that file.
    bool servesThisThread() const;

private:
    void run();

    QString m_path;
    std::weak_ptr<SqliteDatabase> m_beside; // the connection of the thread that made it
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asked = false;   // a sync is asked for or under way
    bool m_stopping = false;
    std::optional<bool> m_outcome;
};

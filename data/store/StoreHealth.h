#pragma once

#include <QString>

#include <optional>

// Whether the user's store can be opened, read and written, as its connections find it. A
// file that cannot be opened, or a read that fails for the file's sake (the disk is full, so
// the write-ahead log's index cannot be made; an input/output error; a file that is not a
// database or is damaged), is noted here, and so is a write that fails for want of room; a
// statement's own fault (a constraint, a lock held by another connection) is not. The first
// fault of the run is kept and announced once, on BroadcastNames::kStoreUnreadable, for the
// shell to say so on screen: without a word the user would see an empty account, or one
// where nothing new arrives, and believe the data lost, while it is intact on the disk and
// what is new waits on the server until the disk has room.
//
// What the store does meanwhile is as always: reads find nothing (or what is stored) and
// writes fail, so nothing is acknowledged that was not stored (it stays on the server for
// a later check-in) and nothing stored is overwritten.
//
// A want of room is told apart from other faults by SQLite's result code (the disk is full)
// or by the system's error number of the very call that failed (the disk is full, the
// user's share of it is used up), never by a number kept from an earlier failure. Every
// refusal for want of room holds the store until room is seen again (roomAgain): the
// first one is posted on BroadcastNames::kStoreHeldForRoom, on which the hub looks at the
// disk until it has room and then fetches what waited on the server.
class StoreHealth
{
public:
    enum class Fault {
        NoRoom,        // the disk is full (or the user's share of it used up)
        Unreadable,    // the file cannot be opened or read
        NoRoomToWrite, // what is stored reads, but the disk has no room for anything new
    };
    struct Trouble
    {
        Fault fault;
        QString path;   // the store's file
        QString reason; // SQLite's words, for the log
    };

    // A connection to the file at `path` failed to open it or to read, with SQLite's
    // result code (extended codes too) and the system's error number of the failure.
    // Anything but a fault of the file is let be.
    static void noteFailure(const QString &path, int resultCode, int systemErrno, const QString &reason);

    // A connection's write to the file at `path` failed, with SQLite's result code and the
    // system's error number of that write (0 when no system call failed in it). Only a
    // want of room is noted (a full disk, the user's share of it used up).
    static void noteWriteFailure(const QString &path, int resultCode, int systemErrno, const QString &reason);

    // The first fault noted in this run, if any.
    static std::optional<Trouble> firstTrouble();

    // Whether a result code is a fault of the file, and which by the codes alone (a fault
    // noted counts as no room, too, where the file's disk has next to no room left).
    static bool isFileFault(int resultCode);
    static Fault faultOf(int resultCode, int systemErrno);

    // Whether a want of room has refused the store since room was last seen.
    static bool heldForRoom();
    // Whether the disk that holds (or would hold) the file at `path` has room for this
    // user: a megabyte or more free (for root, the disk's share kept for root counted).
    static bool hasRoomFor(const QString &path);
    // Room is seen again: the next refusal for want of room is posted again.
    static void roomAgain();

    // Forgets the fault noted and the hold, so that the next is announced again (tests).
    static void reset();
};

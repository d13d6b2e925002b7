#pragma once

#include "data/store/DateBaseHelper.h"
#include "data/store/Message.h"
#include "data/store/MessageSession.h"

#include <QList>

#include <functional>

// The one way by which a message record enters the store, pushed, checked in, sent
// by the user or read from a session's history: it finds or makes the record's
// session, refreshes it from the record and writes the message row, inside an
// IntakeTransaction. A record adds one to its session's count unless the user sent it
// or a chat of the session is on show (ChatSessions::isShown, asked inside the frame).
// A conversation's session row is kept in memory while its records come in and written
// once per transaction (writePendingSessions), so the session table writes the rows
// kept here before it reads or changes itself.
class MessageIntake : public DateBaseHelper
{
public:
    // What became of one message record taken in.
    struct Taken
    {
        enum Outcome {
            Stored,        // the session row and the message row are written
            AlreadyStored, // its id is in the message table: nothing written
            Malformed,     // no id, an empty id or no message type: nothing written,
                           // and no later try can mend it
            NoSession,     // it belongs to no session (a group the directory lacks)
            Failed,        // the store refused it: nothing written
            Refused,       // its dispatch failed: undone whole
        };
        Outcome outcome = Failed;
        std::optional<QString> id; // the record's "id" as text, when it has one
        // The message when stored (or refused by its dispatch). Taken in from a record
        // read ahead, it is here only when it is not the one read ahead (a session whose
        // mute flag differs): the intake does not copy every message it stores.
        std::optional<Message> message;
        // The record's "businessId" as text, when stored: the value the message keeps
        // among its extra fields, read without parsing them again.
        std::optional<QString> businessId;
        const char *fault = nullptr; // what makes it malformed, for the log
    };

    // What a message record changes in a session that holds it already, read from the
    // record alone; the directory rows it names are looked up when it is applied.
    struct SessionChange
    {
        enum class Party : quint8 { None, Person, Group };
        bool fromUser = false; // sent by the user: it adds nothing unread
        bool command = false;  // a command: its picture replaces the session's, and its title when it names one
        std::optional<QString> text;
        std::optional<QString> picture; // a command's
        std::optional<QString> title;   // a command's, when it names one
        // A text message's other party (Person) or group (Group), whose directory row
        // gives the session its picture (and a group's its title and mute flag).
        Party party = Party::None;
        std::optional<QString> partyId;
        std::optional<QDateTime> time;
    };

    // A message record read ahead of its intake: what can be known of it without the
    // store, made on any thread (a payload's records are read on the push engine's
    // decoding threads while the records before them are being stored).
    struct Incoming
    {
        std::optional<QString> id; // the record's "id" as text, when it has one
        QVariantMap content;
        const char *fault = nullptr; // what makes it malformed; nothing else is read then
        QString sessionId;
        std::optional<QDateTime> time; // the record's "update_time"
        // The message as stored in a session that announces its messages (mute flag "1",
        // as nearly every session's is); made again for a session whose flag differs.
        Message message;
        BoundValues messageRow; // that message's row, ready to bind
        std::optional<QString> businessId;
        SessionChange change;
        // What the message's broadcast carries, when made ahead by the reader's caller.
        QVariant announcement;
    };
    // The record as the user userId receives it.
    static Incoming readIncoming(const QVariantMap &record, const QString &userId);
    // Each record of a list (a record that is not an object reads as one without an id).
    static QList<Incoming> readIncoming(const QVariantList &records, const QString &userId);

    // Takes in one message record {"id", "update_time", "content": {...}}: finds or makes
    // its session, refreshes it and writes the session row and the message row
    // together, in a frame of the intake (IntakeTransaction) that joins the caller's
    // frame when one is open on this thread. The session row is written once per
    // transaction, before its commit (or before this thread reads or changes the
    // table otherwise): the records of one conversation change it one after another.
    // "PUBLIC_ATTENTION_BROADCAST" follows the commit. With skipIfStored, a record
    // whose id is already stored is left alone.
    // A dispatch step, when given, gets the message inside the record's frame, so its
    // own store changes belong to the record: when it answers false the record is
    // undone whole.
    static Taken takeIn(const QVariantMap &record, bool skipIfStored,
                        const std::function<bool(const Message &)> &dispatch = {});
    // Whether a dispatch step may change the store. One that never does (it only leaves
    // work for the commit) runs before the message row is written, and the record then
    // needs no savepoint of its own: its one write is whole or nothing by itself.
    enum class DispatchWrites { Maybe, Never };
    // The same for a record read ahead, for the user signed in now.
    static Taken takeIn(const Incoming &record, bool skipIfStored,
                        const std::function<bool(const Message &)> &dispatch = {},
                        DispatchWrites writes = DispatchWrites::Maybe);
    // The session rows taken in on this thread and not written yet (see takeIn), written
    // now inside the open transaction; every other read and change of the table here
    // writes them first. False when a write failed.
    static bool writePendingSessions();
    // Opens this thread's connection to the current user's store and makes the tables
    // the intake writes and reads, so that the first record taken in on this thread
    // does not wait for them. False when the store cannot be opened.
    static bool prepareIntake();
    // takeIn committed on its own: the stored message, or none. Safe to call from the
    // push thread and the main thread at once; a record that arrives by push and by check-in at
    // once is stored once when skipIfStored is set.
    static std::optional<Message> updateDBWithSQLiteStatement(const QVariantMap &record);
    static std::optional<Message> updateDBWithSQLiteStatement(const QVariantMap &record, bool skipIfStored);

    // Takes in one record of a session's history: stored as a message row only when it
    // belongs to that session and its id is not stored yet. The session's unread count,
    // text and time stay as they are; only its group-sender list learns the sender.
    // Posts nothing. Answers the stored message, or none.
    static std::optional<Message> storeHistoryRecord(const QVariantMap &record, const QString &sessionId);

    // The session a record's content belongs to, and its other party, group or kind.
    static QString generateSessionId(const QVariantMap &content);
    static std::optional<QString> getOppositeId(const QVariantMap &content);
    // The same for the user userId.
    static QString generateSessionId(const QVariantMap &content, const QString &userId);
    static std::optional<QString> getOppositeId(const QVariantMap &content, const QString &userId);

private:
    static SessionChange sessionChangeOf(const QVariantMap &content, const QString &userId);
    // The session a record opens, named after its party, group or command; none for a
    // group the directory lacks.
    static std::optional<MessageSession> createSessionFromMessage(const QVariantMap &content);
    // The record's change of its session's row; `newest`: no stored message of the
    // session is newer, so the row takes its text and time.
    static void applyChange(const SessionChange &change, MessageSession &session, bool newest);
    // A group session learns the name and picture of a sender it has not met yet.
    static void addGroupContact(MessageSession &session, const QVariantMap &messageMap);
};

#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: one application object, a data folder of its own,
// a signed-in user whose store holds a few messages and directory rows, and the
// checks that follow each input. A broken check prints what broke and aborts, so
// libFuzzer keeps the input as a finding.
namespace Harness {

// Called once from LLVMFuzzerInitialize.
void start(int *argc, char ***argv);

// The signed-in user of the run, and the directory rows and messages stored for it.
QString user();
QString seededGroupId();
QString seededFriendId();
QString seededMessageId();

// Runs what the input left queued (replies of failed requests, broadcasts), then
// checks: the messages stored before are unchanged, the directory rows stored before
// are unchanged or, where the input named their key, still there, the signed-in user
// is the same, and the database passes "PRAGMA integrity_check".
void check(const QSet<QString> &contactKeysNamed = {});

// Prints the broken rule and aborts.
[[noreturn]] void fail(const QString &what);

// The PK_ID texts of a directory delta's rows, as the store keys them.
QSet<QString> directoryKeysOf(const QVariant &txl);

// The input as a JSON value; an invalid QVariant when it is not JSON.
QVariant jsonOf(const uint8_t *data, size_t size);

// A reply or push envelope around `data`, enciphered with the envelope key and in
// Base64, as the server sends it.
QByteArray envelopeOf(const QVariantMap &data);

// Reads small numbers from the input, for targets that build their values from it.
class Bytes
{
public:
    Bytes(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A piece of the input of up to `max` bytes, read as UTF-8.
    QString text(int max);

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

// A value of a kind chosen by the input: null, booleans, numbers at and beyond the
// 64-bit range, fractions, texts that matter to the intake (ids of the store, command
// names, quotes and LIKE wildcards), objects, lists and a piece of the input.
QVariant valueOf(Bytes &bytes);

} // namespace Harness

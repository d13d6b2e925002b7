#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class GlobalVariables;
class HubSignIn;

// The sensitive-word list: the copy in memory (none until a chat loads it; it belongs
// to the user it was loaded for), the stored list with its version, and when to ask
// the server ("queryKewordsList") for a newer one.
class SensitiveWords
{
public:
    // `askForList` sends "queryKewordsList"; its reply comes back through storeReceived.
    SensitiveWords(HubSignIn &signIn, GlobalVariables &globals, std::function<void()> askForList);

    std::optional<QStringList> list();
    void setList(const std::optional<QStringList> &words);
    // Loads the stored list into memory; with none stored, asks the server for it.
    void load();
    // A "queryKewordsList" reply's data: its list stored with its version, then put
    // into memory. A reply without a list, or a list that could not be stored, keeps
    // the stored list and version.
    void storeReceived(const QVariantMap &data);
    // Asks for the list when the server's version `latest` is not the stored one.
    void askIfNewer(const QVariant &latest);
    // The words of a stored or received list: its texts, in order; anything else is left out.
    static QStringList wordsOf(const QVariantList &list);

private:
    // "%@_%@" of the user id and "keyBookVersion": the stored list's key and its version's.
    QString listKey();

    HubSignIn &m_signIn;
    GlobalVariables &m_globals;
    std::function<void()> m_askForList;
    QMutex m_mutex;
    std::optional<QStringList> m_list;
    QString m_listUser; // whose list m_list is
};

#include "data/SensitiveWords.h"

#include "data/DataLog.h"
#include "data/GlobalVariables.h"
#include "data/HubSignIn.h"
#include "data/SettingsKeys.h"
#include "data/store/KeyWordDao.h"

SensitiveWords::SensitiveWords(HubSignIn &signIn, GlobalVariables &globals, std::function<void()> askForList)
    : m_signIn(signIn), m_globals(globals), m_askForList(std::move(askForList))
{
}

QString SensitiveWords::listKey()
{
    return SettingsKeys::wordListVersion(m_signIn.userId());
}

std::optional<QStringList> SensitiveWords::list()
{
    const QString user = m_signIn.userId();
    QMutexLocker lock(&m_mutex);
    // A list belongs to the user it was loaded for; another user's sign-in starts without.
    if (m_listUser != user)
        return std::nullopt;
    return m_list;
}

void SensitiveWords::setList(const std::optional<QStringList> &words)
{
    const QString user = m_signIn.userId();
    QMutexLocker lock(&m_mutex);
    m_list = words;
    m_listUser = user;
}

QStringList SensitiveWords::wordsOf(const QVariantList &list)
{
    QStringList words;
    for (const QVariant &value : list) {
        if (value.typeId() == QMetaType::QString)
            words.append(value.toString());
    }
    return words;
}

void SensitiveWords::load()
{
    const QString kid = listKey();
    if (KeyWordDao::queryKeyBooksById(kid).isEmpty()) {
        m_askForList();
        return;
    }
    // A stored row that does not decipher to a JSON array gives an empty list (no word
    // is refused by it); one with other elements keeps only its texts.
    const std::optional<QVariantList> stored = KeyWordDao::queryKeyWordList(kid);
    if (!stored)
        qCWarning(lcData) << "the stored word list cannot be read; working without one";
    setList(wordsOf(stored.value_or(QVariantList())));
}

void SensitiveWords::storeReceived(const QVariantMap &data)
{
    const QString kid = listKey();
    const QVariant list = data.value(QStringLiteral("list"));
    if (list.typeId() != QMetaType::QVariantList) {
        qCWarning(lcData) << "word list reply without a list; the stored list stays";
        return;
    }
    // The version follows the list only when the list is stored, so a failed write
    // is asked for again at the next check-in.
    if (KeyWordDao::updateKeyWordList(kid, list.toList())) {
        m_globals.setValue(kid, data.value(QStringLiteral("keywordMaxVersion")));
        // The chats check against the newest list from now on, not only after a restart.
        setList(wordsOf(list.toList()));
    }
}

void SensitiveWords::askIfNewer(const QVariant &latest)
{
    const QVariant stored = m_globals.value(listKey());
    if (!latest.isValid() || latest.isNull() || !stored.isValid() || latest.toString() != stored.toString())
        m_askForList();
}

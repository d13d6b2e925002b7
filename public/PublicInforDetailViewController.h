#pragma once

#include "data/store/PublicAccount.h"
#include "widgets/BaseViewController.h"

#include <optional>

// A public account's detail screen, opened by its chat's info button with the stored
// account, the chat's session id and the chat's title. (Its rows and commands come
// with the public-account screens; for now it shows the account's name.)
class PublicInforDetailViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit PublicInforDetailViewController(QWidget *parent = nullptr);

    const std::optional<PublicAccount> &publicaccount() const { return m_publicaccount; }
    void setPublicaccount(const std::optional<PublicAccount> &account) { m_publicaccount = account; }
    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString &sessionId) { m_sessionId = sessionId; }
    QString publicType() const { return m_publicType; }
    void setPublicType(const QString &publicType) { m_publicType = publicType; }

    void viewDidLoad() override;

private:
    std::optional<PublicAccount> m_publicaccount;
    QString m_sessionId;
    QString m_publicType;
};

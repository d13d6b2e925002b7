#pragma once

#include "widgets/BaseViewController.h"

#include <optional>

class QLabel;

// The screen that shows one web page under the title bar, for web applications,
// articles, links and public-account menu entries. The caller gives the complete
// address (setWebUrl) and, for a page of a known account, its id (setPublicId), whose
// name becomes the title. (The page itself and its bridge come with the web view.)
class WebViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit WebViewController(QWidget *parent = nullptr);

    // The address to load, read once when the screen is built.
    void setWebUrl(const QString &url) { m_webUrl = url; }
    QString webUrl() const { return m_webUrl; }
    void setPublicId(const std::optional<QString> &publicId) { m_publicId = publicId; }
    std::optional<QString> publicId() const { return m_publicId; }
    void setAppType(const std::optional<QString> &appType) { m_appType = appType; }
    std::optional<QString> appType() const { return m_appType; }

    void viewDidLoad() override;

    QLabel *addressLabel() const { return m_address; }

private:
    QString m_webUrl;
    std::optional<QString> m_publicId;
    std::optional<QString> m_appType;
    QLabel *m_address = nullptr;
};

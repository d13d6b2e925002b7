#pragma once

#include "widgets/screen/BaseViewController.h"

class QLabel;

// "关于": the product's logo, name and version, and the copyright lines.
class AboutViewController : public BaseViewController
{
    Q_OBJECT
public:
    // The version shown belongs to the page, not to the build.
    static constexpr const char *kVersion = "2.02";

    explicit AboutViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;

    QLabel *versionLabel() const { return m_version; }

private:
    QLabel *m_version = nullptr;
};

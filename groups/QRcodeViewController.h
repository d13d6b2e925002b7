#pragma once

#include "platform/ViewController.h"

#include <memory>

class ImageView;
namespace Ui {
class QRcodeViewBOdy;
}

// Shows one QR-code picture from the file server in a small box over the darkened
// screen beneath; any touch closes it. Set the address, then present it modally.
class QRcodeViewController : public ViewController
{
    Q_OBJECT
public:
    explicit QRcodeViewController(QWidget *parent = nullptr);
    ~QRcodeViewController() override;

    QString strurl() const { return m_strurl; }
    // A text that begins with "http" is a whole address; any other is a path on the file server.
    void setStrurl(const QString &strurl) { m_strurl = strurl; }
    // The address loaded: strurl as is, or after the file-engine URL.
    QString imageUrl() const;

    void viewDidLoad() override;

    QWidget *body() const { return m_body; }
    ImageView *headImg() const;
    ImageView *QRcodeImg() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::unique_ptr<Ui::QRcodeViewBOdy> m_ui;
    QWidget *m_body = nullptr;
    QString m_strurl;
};

#include "public/WebViewController.h"

#include "data/store/PublicAccount.h"
#include "data/store/PublicAccountDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/PlainLabel.h"

#include <QLabel>

WebViewController::WebViewController(QWidget *parent)
    : BaseViewController(parent)
{ }

void WebViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("WebViewController { background: white; }"));
    QString title = QStringLiteral("掌上星园");
    if (m_publicId && !m_publicId->isEmpty()) {
        if (const auto account = PublicAccountDao::queryForId(*m_publicId))
            title = account->appName().value_or(title);
    }
    addTitleBarWithBackBtn(title, true);

    const int top = DeviceMetrics::topBarHeight();
    const QSizeF screen = DeviceMetrics::screenSize();
    // The page's address, until the page itself is shown here.
    m_address = new PlainLabel(m_webUrl, this);
    m_address->setObjectName(QStringLiteral("webAddress"));
    m_address->setGeometry(15, top + 15, int(screen.width()) - 30, int(screen.height()) - top - 30);
    m_address->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_address->setWordWrap(true);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_address->setStyleSheet(QStringLiteral("color: rgb(111,111,111); background: transparent;"));
    m_address->show();
}

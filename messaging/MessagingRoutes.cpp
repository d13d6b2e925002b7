#include "messaging/MessagingRoutes.h"

#include "messaging/ImageShowerController.h"
#include "messaging/MessageViewController.h"
#include "widgets/ChatTarget.h"
#include "widgets/Routes.h"

QVariantMap MessagingRoutes::sessionInfoOf(const ChatTarget &target)
{
    QString sessionType = QStringLiteral("p2p");
    QString messtype;
    switch (target.kind()) {
    case ChatTarget::Kind::Person:
        messtype = QStringLiteral("2");
        break;
    case ChatTarget::Kind::Group:
        sessionType = QStringLiteral("p2g");
        messtype = QStringLiteral("1");
        break;
    case ChatTarget::Kind::Account:
        messtype = QStringLiteral("3");
        break;
    }
    return {{QStringLiteral("sessionType"), sessionType}, {QStringLiteral("messtype"), messtype},
        {QStringLiteral("record_DB_ID"), target.rowKey()}, {QStringLiteral("recordID"), target.id()}};
}

void MessagingRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    makers.chat = [](const ChatTarget &target) -> ViewController * {
        auto *chat = new MessageViewController;
        chat->setSessInfo(sessionInfoOf(target));
        return chat;
    };
    makers.pictureViewer = [](const QString &filePath) -> ViewController * {
        auto *shower = new ImageShowerController;
        shower->setFilePath(filePath);
        return shower;
    };
}

/*
 * Registers with the router the functions that build the chat screen and the picture viewer; each
 * call makes a new screen without a parent.
 */
#include "messaging/MessagingRoutes.h"

#include "messaging/ImageShowerController.h"
#include "messaging/MessageViewController.h"
#include "widgets/screen/Routes.h"

void MessagingRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    // setTarget runs before the return because the chat needs its target before its view loads.
    makers.chat = [](const ChatTarget &target) -> ViewController * {
        auto *chat = new MessageViewController;
        chat->setTarget(target);
        return chat;
    };
    makers.pictureViewer = [](const QString &filePath) -> ViewController * {
        auto *shower = new ImageShowerController;
        shower->setFilePath(filePath);
        return shower;
    };
}

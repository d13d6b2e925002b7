#include "shell/ShellRoutes.h"

#include "contacts/ContactsRoutes.h"
#include "groups/GroupsRoutes.h"
#include "me/MeRoutes.h"
#include "messaging/MessagingRoutes.h"
#include "public/PublicRoutes.h"
#include "shell/LoginMainViewController.h"
#include "widgets/screen/DataEngineHooks.h"
#include "widgets/screen/Routes.h"

void ShellRoutes::install()
{
    DataEngineHooks::install();
    ContactsRoutes::install();
    GroupsRoutes::install();
    MeRoutes::install();
    MessagingRoutes::install();
    PublicRoutes::install();
    Routes::makers().signIn = []() -> ViewController * { return new LoginMainViewController; };
}

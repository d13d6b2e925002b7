#pragma once

#include "widgets/screen/BaseViewController.h"

#include <QString>

class NavigationController;
class SideDrawerController;

// The root of the window's navigation stack. Once its view exists it routes, on the
// next turn of the event loop: the intro pages on the first start; for a stored user
// the schema-version check and then the main drawer; otherwise the tourist screen.
// It also holds what the sign-in shares: the building of the main drawer. The schema
// version and the store's rebuild are the store's own (StoreSchema).
class LaunchImageTransition : public BaseViewController
{
    Q_OBJECT
public:
    explicit LaunchImageTransition(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The routing; the "userLogin" broadcast runs it again.
    void timerFireMethod();
    // The schema-version check: true when it rebuilt the store (the sign-in screen then
    // is the only screen).
    bool CheckUpdateBase();
    void UpdateDataBase();

    // A new main drawer (directory pane and tab controller), kept by the delegate as
    // its main drawer. With explicitOrdinaryMode the pane is told it is not creating a group.
    static SideDrawerController *buildMainDrawer(bool explicitOrdinaryMode);
    // Makes ahead what the main drawer's first showing needs and the sign-in's store
    // work does not change: the main thread's connection to the signed-in user's store
    // and the tab bar's pictures. Run on the main thread while that work runs on the
    // request road's store thread.
    static void prepareMainDrawer();
};

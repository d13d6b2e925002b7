#pragma once

#include "widgets/BaseViewController.h"

#include <QString>

class NavigationController;
class SideDrawerController;

// The root of the window's navigation stack. Once its view exists it routes, on the
// next turn of the event loop: the intro pages on the first start; for a stored user
// the schema-version check and then the main drawer; otherwise the tourist screen.
// It also holds what the sign-in shares: the schema check's parts, the store
// rebuild and the building of the main drawer.
class LaunchImageTransition : public BaseViewController
{
    Q_OBJECT
public:
    static inline const QString kSchemaVersion = QStringLiteral("1.01");

    explicit LaunchImageTransition(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The routing; the "userLogin" broadcast runs it again.
    void timerFireMethod();
    // The schema-version check: true when it rebuilt the store (the sign-in screen then
    // is the only screen).
    bool CheckUpdateBase();
    void UpdateDataBase();

    // "%@_%@" of "LOGIN_USER_REALID" and "databaseversion".
    static QString schemaVersionKey();
    // The same key for the real id given (before the profile holding it is saved).
    static QString schemaVersionKey(const QVariant &realId);
    // Drops and recreates the six tables of the session user's store and clears what
    // belongs to the old store: versions, the session user id and the stored sign-in.
    static void rebuildStore();
    // A new main drawer (directory pane and tab controller), kept by the delegate as
    // its main drawer. With explicitOrdinaryMode the pane is told it is not creating a group.
    static SideDrawerController *buildMainDrawer(bool explicitOrdinaryMode);
    // Makes ahead what the main drawer's first showing needs and the sign-in's store
    // work does not change: the main thread's connection to the session user's store
    // and the tab bar's pictures. Run on the main thread while that work runs on the
    // request road's store thread.
    static void prepareMainDrawer();
};

#pragma once

class TabbarView;

// The main drawer's centre when it shows the tabs over the bottom bar (the shell's tab
// controller): the door through which a screen elsewhere selects a tab (Routes::selectTab).
class MainTabs
{
public:
    virtual ~MainTabs() = default;
    // The bottom bar; none before the centre's view is loaded.
    virtual TabbarView *tabbar() const = 0;
};

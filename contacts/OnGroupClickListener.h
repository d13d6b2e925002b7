#pragma once

#include <QString>

// The listener of the directory drawer pane: told which unit to show when the user
// picks a unit, and the unit it shows when the show-inactive switch changes.
class OnGroupClickListener
{
public:
    virtual ~OnGroupClickListener() = default;
    virtual void onGroupClick(const QString &unitId) = 0;
};

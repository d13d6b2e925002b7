#pragma once

#include "platform/ScrollView.h"

// The slide switch view's strip of tab buttons: a plain scroll view.
class TopScrollView : public ScrollView
{
    Q_OBJECT
public:
    using ScrollView::ScrollView;
};

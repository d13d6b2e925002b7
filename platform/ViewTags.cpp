/*
 * Keeps an integer tag as a dynamic property of the widget itself, so the tag goes when the widget
 * goes, and finds a tagged widget by recursion.
 */
#include "platform/ViewTags.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char *kTagProperty = "xyTag";
}

void ViewTags::setTag(QWidget *view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

int ViewTags::tag(const QWidget *view)
{
    return view ? view->property(kTagProperty).toInt() : 0;
}

QWidget *ViewTags::viewWithTag(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    // A search for 0 matches a widget never tagged.
    if (ViewTags::tag(root) == tag)
        return root;
    for (QObject *child : root->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            if (QWidget *found = viewWithTag(widget, tag))
                return found;
        }
    }
    return nullptr;
}

#pragma once

class QWidget;

// An integer tag on any widget (0 when never set), and the depth-first search for it.
namespace ViewTags {
void setTag(QWidget *view, int tag);
int tag(const QWidget *view);
// The first widget carrying the tag, searching the root first, then its child
// widgets in order, each with its own children before the next; nullptr when none.
QWidget *viewWithTag(QWidget *root, int tag);
}

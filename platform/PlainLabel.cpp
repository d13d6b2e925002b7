#include "platform/PlainLabel.h"

PlainLabel::PlainLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

void PlainText::apply(QLabel *label)
{
    if (label)
        label->setTextFormat(Qt::PlainText);
}

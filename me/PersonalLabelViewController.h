#pragma once

#include "widgets/screen/BaseViewController.h"

class ImageView;
class QAbstractButton;
class QPushButton;
class TagSphereView;

// "标签": the user's personal labels as round coloured buttons on a turning sphere
// around the head image. Pressing a label stops the sphere and grows the label to
// twice its size; lifting the finger on it shrinks it back and the sphere turns
// again. The title bar's "+" opens the label list (AddPersonalLabelViewController).
class PersonalLabelViewController : public BaseViewController
{
    Q_OBJECT
public:
    // A pressed label grows to twice its size, in 0.3 s.
    static constexpr qreal kPressedScale = 2.0;
    static constexpr int kPressMs = 300;
    static constexpr int kLabelSide = 60;

    explicit PersonalLabelViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void buttonPressed(QAbstractButton *button);
    void buttonPressed2(QAbstractButton *button);
    void addLabelTapped();

    ImageView *userimage() const { return m_userimage; }
    TagSphereView *sphereView() const { return m_sphereView; }
    QPushButton *addLabelBtn() const { return m_addLabelBtn; }
    // The label buttons, in stored order.
    QList<QAbstractButton *> labelButtons() const;

private:
    void scaleLabel(QAbstractButton *button, qreal to, std::function<void()> done);

    ImageView *m_userimage = nullptr;
    TagSphereView *m_sphereView = nullptr;
    QPushButton *m_addLabelBtn = nullptr;
};

#pragma once

#include "platform/ScrollView.h" // the strip's scrolling area, complete for its getters
#include "widgets/members/UnitView.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ImageView;
class QLabel;
class QLineEdit;
class QPushButton;
class Switch;
namespace Ui {
class CreateGroupViewBody;
}

// The body of the create-group form, from the layout "CreateGroupViewBody": the head
// image, the name field, the group-type switch (on, and not for the user to change, so
// the parent-group row shows), the parent-group button, the member strip and the
// labels button.
class CreateGroupView : public QWidget
{
    Q_OBJECT
public:
    explicit CreateGroupView(QWidget *parent = nullptr);
    ~CreateGroupView() override;

    ImageView *imgHead() const;
    QLineEdit *txtGroupName() const;
    Switch *groupTypeSwitch() const;
    QPushButton *btnSuperGroup() const;
    QPushButton *tabSetGroupLabel() const;
    QLabel *labSetSuper() const;
    UnitView *groupUser() const { return m_groupUser; }
    // Builds the member strip in its place with the buttons asked for; a second build
    // replaces the first.
    UnitView *buildGroupUser(UnitView::Buttons buttons);

    // The switch's actions: the first does nothing; the second shows the parent-group
    // row while the switch is on.
    void groupTypeSwitch(bool on);
    void groupTypeValue(bool on);

private:
    std::unique_ptr<Ui::CreateGroupViewBody> m_ui;
    QPointer<UnitView> m_groupUser;
};

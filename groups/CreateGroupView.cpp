/*
 * Sets up the widgets of the create-group form and hands them out through getters, leaving what a
 * click does to its owner. The group-type switch drives the visibility of the parent-group row.
 * The member strip is not part of the layout: groupUser() is null until buildGroupUser() has run.
 */
#include "groups/CreateGroupView.h"

#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/Switch.h"

#include "ui_CreateGroupViewBody.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CreateGroupView::CreateGroupView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::CreateGroupViewBody>())
{
    m_ui->setupUi(this);
    m_ui->imgHead->setContentMode(ImageView::ScaleAspectFill);
    m_ui->imgHead->setCornerRadius(30);
    m_ui->imgHead->setImage(ImageNamed::image(QStringLiteral("group")));
    // Set before the connection below exists, so the row's first state comes from the explicit
    // groupTypeValue call at the end.
    m_ui->groupTypeSwitch->setOn(true);
    for (QPushButton *button : {m_ui->btnSuperGroup, m_ui->tabSetGroupLabel})
        button->setCursor(Qt::PointingHandCursor);
    connect(m_ui->groupTypeSwitch, &Switch::valueChanged, this, [this](bool on) {
        groupTypeSwitch(on);
        groupTypeValue(on);
    });
    groupTypeValue(m_ui->groupTypeSwitch->isOn());
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares it.
CreateGroupView::~CreateGroupView() = default;

ImageView *CreateGroupView::imgHead() const { return m_ui->imgHead; }
QLineEdit *CreateGroupView::txtGroupName() const { return m_ui->txtGroupName; }
Switch *CreateGroupView::groupTypeSwitch() const { return m_ui->groupTypeSwitch; }
QPushButton *CreateGroupView::btnSuperGroup() const { return m_ui->btnSuperGroup; }
QPushButton *CreateGroupView::tabSetGroupLabel() const { return m_ui->tabSetGroupLabel; }
QLabel *CreateGroupView::labSetSuper() const { return m_ui->labSetSuper; }

UnitView *CreateGroupView::buildGroupUser(UnitView::Buttons buttons)
{
    // Pointers taken from an earlier groupUser() dangle after this.
    delete m_groupUser.data();
    QWidget *place = m_ui->groupUser;
    m_groupUser = new UnitView(QRect(QPoint(0, 0), place->size()), buttons, place);
    m_groupUser->show();
    return m_groupUser;
}

void CreateGroupView::groupTypeSwitch(bool) {}

void CreateGroupView::groupTypeValue(bool on)
{
    m_ui->labSetSuper->setVisible(on);
    m_ui->btnSuperGroup->setVisible(on);
}

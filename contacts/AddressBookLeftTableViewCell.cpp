/*
 * Builds a directory row whose background is a separate widget lying beneath the layout's two
 * labels, so a row can be recoloured without touching their styles; resizeEvent keeps that widget
 * as large as the row.
 */
#include "contacts/AddressBookLeftTableViewCell.h"

#include "platform/PlainLabel.h"

#include "ui_AddressBookLeftTableViewCell.h"

#include <QLabel>

AddressBookLeftTableViewCell::AddressBookLeftTableViewCell(QWidget *parent)
    : TableViewCell(QString(), parent)
    , m_ui(std::make_unique<Ui::AddressBookLeftTableViewCell>())
    , m_content(new QWidget(this))
{
    m_content->setObjectName(QStringLiteral("contentView"));
    m_content->setAttribute(Qt::WA_StyledBackground, true);
    m_content->lower();
    m_ui->setupUi(this);
    PlainText::apply(m_ui->typeLabel);
    PlainText::apply(m_ui->nameLabel);
    setSelectionStyle(SelectionNone);
}

// Defined here, where the layout class is complete; the header only forward-declares it.
AddressBookLeftTableViewCell::~AddressBookLeftTableViewCell() = default;

QLabel *AddressBookLeftTableViewCell::typeLabel() const
{
    return m_ui->typeLabel;
}

QLabel *AddressBookLeftTableViewCell::nameLabel() const
{
    return m_ui->nameLabel;
}

void AddressBookLeftTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    m_content->setGeometry(rect());
}

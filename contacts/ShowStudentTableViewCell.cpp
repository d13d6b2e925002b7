/*
 * Builds a person row from its layout and hands out its picture and name widgets, which the list
 * using the row fills with content and font.
 */
#include "contacts/ShowStudentTableViewCell.h"

#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include "ui_ShowStudentTableViewCell.h"

#include <QLabel>

ShowStudentTableViewCell::ShowStudentTableViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("ShowStudentTableViewCell"), parent)
    , m_ui(std::make_unique<Ui::ShowStudentTableViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->username);
    // Crops a picture that is not square rather than distorting it.
    m_ui->userimage->setContentMode(ImageView::ScaleAspectFill);
}

ShowStudentTableViewCell::~ShowStudentTableViewCell() = default;

ImageView *ShowStudentTableViewCell::userimage() const { return m_ui->userimage; }
QLabel *ShowStudentTableViewCell::username() const { return m_ui->username; }

/*
 * Builds a person row from its layout and fills it from one server record, reading the values as
 * text by key. fillPerson sets both labels and starts a picture load on each call, so a row reused
 * for another person shows none of the earlier one's text.
 */
#include "contacts/SearchinforTableViewCell.h"

#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "base/JsonText.h"
#include "platform/PlainLabel.h"

#include "ui_SearchinforTableViewCell.h"

#include <QLabel>

using JsonText::textOf;

SearchinforTableViewCell::SearchinforTableViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("SearchinforTableViewCell"), parent)
    , m_ui(std::make_unique<Ui::SearchinforTableViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->nameLabel);
    PlainText::apply(m_ui->detailLabel);
    // A picture that is not square is cropped to fill the frame instead of being stretched.
    m_ui->headImage->setContentMode(ImageView::ScaleAspectFill);
}

SearchinforTableViewCell::~SearchinforTableViewCell() = default;

ImageView *SearchinforTableViewCell::headImage() const { return m_ui->headImage; }
QLabel *SearchinforTableViewCell::nameLabel() const { return m_ui->nameLabel; }
QLabel *SearchinforTableViewCell::detailLabel() const { return m_ui->detailLabel; }

QString SearchinforTableViewCell::kindOf(const QVariantMap &person)
{
    // The match is exact: "T" gives "教职工", while "t" or an empty type gives "学生".
    return textOf(person, "type") == QLatin1String("T") ? QStringLiteral("教职工") : QStringLiteral("学生");
}

void SearchinforTableViewCell::fillPerson(const QVariantMap &person)
{
    // Both values go in with one arg() call, so a name that itself contains "%2" is left as it is;
    // chained calls would replace it.
    m_ui->nameLabel->setText(QStringLiteral("%1(%2)").arg(textOf(person, "userName"), kindOf(person)));
    m_ui->headImage->setCornerRadius(8);
    ImageLoader::sharedManager().setImageWithURL(m_ui->headImage, FileAddress::absoluteUrl(textOf(person, "headImg")),
                                                 QStringLiteral("empty_photo"));
    // Staff have no major: the line then ends after the slash rather than naming a value.
    m_ui->detailLabel->setText(QStringLiteral("%1/%2").arg(textOf(person, "dept"), textOf(person, "profName")));
}

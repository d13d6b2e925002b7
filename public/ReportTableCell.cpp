/*
 * Prepares a row's labels and picture once in the constructor, then refills them from an article
 * map each time setArticle is called. The layout object owns the pointers to the child widgets,
 * and the accessors hand those pointers out.
 */
#include "public/ReportTableCell.h"

#include "platform/ColorExtension.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "public/CellText.h"

#include "ui_ReportTableCell.h"

#include <QLabel>

ReportTableCell::ReportTableCell(QWidget *parent)
    : TableViewCell(QStringLiteral("ReportTableCell"), parent)
    , m_ui(std::make_unique<Ui::ReportTableCell>())
{
    m_ui->setupUi(this);
    for (QLabel *label : {m_ui->titleLable, m_ui->descrbLable, m_ui->timeLable})
        PlainText::apply(label);
    m_ui->picView->setContentMode(ImageView::ScaleAspectFill);
    m_ui->descrbLable->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                         .arg(ColorExtension::colorWithHex(0x808080).name()));
    // Title and summary show whole lines only: two each.
    for (auto [label, size] : {std::pair{m_ui->titleLable, 15}, std::pair{m_ui->descrbLable, 12}}) {
        QFont font = label->font();
        font.setPixelSize(size);
        label->setFont(font);
        // The height is computed from the font just set, so the size has to be applied first.
        label->resize(label->width(), CellText::linesHeight(font, 2));
    }
}

// Defined here, where the layout class is complete, because unique_ptr cannot delete a type that
// is only forward declared.
ReportTableCell::~ReportTableCell() = default;

ImageView *ReportTableCell::picView() const { return m_ui->picView; }
QLabel *ReportTableCell::titleLable() const { return m_ui->titleLable; }
QLabel *ReportTableCell::descrbLable() const { return m_ui->descrbLable; }
QLabel *ReportTableCell::timeLable() const { return m_ui->timeLable; }

QString ReportTableCell::digestOf(const QString &description)
{
    QString digest = description;
    // Only the plain space character goes: "a b\nc d" becomes "ab\ncd".
    digest.remove(QLatin1Char(' '));
    return digest;
}

// Every call writes the picture, title and summary, so a key missing from the map gives an empty
// text and not the previous article's.
void ReportTableCell::setArticle(const QVariantMap &article)
{
    ImageLoader::sharedManager().setImageWithURL(m_ui->picView, article.value(QStringLiteral("PicUrl")).toString(),
                                                 QStringLiteral("report"));
    m_ui->titleLable->setText(article.value(QStringLiteral("Title")).toString());
    m_ui->descrbLable->setText(digestOf(article.value(QStringLiteral("Description")).toString()));
}

#pragma once

#include "platform/TableView.h"

#include <QVariantMap>

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class ReportTableCell;
}

// An academic-report row, loaded from the layout "ReportTableCell": the report's
// picture, its title and its summary in grey (the time label stays empty).
class ReportTableCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit ReportTableCell(QWidget *parent = nullptr);
    ~ReportTableCell() override;

    ImageView *picView() const;
    QLabel *titleLable() const;
    QLabel *descrbLable() const;
    QLabel *timeLable() const;

    // "PicUrl" (a whole address; "report" until it comes), "Title", and
    // "Description" without its spaces (its line feeds stay).
    void setArticle(const QVariantMap &article);
    static QString digestOf(const QString &description);

private:
    std::unique_ptr<Ui::ReportTableCell> m_ui;
};

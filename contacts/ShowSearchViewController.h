#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QStringList>

#include <memory>

namespace Ui {
class ShowSearchViewBody;
}

// The value picker of the students lists: the grades ("NJ"), majors ("PROF_NAME") or
// classes ("CLASS_NAME") to choose from, the chosen one marked. A tap chooses the row,
// goes back and hands the position to the students screen then on top; going back
// without a tap changes nothing.
class ShowSearchViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 55;

    explicit ShowSearchViewController(QWidget *parent = nullptr);
    ~ShowSearchViewController() override;

    void setSearchkey(const QString &key) { m_searchkey = key; }
    QString searchkey() const { return m_searchkey; }
    // The marked row; -1 (or any position outside the list) marks none.
    void setCurIndex(qint64 index) { m_curIndex = index; }
    qint64 curIndex() const { return m_curIndex; }
    void setArrsearchlist(const QStringList &values) { m_arrsearchlist = values; }
    QStringList arrsearchlist() const { return m_arrsearchlist; }

    void viewDidLoad() override;
    TableView *tableview() const;
    // Whether the row shows the mark.
    bool isMarked(int row) const { return row >= 0 && row == m_curIndex; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    std::unique_ptr<Ui::ShowSearchViewBody> m_ui;
    QWidget *m_body = nullptr;
    qint64 m_curIndex = -1;
    QString m_searchkey;
    QStringList m_arrsearchlist;
};

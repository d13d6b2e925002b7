#pragma once

#include "platform/LoadMoreFooter.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class SearchBar;
namespace Ui {
class selectAllGroupViewBody;
}

// The parent-group chooser of the create-group form: the groups the server offers as
// parents ("searchGrp" of type "2"), ten a page, searched by name. The next page is asked
// for whenever the end of the list is in sight (a first page that leaves the list short
// of the window included) while the pages so far came full; the pull-up footer asks for
// it too, whatever came before. Row 0 chooses no parent and empties the form's
// dictionary; a group row merges its record into it. Going back without a choice leaves
// it as it was.
class selectAllGroupViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // The form's parent-group record, shared with the chooser.
    using GroupRecord = std::shared_ptr<QVariantMap>;
    static constexpr int kPageSize = 10;
    static constexpr qreal kRowHeight = 50;

    explicit selectAllGroupViewController(QWidget *parent = nullptr);
    ~selectAllGroupViewController() override;

    void setSuperGroup(GroupRecord superGroup) { m_superGroup = std::move(superGroup); }
    GroupRecord superGroup() const { return m_superGroup; }

    void viewDidLoad() override;
    // Asks for page pageNo of the groups whose name holds the text.
    void refreshTableView(const QString &name);
    void setupFooter();
    // The pull-up: the next page, unless one is on its way.
    void footerRefresh();
    // The next page, when the end of the list is in sight, none is on its way and the
    // last page came full (a shorter one was the server's last).
    void askIfEndInSight();
    // A new list of the groups whose name holds the text, from page 1.
    void search(const QString &name);

    const QList<QVariantMap> &allGroup() const { return m_allGroup; }
    int pageNo() const { return m_pageNo; }
    QString searchName() const { return m_searchName; }
    bool isLoading() const { return m_loadingGeneration == m_generation; }
    TableView *tabGroup() const;
    SearchBar *searchGroup() const;
    LoadMoreFooter *refreshFooterView() const { return m_refreshFooterView; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    std::unique_ptr<Ui::selectAllGroupViewBody> m_ui;
    QWidget *m_body = nullptr;
    GroupRecord m_superGroup = std::make_shared<QVariantMap>();
    QList<QVariantMap> m_allGroup;
    QString m_groupType = QStringLiteral("2");
    QString m_searchName;
    int m_pageNo = 1;
    int m_pageSize = kPageSize;
    // Each new search is a generation of its own: replies of an older one are dropped.
    int m_generation = 0;
    int m_loadingGeneration = -1;
    // The pages of this search so far came full: the server may have more.
    bool m_moreMayCome = true;
    QPointer<LoadMoreFooter> m_refreshFooterView;
};

#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QStringList>

#include <memory>

class QLineEdit;
class QPushButton;
namespace Ui {
class AddPersonalLabelViewBody;
}

// "添加标签": the stored personal labels as a list of rows, each ticked while it is
// selected (all of them at first), a field for a label of the user's own, and the
// submit button that sends the selection with "updateUserInfo" and, once the server
// has taken it, stores it as the user's labels.
class AddPersonalLabelViewController : public BaseViewController,
                                       public TableViewDataSource,
                                       public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 62;

    explicit AddPersonalLabelViewController(QWidget *parent = nullptr);
    ~AddPersonalLabelViewController() override;

    void viewDidLoad() override;
    void btClickAddLabel();
    // The "userTags" text a submit sends now: the selection in the order it was
    // made, then the field's label when it holds one that is not selected already.
    QString submittedLabels() const;

    QStringList personallabelold() const { return m_personallabelold; }
    QStringList personallabel() const { return m_personallabel; }
    TableView *tabview() const;
    QLineEdit *userlabel() const;
    QPushButton *btAddLabel() const;

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::AddPersonalLabelViewBody> m_ui;
    QWidget *m_body = nullptr;
    QStringList m_personallabelold;
    QStringList m_personallabel;
};

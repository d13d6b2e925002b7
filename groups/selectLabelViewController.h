#pragma once

#include "data/store/DataDict.h"
#include "platform/TableView.h"
#include "widgets/BaseViewController.h"

#include <QList>

#include <memory>

class QPushButton;
namespace Ui {
class selectLabelViewBody;
}

// The label picker: the user ticks labels out of the data dictionary's labels
// (type "8"). The ticks live in the caller's own set, edited in place; two entries
// are the same label when their values are equal. In the personal mode
// ("personlable") "确定" sends the user's labels with "updateUserInfo"; in the other
// modes it goes back and the caller reads the set.
class selectLabelViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // The caller's set of ticked labels, shared with the picker.
    using LabelSet = std::shared_ptr<QList<DataDict>>;
    static constexpr qreal kRowHeight = 50;

    explicit selectLabelViewController(QWidget *parent = nullptr);
    ~selectLabelViewController() override;

    void setSelectedLable(LabelSet selected) { m_selectedLable = std::move(selected); }
    LabelSet selectedLable() const { return m_selectedLable; }
    void setSLableType(const QString &type) { m_sLableType = type; }
    QString sLableType() const { return m_sLableType; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }

    void viewDidLoad() override;
    // Reloads the labels whose value contains the text (every label for empty text).
    void refreshTableView(const QString &text);
    static bool containsDataDict(const QList<DataDict> &set, const DataDict &entry);
    void confirmBtn();
    // The "userTags" text of the personal mode: each value followed by ",", the last
    // ticked first; empty text for no label.
    static QString userTagsText(const QList<DataDict> &set);

    QList<DataDict> allLabeData() const { return m_allLabeData; }
    TableView *tabLable() const;
    QPushButton *confirmButton() const { return m_confirm; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    std::unique_ptr<Ui::selectLabelViewBody> m_ui;
    QWidget *m_body = nullptr;
    QPushButton *m_confirm = nullptr;
    QList<DataDict> m_allLabeData;
    LabelSet m_selectedLable = std::make_shared<QList<DataDict>>();
    QString m_sLableType;
    QString m_groupId;
};

#pragma once

#include "data/store/DataDict.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>

#include <memory>

class QPushButton;
namespace Ui {
class selectLabelViewBody;
}

// The label picker: the user ticks labels out of the data dictionary's labels
// (type "8"); two entries are the same label when their values are equal. The ticks
// are made on a copy of the caller's set, which is written back only when the change
// holds: in "grouplable" (the create-group form) on "确定" and on back; in the
// personal mode ("personlable") after "updateUserInfo" saved the user's labels; in
// any other mode ("resetgrouplable", the group information screen) after
// "modifyGroupTags" changed the group's labels. A refused change or a back leaves the
// caller's set as it was.
class selectLabelViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    // The caller's set of ticked labels, shared with the picker.
    using LabelSet = std::shared_ptr<QList<DataDict>>;
    static constexpr qreal kRowHeight = 50;

    explicit selectLabelViewController(QWidget *parent = nullptr);
    ~selectLabelViewController() override;

    static inline const QString kGroupLabel = QStringLiteral("grouplable");
    static inline const QString kPersonLabel = QStringLiteral("personlable");

    // The caller's set; the picker ticks a copy of it.
    void setSelectedLabel(LabelSet selected);
    LabelSet selectedLabel() const { return m_selectedLabel; }
    // The ticks as they stand on the screen.
    const QList<DataDict> &workingLabel() const { return m_working; }
    void setSLabelType(const QString &type) { m_sLabelType = type; }
    QString sLabelType() const { return m_sLabelType; }
    void setGroupId(const QString &groupId) { m_groupId = groupId; }

    void viewDidLoad() override;
    // Reloads the labels whose value contains the text (every label for empty text).
    void refreshTableView(const QString &text);
    static bool containsDataDict(const QList<DataDict> &set, const DataDict &entry);
    void confirmBtn();
    void btnBack() override;
    // The "userTags" text of the personal mode: each value followed by ",", the last
    // ticked first; empty text for no label.
    static QString userTagsText(const QList<DataDict> &set);
    // The "groupTags" text of a group: each id followed by ",", the last ticked first;
    // "," for no label, which clears the group's labels.
    static QString groupTagsText(const QList<DataDict> &set);

    QList<DataDict> allLabeData() const { return m_allLabeData; }
    TableView *tabLable() const;
    QPushButton *confirmButton() const { return m_confirm; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void sendGroupTags();
    void followSettledLabels();
    void showTicks(const QList<DataDict> &labels);

    std::unique_ptr<Ui::selectLabelViewBody> m_ui;
    QWidget *m_body = nullptr;
    QPushButton *m_confirm = nullptr;
    QList<DataDict> m_allLabeData;
    LabelSet m_selectedLabel = std::make_shared<QList<DataDict>>();
    QList<DataDict> m_working;
    QString m_sLabelType;
    QString m_groupId;
    // The user's labels as stored when last read (personal mode).
    QString m_storedTags;
};

#pragma once

#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QStringList>

class ChoiceDialog;

// "设置": friend settings, clearing stored chat messages and the image cache,
// message reminders, and reloading the whole campus directory from the server.
class SetViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kClearSheetTag = 1;

    explicit SetViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    void actionSheet(ChoiceDialog *sheet, int buttonIndex);
    void refreshAdBookForced();

    // The cut-off days of the clearing, "yyyy-MM-dd": seven days before now, and the
    // same day of the previous month (the last day of that month when it is shorter).
    static QString weekDayText(const QDateTime &now);
    static QString monthDayText(const QDateTime &now);

    TableView *setTableview() const { return m_setTableview; }
    QList<QStringList> titles() const { return m_titles; }

    int numberOfSectionsInTableView(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void showClearingSheet();

    TableView *m_setTableview = nullptr;
    QList<QStringList> m_titles;
    QList<QStringList> m_titlespic;
};

#pragma once

#include "data/store/DataDict.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>

#include <memory>
#include <optional>

class ImageView;
class QLabel;
namespace Ui {
class WorkStateViewBody;
}

// "我的工作状态": the user picks a work state out of the data dictionary (type "7")
// and the choice is saved with "updateUserInfo" on the way back; the outcome goes
// to the "me" tab as the broadcast "ChangeWorkStatus".
class WorkStateViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit WorkStateViewController(QWidget *parent = nullptr);
    ~WorkStateViewController() override;

    void viewDidLoad() override;
    // Saves the state the user tapped in this visit, then goes back once the reply is
    // in. A visit with no tap sends nothing and goes back at once: the stored state may
    // be older than the server's (set on another device), and a look must not put it
    // back. While a save is out, a further back is ignored.
    void btnBack() override;
    // The screen's own notice: no picture, 210 points below the middle, 1.0 s.
    void showAlertHUD(const QString &text) override;

    ImageView *imagehead() const;
    QLabel *username() const;
    QLabel *userstate() const;
    TableView *tabview() const;
    QList<DataDict> titles() const { return m_titles; }
    int currentIndex() const { return m_currentIndex; }
    std::optional<DataDict> dicttype() const { return m_dicttype; }
    bool isSaving() const { return m_saving; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void leave();

    std::unique_ptr<Ui::WorkStateViewBody> m_ui;
    QWidget *m_body = nullptr;
    QList<DataDict> m_titles;
    int m_currentIndex = -1;
    std::optional<DataDict> m_dicttype;
    bool m_tapped = false; // a row was tapped in this visit (the ticked one too)
    bool m_saving = false;
};

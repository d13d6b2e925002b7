#pragma once

#include "data/store/PublicAccount.h"
#include "platform/TableView.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <optional>

class ImageView;
class PublicAccountCell;
class QLabel;
class QPushButton;
namespace Ui {
class PublicAccountCell;
}

// Hears the taps on a public-account row's action button.
class PublicAccountCellDelegate
{
public:
    virtual ~PublicAccountCellDelegate() = default;
    virtual void publicAccountCell(PublicAccountCell *cell, QPushButton *button) = 0;
};

// A row of the public-account lists, loaded from the layout "PublicAccountCell": the
// account's icon with its official or test mark, its name, its description, the
// unread count of its chat and one action button, whose taps go to the delegate.
class PublicAccountCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit PublicAccountCell(QWidget *parent = nullptr);
    ~PublicAccountCell() override;

    ImageView *headImage() const;
    QLabel *titleLabel() const;
    QLabel *detailLabel() const;
    QLabel *badgerNumer() const;
    QPushButton *addOpneMyApp() const;
    const PublicAccount &publicAccount() const { return m_publicAccount; }
    // Not owned: the list that shows the row outlives it.
    void setDelegate(PublicAccountCellDelegate *delegate) { m_delegate = delegate; }
    PublicAccountCellDelegate *delegate() const { return m_delegate; }

    // Fills the row for the account; a row filled again shows only the new account's
    // mark.
    void setPublicAccountCell(const PublicAccount &account);
    // Shows the count when it is a number above 0 ("99+" above 99); hides the badge
    // for none, 0, a negative count or a text that is not a number.
    void setBadgeValue(const std::optional<QString> &value);
    // The button's action.
    void didTapButton(QPushButton *sender);

    // The marks shown now (nullptr when none): the official picture inside the icon,
    // or the "调试中" label beside the name.
    QWidget *officialMark() const { return m_officialMark; }
    QLabel *debugMark() const { return m_debugMark; }
    // What the badge shows for a value, or none when it is hidden.
    static std::optional<QString> badgeText(const std::optional<QString> &value);

private:
    std::unique_ptr<Ui::PublicAccountCell> m_ui;
    PublicAccount m_publicAccount;
    PublicAccountCellDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_officialMark;
    QPointer<QLabel> m_debugMark;
};

#pragma once

#include "data/store/MessageSession.h"
#include "platform/TableView.h"

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class MessageSessionCell;
}

// One row of the session list, loaded from the layout "MessageSessionCell": picture,
// title, last text, time and the unread badge.
class MessageSessionCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit MessageSessionCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);
    ~MessageSessionCell() override;

    ImageView *headImage() const;
    QLabel *titleLabel() const;
    QLabel *detailLabel() const;
    QLabel *timeLabel() const;
    QLabel *badgerNumber() const;
    QLabel *badgeImage() const;

    // Shows the session as the list does.
    void setSession(const MessageSession &session);

    // The badge's text: none below 1, the count up to 99, the count and "+" from 100.
    static std::optional<QString> badgeText(int count);
    // The title shown: "掌上星园系统消息" for an empty title, nothing for a missing one.
    static QString titleText(const std::optional<QString> &title);
    // The picture's address ("http..." as it is, else behind the file engine).
    static QString pictureAddress(const std::optional<QString> &sessionPic);

private:
    std::unique_ptr<Ui::MessageSessionCell> m_ui;
};

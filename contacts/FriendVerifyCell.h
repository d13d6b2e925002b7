#pragma once

#include "data/store/Message.h"
#include "platform/TableView.h"
#include "widgets/screen/OnOperateButtonClick.h"

#include <QPointer>

#include <memory>

class ImageView;
class PictureButton;
class QLabel;
namespace Ui {
class FriendVerifyCell;
}

// One pending request of the verification inbox, loaded from the layout
// "FriendVerifyCell": picture, name, detail line and the accept button, which hands
// the row's request to the listener.
class FriendVerifyCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit FriendVerifyCell(QWidget *parent = nullptr);
    ~FriendVerifyCell() override;

    ImageView *headImage() const;
    QLabel *nameLabel() const;
    QLabel *detailLabel() const;
    PictureButton *chooseBtn() const;

    Message message() const { return m_message; }
    void setMessage(const Message &message) { m_message = message; }
    // The listener must be a QObject; a listener that is gone hears nothing.
    void setOnPsBtnListener(OnOperateButtonClick *listener);

    // The button's action: accept the row's request.
    void onBtnClick();

private:
    std::unique_ptr<Ui::FriendVerifyCell> m_ui;
    Message m_message;
    OnOperateButtonClick *m_listener = nullptr;
    QPointer<QObject> m_listenerObject;
};

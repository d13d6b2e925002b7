#pragma once

#include "me/ContactInfoEditor.h"

#include <memory>

class QLineEdit;
class Switch;
namespace Ui {
class EditMobileViewBody;
}

// "手机": the user's mobile number and its visibility, saved on the way back.
class EditMobileViewController : public ContactInfoEditor
{
    Q_OBJECT
public:
    explicit EditMobileViewController(QWidget *parent = nullptr);
    ~EditMobileViewController() override;

    void viewDidLoad() override;
    // One integer and nothing else: white space around it, an optional sign, at least
    // one decimal digit; the number of digits is not limited.
    static bool isPureInt(const QString &text);
    bool textFieldShouldBeginEditing(QLineEdit *field) { Q_UNUSED(field) return true; }

    QLineEdit *textmobile() const;
    Switch *friendSwitchBtn() const;
    Switch *groupSwitchBtn() const;
    QString sMobileOld() const { return oldText(); }

protected:
    bool checkText(const QString &text) const override;

private:
    std::unique_ptr<Ui::EditMobileViewBody> m_ui;
    QWidget *m_body = nullptr;
};

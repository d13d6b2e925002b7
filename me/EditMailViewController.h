#pragma once

#include "me/ContactInfoEditor.h"

#include <memory>

class QLineEdit;
class Switch;
namespace Ui {
class EditMailViewBody;
}

// "邮箱": the user's e-mail address and its visibility, saved on the way back.
class EditMailViewController : public ContactInfoEditor
{
    Q_OBJECT
public:
    explicit EditMailViewController(QWidget *parent = nullptr);
    ~EditMailViewController() override;

    void viewDidLoad() override;
    // The whole text matches [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}.
    static bool isEmail(const QString &text);

    QLineEdit *usermail() const;
    Switch *btfriend() const;
    Switch *btgroup() const;
    QString sMailOld() const { return oldText(); }

protected:
    bool checkText(const QString &text) const override;

private:
    std::unique_ptr<Ui::EditMailViewBody> m_ui;
    QWidget *m_body = nullptr;
};

#pragma once

#include "widgets/screen/BaseViewController.h"

#include <QPointer>

class QLineEdit;
class Switch;

// What the e-mail and mobile editors share. Each edits one profile value together
// with the visibility of both values ("linkInfoState": "3" friends and group
// members, "2" group members only, "1" friends only, "0" nobody) and saves on its way
// back: the check, then "updateUserInfo" when anything changed, then the result as a
// notice on the personal-information screen below. A save whose answer was lost, found
// out later, says the words of its outcome on the screen then on top.
class ContactInfoEditor : public BaseViewController
{
    Q_OBJECT
public:
    struct Texts
    {
        QString global;      // the profile's global variable
        QString parameter;   // its name in "updateUserInfo"
        QString checkFailed;
        QString saved;
        QString notSaved;
    };

    // The switches for a stored visibility; any other text (also none) shows both on.
    static void switchesFor(const QString &state, bool *friendOn, bool *groupOn);
    static QString stateFor(bool friendOn, bool groupOn);

    // Checks and saves, then leaves (see the class comment).
    void btnBack() override;
    // The field gives up the keyboard.
    bool textFieldShouldReturn(QLineEdit *field);

    QString oldText() const { return m_oldText; }
    QString slinkstatusOld() const { return m_slinkstatusOld; }

protected:
    explicit ContactInfoEditor(const Texts &texts, QWidget *parent = nullptr);

    // Title bar and body first, then this with the body's field and switches.
    void setUpEditor(QLineEdit *field, Switch *friendSwitch, Switch *groupSwitch);
    virtual bool checkText(const QString &text) const = 0;

private:
    // Pops this screen (when still on top) and shows the text on the screen below; with
    // the editor gone, on the main stack's top screen.
    static void leaveWithNotice(QPointer<ContactInfoEditor> editor, const QString &text);

    Texts m_texts;
    QPointer<QLineEdit> m_field;
    QPointer<Switch> m_friendSwitch;
    QPointer<Switch> m_groupSwitch;
    QString m_oldText;
    QString m_slinkstatusOld;
};

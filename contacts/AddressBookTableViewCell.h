#pragma once

#include "data/store/Contact.h"
#include "platform/TableView.h"

class ImageView;
class QLabel;

// The row of the organisation unit screen: a person (or unit) with head image, name
// and unit, and in pick mode a check box in front of the head image. The values set
// show from the next layout pass on, which a change of values asks for; the cell
// does not react to taps itself.
class AddressBookTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit AddressBookTableViewCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    // Stores the pick mode first, then the contact.
    void setContactValue(const Contact &contact, bool isCreate);
    // "contact_select" or "contact_unselect" in the check box.
    void setContactSelected(bool selected);

    bool isCreatorGroup() const { return m_isCreatorGroup; }
    const Contact &contact() const { return m_contact; }
    QWidget *allcontentView() const { return m_allcontentView; }
    ImageView *headImage() const { return m_headImage; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QLabel *detailLabel() const { return m_detailLabel; }
    ImageView *checkBox() const { return m_checkBox; }
    QWidget *bottomLine() const { return m_bottomLine; }

    // Places the parts and fills them from the contact.
    void layoutSubviews();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setNeedsLayout();

    bool m_isCreatorGroup = false;
    Contact m_contact;
    QWidget *m_allcontentView;
    ImageView *m_headImage;
    QLabel *m_titleLabel;
    QLabel *m_detailLabel;
    ImageView *m_checkBox;
    QWidget *m_bottomLine;
    QString m_headUrl; // the address last given to the head image
    bool m_layoutPosted = false;
};

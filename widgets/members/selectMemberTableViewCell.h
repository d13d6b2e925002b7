#pragma once

#include "data/store/Contact.h"
#include "data/store/DataDict.h"
#include "platform/TableView.h"

#include <memory>

class ImageView;
class LayoutConstraint;
class QLabel;
namespace Ui {
class selectMemberTableViewCell;
}

// The radio-check row of every list on which people or labels are picked: a radio,
// a round head image, a title and a detail line. A label row shows no head image
// and no detail. Touching the row does not change the radio: the screen sets it.
// The head image's distance after the radio, its width and the title's distance
// after the head image are constraints that screens may change. A cell handed out
// again by its table starts from the layout's look: radio, head image and detail
// line where the layout puts them, whatever the row it showed before.
class selectMemberTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    // A cell loaded from the layout "selectMemberTableViewCell".
    explicit selectMemberTableViewCell(QWidget *parent = nullptr);
    ~selectMemberTableViewCell() override;

    ImageView *headImage() const;
    QLabel *titleLabel() const;
    QLabel *detailLabel() const;
    ImageView *checkBox() const;
    LayoutConstraint *headImgConstraint() const { return m_headImgConstraint; }
    LayoutConstraint *titleConstraint() const { return m_titleConstraint; }
    LayoutConstraint *imagexconstraint() const { return m_imagexconstraint; }

    const Contact &contact() const { return m_contact; }
    const DataDict &dataDict() const { return m_dataDict; }

    // A person or unit: round head image, the name, the department.
    void setSelectMemberTableViewCell(const Contact &contact);
    // A label: no head image, the label's text, no detail.
    void setDataDictCell(const DataDict &entry);
    // "radio_checked" or "radio_unchecked".
    void setContactSelected(bool selected);
    bool isContactSelected() const { return m_contactSelected; }

    void prepareForReuse() override;

private:
    void relayout();

    std::unique_ptr<Ui::selectMemberTableViewCell> m_ui;
    LayoutConstraint *m_headImgConstraint = nullptr;
    LayoutConstraint *m_titleConstraint = nullptr;
    LayoutConstraint *m_imagexconstraint = nullptr;
    Contact m_contact;
    DataDict m_dataDict;
    bool m_contactSelected = false;
    // The layout's look, restored when the cell is reused.
    struct Look
    {
        qreal imageX = 0, headWidth = 0, titleGap = 0;
        QRect title, detail;
        Qt::Alignment titleAlignment, detailAlignment;
        QString titleStyle, detailStyle;
    } m_layoutLook;
};

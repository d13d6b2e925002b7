#include "widgets/controls/PersonalCenterTableViewCell.h"

#include "platform/LayoutConstraint.h"
#include "platform/PlainLabel.h"

#include "ui_PersonalCenterTableViewCell.h"

#include <QLabel>

namespace {
// The cell's layout margin: the title's constraint counts from here.
constexpr int kLayoutMargin = 8;
}

PersonalCenterTableViewCell::PersonalCenterTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
}

PersonalCenterTableViewCell::~PersonalCenterTableViewCell() = default;

PersonalCenterTableViewCell *PersonalCenterTableViewCell::fromLayout(QWidget *parent)
{
    auto *cell = new PersonalCenterTableViewCell(QStringLiteral("PersonalCenterTableViewCell"), parent);
    cell->m_ui = std::make_unique<Ui::PersonalCenterTableViewCell>();
    cell->m_ui->setupUi(cell);
    cell->m_titleLabel = cell->m_ui->titleLabel;
    cell->m_labelconstraint = LayoutConstraint::leading(cell->m_titleLabel, kLayoutMargin, cell);
    PlainText::apply(cell->m_titleLabel);
    // A title longer than its label (a search typed earlier, a work state's name) ends
    // in "…" rather than being cut mid-character.
    PlainText::elideTail(cell->m_titleLabel);
    return cell;
}

void PersonalCenterTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    // The title stays centred on the row whatever height the table gives it.
    if (m_titleLabel) {
        const QRect g = m_titleLabel->geometry();
        m_titleLabel->setGeometry(g.x(), g.y(), g.width(), qMax(0, height() - 2 * g.y()));
    }
}

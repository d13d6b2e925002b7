/*
 * Shows the user's head image, name and work state above a list of states, and holds the pick
 * until the way back. viewDidLoad fills the header, then looks up the shown state among the
 * entries to place the tick. A tap changes only m_currentIndex, m_dicttype and the header text;
 * btnBack turns the pick into a save request, and leave() closes the screen on the reply. m_tapped
 * separates a real pick from the tick set on loading, and m_saving blocks both taps and back while
 * the request is out.
 */
#include "me/WorkStateViewController.h"

#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "data/store/DataDictDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/ProfileText.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_WorkStateViewBody.h"

#include <QLabel>

namespace {
constexpr qreal kRowHeight = 56;
constexpr qreal kHeaderHeight = 26;
// Far below one pixel, so no gap shows under the rows, yet still above zero.
constexpr qreal kFooterHeight = 0.0001;
}

WorkStateViewController::WorkStateViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::WorkStateViewBody>())
{
}

WorkStateViewController::~WorkStateViewController() = default;

// Before viewDidLoad the form has no widgets, so m_body doubles as the sign that setupUi has run;
// until then these four getters answer null.
ImageView *WorkStateViewController::imagehead() const { return m_body ? m_ui->imagehead : nullptr; }
QLabel *WorkStateViewController::username() const { return m_body ? m_ui->username : nullptr; }
QLabel *WorkStateViewController::userstate() const { return m_body ? m_ui->userstate : nullptr; }
TableView *WorkStateViewController::tabview() const { return m_body ? m_ui->tabview : nullptr; }

void WorkStateViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("我的工作状态"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int bodyHeight = bodyFrame().height();
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    // Placed after setupUi, because generated form code may set a size of its own on the widget it
    // fills.
    m_body->setGeometry(bodyFrame());
    m_ui->header->setGeometry(0, 0, W, m_ui->header->height());
    // The table keeps the top edge the form gave it and takes the rest of the body: with a body
    // 600 high and a top at 120 it gets 480.
    m_ui->tabview->setGeometry(0, m_ui->tabview->y(), W, bodyHeight - m_ui->tabview->y());
    m_ui->tabview->setBackgroundColor(QColor(240, 240, 240));
    m_ui->tabview->setDelegate(this);
    m_ui->tabview->setDataSource(this);
    m_body->show();

    m_ui->imagehead->setContentMode(ImageView::ScaleAspectFill);
    m_ui->imagehead->setCornerRadius(24);
    ImageLoader::sharedManager().setImageWithURL(m_ui->imagehead, headImageUrl(), QStringLiteral("empty_photo"));
    PlainText::apply(m_ui->username);
    PlainText::apply(m_ui->userstate);
    m_ui->username->setText(
        QStringLiteral("%1(%2)").arg(UserSettings::userName(), ProfileText::userType()));
    // A state whose save is out shows as asked.
    const QString stored = ProfileRoads::workStatusShown();
    m_ui->userstate->setText(stored);
    // -1 equals no row, so nothing is ticked when the shown state is empty or is not among the
    // entries.
    m_currentIndex = -1;

    m_titles = DataDictDao::workStates();
    if (!stored.isEmpty()) {
        for (int i = 0; i < m_titles.size(); ++i) {
            // The value is optional, and an entry without one never equals the stored text. The
            // first match wins.
            if (m_titles.at(i).dictdataValue() == stored) {
                m_currentIndex = i;
                // Fills the entry but leaves m_tapped false, so btnBack does not take this
                // preselection for a choice.
                m_dicttype = m_titles.at(i);
                break;
            }
        }
    }
    // Comes last because the cells read both m_titles and m_currentIndex.
    m_ui->tabview->reloadData();
}

void WorkStateViewController::btnBack()
{
    if (m_saving)
        return;
    // A tap sets both members together; the second test also guards the dereference that follows.
    if (!m_tapped || !m_dicttype) {
        // A look changes nothing: only a tap is the user's choice to send.
        BaseViewController::btnBack();
        return;
    }
    // An entry without a value goes out as an empty text.
    const QString value = m_dicttype->dictdataValue().value_or(QString());
    // Raised before the request is sent, so the answer is what lowers it again, whenever it comes.
    m_saving = true;
    // The screen stays until the answer, under the loading overlay that says why; the me
    // tab hears the outcome ("ChangeWorkStatus"), this screen or not. Asked again from a
    // screen opened while the same state is on its way, it waits for that one.
    ScreenRequest(this, ProfileRoads::saveWorkStatus(value, true))
        .busy(this)
        .answered([this] { m_saving = false; })
        .replied([this](const ScreenRequest::Reply &) { leave(); })
        .send();
}

void WorkStateViewController::leave()
{
    // Only this screen goes, and only while it is the one on top.
    NavigationController *nav = navigationController();
    // Calls the base version by name: this class's own btnBack would find m_tapped still set and
    // start another save. Without a navigation controller nothing happens.
    if (nav && nav->topViewController() == this)
        BaseViewController::btnBack();
}

void WorkStateViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.duration = 1.0;
    options.fadeSeconds = 0.5;
    // On a screen 360 by 640 the point is (180, 530).
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, height() / 2.0 + 210), options);
}

int WorkStateViewController::numberOfRowsInSection(TableView *, int)
{
    return m_titles.size();
}

TableViewCell *WorkStateViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    PersonalCenterTableViewCell *cell = PersonalCenterTableViewCell::fromLayout();
    // value() gives a default entry for a row outside the list, so such a row would get that
    // entry's text where at() would be invalid.
    cell->titleLabel()->setText(m_titles.value(indexPath.row).dictdataValue().value_or(QString()));
    cell->labelconstraint()->setConstant(5.0);
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    if (indexPath.row == m_currentIndex) {
        auto *check = new ImageView(cell);
        check->setObjectName(QStringLiteral("checkMark"));
        // Measured from the screen's width, not the cell's: at 375 the tick spans 350 to 362,
        // which leaves 13 at the right edge. The cell is its parent and deletes it.
        check->setGeometry(int(DeviceMetrics::screenSize().width()) - 25, 25, 12, 10);
        check->setContentMode(ImageView::ScaleAspectFit);
        check->setImage(ImageNamed::image(QStringLiteral("单选选中.png")));
    }
    return cell;
}

qreal WorkStateViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal WorkStateViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal WorkStateViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

void WorkStateViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Once the save is out the choice is made: a later pick would be lost unseen.
    if (m_saving || indexPath.row < 0 || indexPath.row >= m_titles.size())
        return;
    m_tapped = true;
    m_currentIndex = indexPath.row;
    // The range check above is what makes at() valid here.
    m_dicttype = m_titles.at(indexPath.row);
    m_ui->userstate->setText(m_dicttype->dictdataValue().value_or(QString()));
    // Rebuilding the cells moves the tick, since each one compares its row with m_currentIndex
    // while it is made.
    table->reloadData();
}

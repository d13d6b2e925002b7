/*
 * Edits a private copy of the caller's label set and decides when that copy replaces the original.
 * Row taps change m_working, and confirmBtn then either leaves through btnBack or sends a request,
 * depending on the label type. The callbacks of a request hold the shared set itself but only a
 * guarded pointer to the picker, so they can finish after the picker is gone. The type, the group
 * id and the set have to be given before viewDidLoad, which chooses the title and the change
 * signal to follow by the type.
 */
#include "groups/selectLabelViewController.h"

#include "data/roads/ProfileRoads.h"
#include "data/roads/GroupRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/UserSettings.h"
#include "data/store/DataDictDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProfileText.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include "ui_selectLabelViewBody.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {
// Has to stay equal to the class's kPersonLabel: callers are offered that one, the comparisons
// below use this one.
const QString kPersonal = QStringLiteral("personlable");

// Pops the picker and shows the notice on the screen then on top. A picker left before
// the answer tells no picker opened since: that one shows the labels as they now stand,
// and hears of the change it asks for itself.
void popAndTell(QPointer<selectLabelViewController> picker, const QString &text)
{
    // A picker that is gone can't name its controller, so the main one is used. One that still
    // exists but stands in no controller ends here without a notice.
    NavigationController *nav = picker ? picker->navigationController() : MainDrawer::navigationController();
    if (!nav)
        return;
    // Pops only when the picker is on top. Otherwise a screen opened above it would be closed in
    // its place.
    if (picker && nav->topViewController() == picker)
        nav->popViewControllerAnimated(true);
    // Read after the pop, so the notice goes to the screen uncovered and not to the picker just
    // left.
    QWidget *top = nav->topViewController();
    if (!picker && qobject_cast<selectLabelViewController *>(top))
        return;
    if (auto *screen = qobject_cast<BaseViewController *>(top))
        screen->showAlertHUD(text);
}
}

selectLabelViewController::selectLabelViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectLabelViewBody>())
{
}

selectLabelViewController::~selectLabelViewController() = default;

void selectLabelViewController::setSelectedLabel(LabelSet selected)
{
    // A null set is replaced by an empty one that nobody else holds, so the next line can
    // dereference it.
    m_selectedLabel = selected ? std::move(selected) : std::make_shared<QList<DataDict>>();
    // The copy is taken once: what the caller changes in its set afterwards doesn't reach the
    // ticks.
    m_working = *m_selectedLabel;
}

TableView *selectLabelViewController::tabLable() const { return m_body ? m_ui->tabLable : nullptr; }

void selectLabelViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(m_sLabelType == kPersonal ? QStringLiteral("选择个人标签") : QStringLiteral("选择群标签"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->tabLable->setGeometry(0, 0, W, bodyFrame().height());
    m_ui->tabLable->setDelegate(this);
    m_ui->tabLable->setDataSource(this);
    m_ui->tabLable->setBounces(false);
    m_body->show();

    m_confirm = new QPushButton(QStringLiteral("确定"), titlebar());
    m_confirm->setObjectName(QStringLiteral("confirmBtn"));
    m_confirm->setGeometry(260, titlebar()->y() + 20, 50, 40);
    m_confirm->setFlat(true);
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: white; font-size: 17px; }"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirmBtn(); });
    m_confirm->show();

    refreshTableView(QString());
    setExtraCellLineHidden(m_ui->tabLable);
    followSettledLabels();
}

void selectLabelViewController::followSettledLabels()
{
    // A change of the same labels settled from another picker (one left while its save
    // was out): the ticks become the labels as they now stand.
    SettledChanges &changes = SettledChanges::instance();
    if (m_sLabelType == kPersonal) {
        // Read before connecting, as the value to compare with. profileChanged doesn't say what
        // changed, and without the comparison a change of another part of the profile would throw
        // away ticks not yet saved.
        m_storedTags = UserSettings::tags();
        connect(&changes, &SettledChanges::profileChanged, this, [this] {
            const QString stored = UserSettings::tags();
            if (stored == m_storedTags)
                return;
            m_storedTags = stored;
            // Personal labels are found by value and group labels by id, matching what each mode
            // saves.
            showTicks(DataDictDao::labelsOf(stored, DataDictDao::LabelKey::Value));
        });
    } else if (m_sLabelType != kGroupLabel) {
        // This signal names the group and brings its labels, so other groups are passed over and
        // nothing has to be remembered. The create-group mode follows neither signal.
        connect(&changes, &SettledChanges::groupTagsChanged, this, [this](const QString &groupId, const QString &tags) {
            if (groupId == m_groupId)
                showTicks(DataDictDao::labelsOf(tags, DataDictDao::LabelKey::Id));
        });
    }
}

void selectLabelViewController::showTicks(const QList<DataDict> &labels)
{
    // Ticks not yet confirmed are replaced too. The caller's set isn't touched here.
    m_working = labels;
    if (m_body)
        m_ui->tabLable->reloadData();
}

void selectLabelViewController::refreshTableView(const QString &text)
{
    // Only the rows shown are narrowed. A ticked label that the text filters out stays in
    // m_working and is saved with the rest.
    m_allLabeData = DataDictDao::labelsContaining(text);
    if (m_body)
        m_ui->tabLable->reloadData();
}

bool selectLabelViewController::containsDataDict(const QList<DataDict> &set, const DataDict &entry)
{
    // Compares values, not ids, so an entry read from another list still counts as ticked. Two
    // entries that both lack a value are equal as well.
    for (const DataDict &d : set)
        if (d.dictdataValue() == entry.dictdataValue())
            return true;
    return false;
}

QString selectLabelViewController::userTagsText(const QList<DataDict> &set)
{
    QString text;
    // Prepending turns the order round: ticking A and then B gives "A," and then "B,A,". An entry
    // without a value still adds its comma.
    for (const DataDict &d : set)
        text.prepend(d.dictdataValue().value_or(QString()) + QLatin1Char(','));
    return text;
}

QString selectLabelViewController::groupTagsText(const QList<DataDict> &set)
{
    QString text;
    // Ids in the same reversed order: ticking 3 and then 7 gives "7,3,".
    for (const DataDict &d : set)
        text.prepend(d.dictdataId().value_or(QString()) + QLatin1Char(','));
    return text.isEmpty() ? QStringLiteral(",") : text;
}

void selectLabelViewController::btnBack()
{
    // The create-group form takes the ticks whichever way the user leaves.
    if (m_sLabelType == kGroupLabel && m_selectedLabel)
        *m_selectedLabel = m_working;
    // Comes after the write, so the form finds the new ticks when it is in view again.
    BaseViewController::btnBack();
}

void selectLabelViewController::confirmBtn()
{
    if (m_sLabelType == kGroupLabel) {
        btnBack();
        return;
    }
    if (m_sLabelType != kPersonal) {
        sendGroupTags();
        return;
    }
    // Fixed before sending: the request and the caller's set get the same labels, whatever is
    // ticked while the answer is out.
    const QList<DataDict> chosen = m_working;
    const QString tags = userTagsText(chosen);
    QStringList values;
    for (const DataDict &d : chosen)
        values.append(d.dictdataValue().value_or(QString()));
    // Built from the values in ticking order, whereas tags has the last ticked first.
    const QString stored = ProfileText::joinLabels(values);
    // The screen that opened the picker shares its set, which follows the server's answer
    // whether or not the picker is still there: the request is the caller's, not the
    // picker's.
    QPointer<selectLabelViewController> picker(this);
    ScreenRequest(nullptr, ProfileRoads::saveLabels(tags, stored))
        .askedOn(this)
        .busy(this)
        .done([picker, caller = m_selectedLabel, chosen](const QVariant &) {
            // The captured pointer shares ownership, so the list is alive even when the screen
            // that opened the picker is gone. It is written before the pop, so that screen can
            // draw the new labels at once.
            if (caller)
                *caller = chosen;
            popAndTell(picker, QStringLiteral("修改个人标签成功"));
        })
        .fail([picker, caller = m_selectedLabel, chosen](const ScreenRequest::Reply &reply) {
            // Not known: the labels asked are kept, here too.
            if (caller && reply.unknown())
                *caller = chosen;
            // A failed save closes the picker too, and its ticks go with it.
            popAndTell(picker, CommandRoad::failureText(QStringLiteral("修改个人标签失败"), reply));
        })
        .send();
}

void selectLabelViewController::sendGroupTags()
{
    const QList<DataDict> chosen = m_working;
    // Nothing is stored: the caller draws its set as the group's labels, and it changes
    // only with them, whether or not the picker is still there.
    QPointer<selectLabelViewController> picker(this);
    // What the group showed: a lost answer is found out against it.
    const QString before = m_selectedLabel ? groupTagsText(*m_selectedLabel) : QString();
    // The old and the new labels are both written by groupTagsText, so having none reads "," on
    // either side.
    ScreenRequest(nullptr, GroupRoads::setTags(m_groupId, groupTagsText(chosen), before))
        .askedOn(this)
        .busy(this)
        .done([picker, caller = m_selectedLabel, chosen](const QVariant &) {
            if (caller)
                *caller = chosen;
            popAndTell(picker, QStringLiteral("修改群标签成功"));
        })
        .fail([picker](const ScreenRequest::Reply &reply) {
            // The caller's set stays as it was even when the answer is lost, unlike in the
            // personal mode.
            popAndTell(picker, CommandRoad::failureText(QStringLiteral("修改群标签失败"), reply));
        })
        .send();
}

int selectLabelViewController::numberOfRowsInSection(TableView *, int)
{
    return m_allLabeData.size();
}

TableViewCell *selectLabelViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<selectMemberTableViewCell *>(
        table->dequeueReusableCellWithIdentifier(QStringLiteral("selectMemberTableViewCell")));
    if (!cell)
        cell = new selectMemberTableViewCell;
    const DataDict entry = m_allLabeData.value(indexPath.row);
    // The tick is worked out from m_working at each drawing and not remembered by the row, so a
    // reload is enough to bring the ticks up to date.
    cell->setContactSelected(containsDataDict(m_working, entry));
    cell->setDataDictCell(entry);
    cell->detailLabel()->setHidden(true);
    return cell;
}

qreal selectLabelViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void selectLabelViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_allLabeData.size())
        return;
    const DataDict entry = m_allLabeData.at(indexPath.row);
    // Has to be the same test as in containsDataDict, or a row drawn as ticked might not be found
    // here and would be added again.
    const auto same = [&entry](const DataDict &d) { return d.dictdataValue() == entry.dictdataValue(); };
    // A new tick goes to the end, so unticking and ticking again moves a label: from A, B, two
    // taps on A leave B, A, which is sent as "A,B,".
    const auto it = std::find_if(m_working.begin(), m_working.end(), same);
    if (it != m_working.end())
        m_working.erase(it);
    else
        m_working.append(entry);
    table->deselectRowAtIndexPath(indexPath, false);
    // Reloads the whole table, since entries with an equal value in other rows change their tick
    // too.
    table->reloadData();
}

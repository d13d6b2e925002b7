/*
 * Builds a title bar over a body from the generated layout and feeds its table from two lists
 * matched by row: m_titles for the captions and, in the first section, m_userinfo for the values.
 * Type, department and sex are read once in viewDidLoad; mobile, e-mail, name and head image are
 * read again by showProfile whenever the screen appears or a settled profile change is signalled.
 * showProfile ends by reloading the table, which calls back the data source methods here. Editors
 * pushed from a row or the head image return nothing directly, so their results arrive through the
 * next showProfile.
 */
#include "me/PersonalInforViewController.h"

#include "data/SettingsKeys.h"
#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/DataDictDao.h"
#include "me/EditHeadImgViewController.h"
#include "me/EditMailViewController.h"
#include "me/EditMobileViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/ProfileText.h"
#include "widgets/screen/Routes.h"

#include "ui_PersonalInforViewBody.h"

#include <QLabel>
#include <QTextDocument>

namespace {
constexpr qreal kRowHeight = 50;
// Practically nothing, so the space between sections comes from the footer: the five rows of the
// first section take 5 × 50 + 25 = 275.
constexpr qreal kHeaderHeight = 0.0001;
constexpr qreal kFooterHeight = 25;
const QColor kFixedValueColour(169, 169, 169);
const QColor kEditableValueColour(100, 149, 237);
}

PersonalInforViewController::PersonalInforViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::PersonalInforViewBody>())
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui type to delete it
// and the header only forward-declares that type.
PersonalInforViewController::~PersonalInforViewController() = default;

// These three accessors return null until viewDidLoad has made the body. m_ui exists from the
// constructor on, but its widget pointers mean nothing before setupUi, so m_body is what tells
// whether they may be read.
QLabel *PersonalInforViewController::username() const { return m_body ? m_ui->username : nullptr; }
ImageView *PersonalInforViewController::headimage() const { return m_body ? m_ui->headimage : nullptr; }
TableView *PersonalInforViewController::tabview() const { return m_body ? m_ui->tabview : nullptr; }

void PersonalInforViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("个人信息"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = titlebar()->y() + titlebar()->height();
    const int bodyHeight = H - titlebar()->height() - (DeviceMetrics::isAboveSeven() ? 20 : 0);
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    // Placed after setupUi, which may apply a size stored in the layout and would undo an earlier
    // geometry.
    m_body->setGeometry(0, top, W, bodyHeight);
    m_ui->header->setGeometry(0, m_ui->header->y(), W, m_ui->header->height());
    // The table keeps the top the layout gave it and takes what is left: with a body 500 high and
    // a table top of 80 it becomes 420 high.
    m_ui->tabview->setGeometry(0, m_ui->tabview->y(), W, bodyHeight - m_ui->tabview->y());
    m_ui->tabview->setBackgroundColor(QColor(240, 240, 240));
    m_ui->tabview->setDelegate(this);
    m_ui->tabview->setDataSource(this);
    m_body->show();

    // The position of a caption is its meaning elsewhere: rows 3 and 4 are mobile and e-mail in
    // showProfile, in the cell colours and in didSelectRowAtIndexPath. Moving a caption means
    // changing all of these and m_userinfo together.
    m_titles = {{QStringLiteral("类型"), QStringLiteral("部门"), QStringLiteral("性别"), QStringLiteral("手机"),
                 QStringLiteral("邮箱")},
                {QStringLiteral("个人标签")}};

    PlainText::apply(m_ui->username);
    m_ui->headimage->setContentMode(ImageView::ScaleAspectFill);
    m_ui->headimage->setCornerRadius(23);
    m_ui->headimage->setCursor(Qt::PointingHandCursor);
    auto *tap = new TapGestureRecognizer(m_ui->headimage);
    connect(tap, &GestureRecognizer::recognized, this, [this] { onClickImage(); });

    // The two empty strings hold places 3 and 4, which showProfile assigns by index; without them
    // those writes would run past the end of the list. This must therefore stay ahead of the first
    // showProfile.
    m_userinfo = {ProfileText::userType(), UserSettings::text(SettingsKeys::kDept),
                  UserSettings::text(SettingsKeys::kSex), QString(), QString()};
    showProfile();
    // A change of the profile settled while the screen shows (an editor left before its
    // answer, found out since) shows at once.
    connect(&SettledChanges::instance(), &SettledChanges::profileChanged, this, [this] { showProfile(); });
}

void PersonalInforViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    showProfile();
}

void PersonalInforViewController::showProfile()
{
    // Before viewDidLoad there are no widgets to fill and no m_userinfo entries to assign.
    if (!m_body)
        return;
    // Only what this screen's editors change is read again; a detail whose save is out
    // (its outcome not known yet) shows as asked, as its editor shows it.
    m_userinfo[3] = ProfileRoads::contactShown(QStringLiteral("phone"), SettingsKeys::kMobile);
    m_userinfo[4] = ProfileRoads::contactShown(QStringLiteral("email"), SettingsKeys::kEmail);
    showNameAndHead();
    // Comes last because cells copy their text from m_userinfo when they are built.
    m_ui->tabview->reloadData();
}

void PersonalInforViewController::showNameAndHead()
{
    m_ui->username->setText(ProfileRoads::nameShown());
    ImageLoader::sharedManager().setImageWithURL(m_ui->headimage, headImageUrl(), QStringLiteral("empty_photo"));
}

void PersonalInforViewController::onClickImage()
{
    Routes::push(new EditHeadImgViewController);
}

QList<DataDict> PersonalInforViewController::getlabelDictArr(const QString &labels)
{
    // A person's label text holds the labels' values.
    return DataDictDao::labelsOf(labels, DataDictDao::LabelKey::Value);
}

void PersonalInforViewController::btnBack()
{
    // Raised before going back, so whatever comes forward can already see it, and raised even when
    // nothing was edited.
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

void PersonalInforViewController::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.width = 180;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    // Centred on this widget's width but measured from the bottom of the device screen: 375 wide
    // on a screen 667 high gives (187.5, 617).
    const QPointF centre(width() / 2.0, DeviceMetrics::screenSize().height() - 50);
    NoticeOverlay::show(this, text, centre, options);
}

int PersonalInforViewController::numberOfSectionsInTableView(TableView *)
{
    return m_titles.size();
}

int PersonalInforViewController::numberOfRowsInSection(TableView *, int section)
{
    // value() gives an empty list for a section out of range, so such a section has no rows.
    return m_titles.value(section).size();
}

TableViewCell *PersonalInforViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    PersonalCenterTableViewCell *cell = PersonalCenterTableViewCell::fromLayout();
    QLabel *title = cell->titleLabel();
    title->setText(m_titles.value(indexPath.section).value(indexPath.row));
    // The labels row must leave here: m_userinfo is looked up by row alone, so row 0 of this
    // section would otherwise show the user type as its value.
    if (indexPath.section == 1) {
        cell->setAccessoryType(TableViewCell::AccessoryDisclosureIndicator);
        return cell;
    }
    const QString value = m_userinfo.value(indexPath.row);
    // An empty value leaves the caption alone in the row. The row can still be tapped, so a
    // missing mobile or e-mail can be entered.
    if (value.isEmpty())
        return cell;
    auto *label = new PlainLabel(value, cell);
    label->setGeometry(title->x() + 100, title->y() + 12, 186, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The font has to be in place before the elided text is compared below, since it decides how
    // much fits in 186 pixels.
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    // A value too long for the row ends in "…": cut at the left, an address such as
    // "2021010001@stu.xyu.edu.cn" read as another one. The whole value is the tooltip
    // (and the editor's, for the rows that open one).
    PlainText::elideTail(label);
    // Converted because Qt reads a tooltip that looks like markup as rich text; this way
    // characters such as "<" show as typed and a long value can wrap.
    if (PlainText::elidedLine(label) != value)
        label->setToolTip(Qt::convertFromPlainText(value, Qt::WhiteSpaceNormal));
    // Rows 3 and 4 are the ones with an editor, so the colour tells the user which values can be
    // changed.
    const QColor colour = indexPath.row >= 3 ? kEditableValueColour : kFixedValueColour;
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return cell;
}

qreal PersonalInforViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal PersonalInforViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal PersonalInforViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

void PersonalInforViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        if (indexPath.row == 3)
            Routes::push(new EditMobileViewController);
        else if (indexPath.row == 4)
            Routes::push(new EditMailViewController);
        // Rows 0 to 2 end here with nothing opened; what follows is for the labels section.
        return;
    }
    // Built at the tap, so the picker starts from the labels as they stand now. The shared pointer
    // lets the list outlive this call for as long as a holder needs it.
    auto chosen
        = std::make_shared<QList<DataDict>>(getlabelDictArr(ProfileRoads::labelsShown()));
    Routes::push(Routes::personalLabels(chosen));
}

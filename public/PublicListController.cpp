/*
 * Fills one table from m_appType, whose entries are rows of categories in kind "1" and sections of
 * accounts in the other kinds. viewDidLoad reads the kind to lay out the bars, so the kind has to
 * be set first. Table callbacks turn a position into an account through accountAt, while a tap on
 * a row's button comes back through publicAccountCell and leads to follow, changeHomeFlag or
 * openApp. After a successful request the account is read again from the store and put into
 * m_appType. The last search text is kept so that the search sections can be rebuilt after a
 * follow.
 */
#include "public/PublicListController.h"

#include "data/roads/PublicRoads.h"
#include "data/store/PublicAccountDao.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ProgressHUD.h"
#include "platform/SearchBar.h"
#include "platform/UiLog.h"
#include "public/DebugFollowRule.h"
#include "public/PublicAccountTypeViewCell.h"
#include "public/PublicInforDetailViewController.h"
#include "public/WebAppAddress.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/controls/TabbarView.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {
// Compared with the app's name, not its id. In kind "2" a followed app of this name gets the
// removal look whatever its home flag, and a tap on its button brings only a notice.
const QString kAcademicReports = QStringLiteral("学术报告");
// The first sort a home app takes: the order screen counts its places from here.
constexpr qlonglong kFirstHomeSort = 1001;
constexpr qreal kRowHeight = 65;
constexpr qreal kTitledHeader = 30;
constexpr qreal kNoHeader = 0.1;
constexpr qreal kFooter = 0.001;
constexpr int kSearchBarHeight = 44;
constexpr int kTabBarHeight = TabbarView::kHeight;

const QColor kOrange(255, 135, 30);
const QColor kRed(230, 40, 40);
const QColor kGrey(178, 178, 178);

// An absent value becomes an empty string, so callers of this helper can't tell absent from empty.
QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// Titles of up to four characters, such as "加入首页", are drawn at 14 px and longer ones at 11 px.
void styleButton(QPushButton *button, const PublicListController::ButtonLook &look)
{
    button->setText(look.title);
    button->setEnabled(look.enabled);
    // The two colour names go in with one arg call, filling %1 and %2 together, and the size then
    // takes %3. kOrange, for example, is written as #ff871e.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; "
                                         "font-size: %3px; }")
                              .arg(look.background.name(), look.titleColor.name())
                              .arg(look.title.size() > 4 ? 11 : 14));
}

// Used for log lines only. A map or list becomes one line of JSON; a plain number or text gives an
// empty string, because a JSON document here holds only an object or an array.
QString dataText(const QVariant &data)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact));
}
} // namespace

PublicListController::PublicListController(QWidget *parent)
    : BaseViewController(parent)
{ }

PublicListController::~PublicListController() = default;

// Null until viewDidLoad has run in kind "3", the one kind that builds a search bar, so callers
// check it.
QLineEdit *PublicListController::searchField() const
{
    return m_searchBar ? m_searchBar->textField() : nullptr;
}

void PublicListController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // The selector names the class, so the white background isn't forced on the child widgets, as
    // a bare rule would do.
    setStyleSheet(QStringLiteral("PublicListController { background: white; }"));
    m_sSearchKey.clear();
    const int W = int(DeviceMetrics::screenSize().width());
    m_appListTable = new TableView(this);
    // In the apps tab the list starts below the title bar and the tab bar lies over its
    // bottom: the table ends above the tab bar.
    m_appListTable->setGeometry(0, 0, W, qMax(0, height() - kTabBarHeight));
    m_appListTable->setDataSource(this);
    m_appListTable->setDelegate(this);
    m_appListTable->setBackgroundColor(Qt::white);
    m_appListTable->setRowHeight(kRowHeight);
    m_appListTable->show();
    if (isKind("3")) {
        addTitleBarWithBackBtn(QStringLiteral("应用搜索"), true);
        const int top = DeviceMetrics::topBarHeight();
        m_searchBar = new SearchBar(this);
        m_searchBar->setGeometry(0, top, W, kSearchBarHeight);
        m_searchBar->setShowsCancelButton(false);
        m_searchBar->setPlaceholder(QStringLiteral("应用名称"));
        // Each text change runs a search of its own, which is why the search button has nothing
        // left to do but drop the focus.
        connect(m_searchBar, &SearchBar::textDidChange, this, &PublicListController::searchBarTextDidChange);
        connect(m_searchBar, &SearchBar::searchButtonClicked, this,
                &PublicListController::searchBarSearchButtonClicked);
        connect(m_searchBar, &SearchBar::cancelButtonClicked, this,
                &PublicListController::searchBarCancelButtonClicked);
        m_searchBar->show();
        // Replaces the frame set above: this table starts below both bars and runs to the bottom
        // edge, with no room kept for a tab bar.
        m_appListTable->setGeometry(0, top + kSearchBarHeight, W, tableHeight(0));
    } else if (isKind("4")) {
        addTitleBarWithBackBtn(m_title, true);
        const int top = DeviceMetrics::topBarHeight();
        m_appListTable->setGeometry(0, top, W, qMax(0, height() - top));
    }
    // Comes last, when the table has its data source, delegate and final frame. Sections given
    // through setAppType before this point first appear here.
    m_appListTable->reloadData();
}

void PublicListController::reloadList()
{
    if (m_appListTable)
        m_appListTable->reloadData();
}

// Fits the search list only, as it always takes off the search bar. With a height of 800, a top
// bar of 64 and a keyboard of 300 it gives 800 - 64 - 44 - 300 = 392; a keyboard taller than the
// space left gives 0, not a negative height.
int PublicListController::tableHeight(int keyboardHeight) const
{
    return qMax(0, height() - DeviceMetrics::topBarHeight() - kSearchBarHeight - keyboardHeight);
}

// ---- sections ------------------------------------------------------------------------

QList<DataDict> PublicListController::subscriptionGrouping(const QList<PublicAccount> &accounts)
{
    QList<PublicAccount> followed;
    QList<PublicAccount> others;
    for (const PublicAccount &account : accounts) {
        // Statuses "0", "1", "2", "0" give one followed account and two others; the "2" account is
        // dropped, so a search doesn't show it even when its name matches.
        if (account.subscribeStatus() == QStringLiteral("1"))
            followed.append(account);
        else if (account.subscribeStatus() == QStringLiteral("0"))
            others.append(account);
    }
    QList<DataDict> sections;
    const auto add = [&sections](const QString &title, const QList<PublicAccount> &rows) {
        if (rows.isEmpty())
            return;
        DataDict section;
        section.setDictdataValue(title);
        section.setOtherArray(rows);
        sections.append(section);
    };
    add(QStringLiteral("我的应用"), followed);
    add(QStringLiteral("未关注应用"), others);
    return sections;
}

// Replaces all of m_appType, so the caller has to reload the table afterwards or its rows no
// longer match the sections.
void PublicListController::refreshSearchBar(const QString &key)
{
    m_appType = subscriptionGrouping(PublicAccountDao::searcherNodePublicAccount(key));
}

void PublicListController::searchBarTextDidChange(const QString &text)
{
    // Kept because follow runs the same search again once an account has been followed.
    m_sSearchKey = text;
    refreshSearchBar(text);
    reloadList();
}

void PublicListController::searchBarSearchButtonClicked()
{
    if (QLineEdit *field = searchField())
        field->clearFocus();
}

// Goes the same way as typing, so the stored key is emptied and the table reloaded too.
void PublicListController::searchBarCancelButtonClicked()
{
    searchBarTextDidChange(QString());
}

void PublicListController::keyboardWillShow(int keyboardHeight)
{
    if (!isKind("3") || !m_appListTable)
        return;
    const QRect frame = m_appListTable->geometry();
    // The height is worked out from the whole screen, not from the current frame, so repeated
    // calls with different keyboard heights don't add up.
    m_appListTable->setGeometry(frame.x(), frame.y(), frame.width(), tableHeight(keyboardHeight));
}

void PublicListController::keyboardWillHide()
{
    keyboardWillShow(0);
}

// Gives a copy of the account, or nothing for a position outside the sections. Kind "1" is ruled
// out first: its rows are categories, and section 0 would otherwise be read as the accounts of the
// first category.
std::optional<PublicAccount> PublicListController::accountAt(const IndexPath &indexPath) const
{
    if (isKind("1") || indexPath.section < 0 || indexPath.section >= m_appType.size())
        return std::nullopt;
    const QList<PublicAccount> &rows = m_appType.at(indexPath.section).otherArray();
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return std::nullopt;
    return rows.at(indexPath.row);
}

void PublicListController::replaceAccount(const PublicAccount &account)
{
    for (DataDict &section : m_appType) {
        // The rows are edited in a copy of the section's list, so they have to be written back
        // with setOtherArray. An account keeps its section and place even if its follow state
        // changed; only a new grouping moves it.
        QList<PublicAccount> rows = section.otherArray();
        bool changed = false;
        for (PublicAccount &row : rows) {
            if (row.appId() == account.appId()) {
                row = account;
                changed = true;
            }
        }
        if (changed)
            section.setOtherArray(rows);
    }
}

// ---- table ---------------------------------------------------------------------------

int PublicListController::numberOfSectionsInTableView(TableView *)
{
    // In kind "1" the entries of m_appType are the rows of a single section; in the other kinds
    // each entry is a section.
    return isKind("1") ? 1 : int(m_appType.size());
}

int PublicListController::numberOfRowsInSection(TableView *, int section)
{
    if (isKind("1"))
        return int(m_appType.size());
    if (section < 0 || section >= m_appType.size())
        return 0;
    return int(m_appType.at(section).otherArray().size());
}

QString PublicListController::titleForHeaderInSection(TableView *, int section)
{
    // Kind "4" needs no header text, since its title bar already carries the category's name.
    if (isKind("1") || isKind("4") || section < 0 || section >= m_appType.size())
        return QString();
    return text(m_appType.at(section).dictdataValue());
}

qreal PublicListController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

// Has to agree with titleForHeaderInSection: a kind that should show its section titles needs the
// 30-point height here as well as a text there.
qreal PublicListController::heightForHeaderInSection(TableView *, int)
{
    return isKind("0") || isKind("1") || isKind("4") ? kNoHeader : kTitledHeader;
}

qreal PublicListController::heightForFooterInSection(TableView *, int)
{
    return kFooter;
}

// The follow state decides before the kind does: an account not followed gets the follow or
// refusal look in every list, and only a followed one in kind "2" gets a home page look.
PublicListController::ButtonLook PublicListController::buttonLook(const PublicAccount &account, const QString &kind)
{
    if (!account.isSubscribeStatus()) {
        // An application under test: only its test users may follow it.
        if (!DebugFollowRule::currentUserMayFollow(account))
            return {DebugFollowRule::refusedTitle(), kGrey, Qt::white, false};
        return {QStringLiteral("关注"), kOrange, Qt::white, true};
    }
    if (kind == QLatin1String("2")) {
        if (account.isHomeApp() || account.appName() == kAcademicReports)
            return {QStringLiteral("取消首页"), kRed, Qt::white, true};
        return {QStringLiteral("加入首页"), kOrange, Qt::white, true};
    }
    // Stays enabled because a tap on it opens the app.
    return {QStringLiteral("已关注"), Qt::white, Qt::black, true};
}

TableViewCell *PublicListController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    if (isKind("1")) {
        auto *cell = new PublicAccountTypeViewCell;
        // A row out of range still gets a cell, only an empty one, so the table is never handed
        // null.
        if (indexPath.row >= 0 && indexPath.row < m_appType.size()) {
            const DataDict &category = m_appType.at(indexPath.row);
            cell->labTitle()->setText(text(category.dictdataValue()));
            cell->SetCellHeadImage(category.otherArray());
            cell->labNum()->setText(QString::number(category.otherArray().size()));
        }
        return cell;
    }
    auto *cell = new PublicAccountCell;
    const std::optional<PublicAccount> account = accountAt(indexPath);
    if (!account)
        return cell;
    cell->setPublicAccountCell(*account);
    // Makes this list the receiver of the row button's taps, which arrive in publicAccountCell.
    cell->setDelegate(this);
    QPushButton *button = cell->addOpneMyApp();
    const ButtonLook look = buttonLook(*account, m_kindType);
    styleButton(button, look);
    if (!look.enabled) {
        // The refusal is long: the button widens to the left over the description.
        const QRect frame = button->geometry();
        const int width = button->fontMetrics().horizontalAdvance(look.title) + 16;
        // Keeps the right edge in place. QRect::right() is one less than x + width, hence the + 1:
        // a button at x 300, 60 wide, has right() 359, so a width of 110 puts it at 360 - 110 =
        // 250.
        button->setGeometry(frame.right() + 1 - width, frame.y(), width, frame.height());
        // The description now ends 4 points before the widened button: with the button at 250 and
        // the label at 70 it becomes 176 wide. The lower bound of 0 covers a button that reaches
        // past the label's start.
        cell->detailLabel()->resize(qMax(0, button->x() - 4 - cell->detailLabel()->x()),
                                    cell->detailLabel()->height());
    }
    // A followed account's count shows on its home icon and in its chat, not here.
    if (account->isSubscribeStatus())
        cell->badgerNumer()->hide();
    return cell;
}

void PublicListController::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    if (isKind("1")) {
        if (indexPath.row < 0 || indexPath.row >= m_appType.size())
            return;
        const DataDict category = m_appType.at(indexPath.row);
        auto *list = new PublicListController;
        // Kind and title are set before the push because viewDidLoad of the new list reads both
        // for its bars.
        list->setKindType(QStringLiteral("4"));
        list->setTitle(text(category.dictdataValue()));
        // The category becomes the only section of the new list, so its accounts are the rows of
        // section 0.
        list->setAppType({category});
        Routes::push(list);
        return;
    }
    const std::optional<PublicAccount> account = accountAt(indexPath);
    if (!account)
        return;
    if (account->isSubscribeStatus()) {
        openApp(*account);
        return;
    }
    auto *detail = new PublicInforDetailViewController;
    detail->setPublicaccount(*account);
    Routes::push(detail);
}

void PublicListController::openApp(const PublicAccount &account)
{
    // This "3" is the account's own type and has nothing to do with the list kind "3".
    if (account.type() == QStringLiteral("3")) {
        // A web application without a start page opens nothing.
        const std::optional<QString> address = WebAppAddress::startAddress(account);
        if (!address) {
            qCInfo(lcUi) << "app list: a web application without a start address";
            return;
        }
        Routes::push(Routes::webPage(*address, account.appId()));
        return;
    }
    Routes::push(Routes::chat(ChatTarget::account(text(account.appId()))));
}

// ---- the row button ------------------------------------------------------------------

void PublicListController::publicAccountCell(PublicAccountCell *cell, QPushButton *button)
{
    // A copy, because the request's handlers use the account later, when a reload may have
    // replaced the cell.
    const PublicAccount account = cell->publicAccount();
    if (isKind("2")) {
        if (account.appName() == kAcademicReports) {
            showHud(QStringLiteral("默认应用，无法取消！"));
            return;
        }
        if (!account.isSubscribeStatus())
            follow(account, button);
        else
            changeHomeFlag(account, button);
        return;
    }
    if (account.isSubscribeStatus())
        openApp(account);
    else
        follow(account, button);
}

void PublicListController::follow(const PublicAccount &account, QPushButton *button)
{
    // The button of a refused test application is disabled; a tap that reaches here
    // anyway sends nothing either.
    if (!DebugFollowRule::currentUserMayFollow(account)) {
        qCInfo(lcUi) << "app list: an application under test, not followed";
        return;
    }
    // Following from the user's apps also takes the app off the home page.
    const bool userApps = isKind("2");
    // The reply comes later, and the button may have been destroyed with its cell by then; the
    // pointer turns null in that case and the handler skips it.
    QPointer<QPushButton> tapped(button);
    ScreenRequest(this, PublicRoads::follow(text(account.appId()), userApps))
        .busy(this)
        .fail([this](const ScreenRequest::Reply &reply) {
            qCInfo(lcUi).noquote() << "subscribe:" << dataText(reply.data);
            (new AlertView(QStringLiteral("提示"), CommandRoad::failureText(QStringLiteral("添加失败！"), reply),
                           QStringLiteral("确定"), {}))
                ->show(this);
        })
        .done([this, tapped, account, userApps](const QVariant &data) {
            qCInfo(lcUi).noquote() << "subscribe:" << dataText(data);
            // The road has stored the account's new flags: the row shows them as stored.
            replaceAccount(PublicAccountDao::queryForId(text(account.appId())).value_or(account));
            (new AlertView(QStringLiteral("提示"), QStringLiteral("添加成功！"), QStringLiteral("确定"), {}))->show(this);
            // Left out in the user's apps, where a followed account's button offers the home page
            // instead of this text.
            if (!userApps && tapped)
                tapped->setText(QStringLiteral("已关注"));
            // In the search list the account has to change sections, from "未关注应用" to "我的应用", which
            // replacing it in place can't do. This runs before the reload so that the table counts
            // the new sections.
            if (isKind("3"))
                refreshSearchBar(m_sSearchKey);
            reloadList();
        })
        .send();
}

QString PublicListController::nextHomeSort()
{
    // Counted from the sorts in use, not from how many there are: after a removal a
    // count would hand out a sort another home app still has.
    qlonglong largest = kFirstHomeSort - 1;
    const QList<PublicAccount> home = PublicAccountDao::subscribedHomeAccounts();
    for (const PublicAccount &app : home) {
        // An absent or non-numeric sort is skipped. Sorts "1001", "1005" and an empty one give
        // 1006; no home apps, or only a sort of "7", give 1001.
        bool ok = false;
        const qlonglong sort = text(app.userSort()).trimmed().toLongLong(&ok);
        if (ok)
            largest = qMax(largest, sort);
    }
    return QString::number(largest + 1);
}

void PublicListController::changeHomeFlag(const PublicAccount &account, QPushButton *button)
{
    // Only "1" is a home app: an absent or other flag puts the app on the home page.
    const bool wasHome = account.isHomeApp();
    // An app taken off the home page is sent with sort "0", below the range that home apps are
    // given.
    const QString sort = wasHome ? QStringLiteral("0") : nextHomeSort();
    QPointer<QPushButton> tapped(button);
    // The flag sent is the opposite of the one held now. The handlers capture wasHome, so their
    // texts match the change asked for and not a flag read later.
    ScreenRequest(this, PublicRoads::setHomeApp(text(account.appId()), !wasHome, sort))
        .busy(this)
        .replied([](const ScreenRequest::Reply &reply) {
            qCInfo(lcUi).noquote() << "updateSingleAppHomeStatus:" << dataText(reply.data);
        })
        .fail([this, wasHome](const ScreenRequest::Reply &reply) {
            showAlertHUD(CommandRoad::failureText(
                             wasHome ? QStringLiteral("取消首页展示失败！") : QStringLiteral("加入首页失败！"), reply),
                         120);
        })
        .done([this, tapped, account, wasHome](const QVariant &) {
            replaceAccount(PublicAccountDao::queryForId(text(account.appId())).value_or(account));
            const bool isHome = !wasHome;
            showAlertHUD(isHome ? QStringLiteral("加入首页成功！") : QStringLiteral("取消首页展示成功！"), 120);
            // The tapped button may be gone by the time the reply arrives.
            if (tapped)
                tapped->setText(isHome ? QStringLiteral("取消首页展示") : QStringLiteral("加入首页"));
        })
        .send();
}

void PublicListController::showAlertHUD(const QString &text, qreal frameWidth)
{
    NoticeOverlay::Options options;
    options.width = frameWidth;
    options.duration = 0.6;
    options.fadeSeconds = 0.3;
    // The point is in this screen's coordinates: on a screen of 375 by 667 it is (187.5, 537).
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, height() - 130), options);
}

void PublicListController::showHud(const QString &text)
{
    QWidget *target = window();
    ProgressHUD *hud = ProgressHUDCalls::showHUDAddedTo(target, true);
    hud->setMode(ProgressHUD::Text);
    hud->setLabelText(text);
    // Each call adds a new overlay to the window, so a hidden one has to be removed or they would
    // pile up there.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 2.0);
}

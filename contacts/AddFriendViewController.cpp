/*
 * Sends the typed keyword to the server and lists the people found. A press of the search key
 * starts the request, whose answer replaces m_listArr and reloads the table; the table callbacks
 * then read that list. Tapping a row hands its record to the detail screen, so no second lookup is
 * made here. The list and the widgets are the only state, and the widgets exist from viewDidLoad
 * on.
 */
#include "contacts/AddFriendViewController.h"

#include "contacts/FaceAddFriendViewController.h"
#include "contacts/FriendDetailViewController.h"
#include "contacts/SearchinforTableViewCell.h"
#include "data/DataEngine.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "platform/SearchBar.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
const QString kCellId = QStringLiteral("SearchinforTableViewCell");
}

AddFriendViewController::AddFriendViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void AddFriendViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AddFriendViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("添加好友"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();

    m_searchBar = new SearchBar(this);
    m_searchBar->setGeometry(0, top, W, SearchBar::kHeight);
    m_searchBar->setPlaceholder(QStringLiteral("学工号/姓名"));
    m_searchBar->setShowsCancelButton(false);
    // Typing alone leaves the list as it is; only the search key searches.
    connect(m_searchBar, &SearchBar::searchButtonClicked, this, &AddFriendViewController::searchBarSearchButtonClicked);
    m_searchBar->show();

    // The widgets are stacked by hand: the button starts 10 points below the search bar and is 35
    // high, and the table starts 40 below the button's top, which leaves a gap of 5. Moving one
    // means adjusting those below it.
    const int buttonY = top + SearchBar::kHeight + 10;
    m_faceButton = new QPushButton(this);
    m_faceButton->setGeometry(10, buttonY, W - 10, 35);
    m_faceButton->setCursor(Qt::PointingHandCursor);
    m_faceButton->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; } "
                                               "QPushButton:pressed { background: rgb(225,225,225); }"));
    auto *face = new ImageView(ImageNamed::image(QStringLiteral("face2face.png")), m_faceButton);
    face->setGeometry(5, 2, 30, 30);
    face->setCornerRadius(15);
    face->setContentMode(ImageView::ScaleAspectFill);
    // Picture and caption lie on top of the button and would otherwise take the clicks meant for
    // it; the caption gets the same attribute.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *label = new PlainLabel(QStringLiteral("面对面加好友"), m_faceButton);
    label->setGeometry(45, 2, 120, 30);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(51,51,51); background: transparent; font-size: 15px;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_faceButton, &QPushButton::clicked, this, &AddFriendViewController::addfriendbtn);
    m_faceButton->show();

    m_table = new TableView(this);
    const int tableY = buttonY + 40;
    m_table->setGeometry(0, tableY, W, H - tableY);
    m_table->setBounces(true);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setExtraCellLineHidden(m_table);
    m_table->show();
}

void AddFriendViewController::addfriendbtn()
{
    Routes::push(new FaceAddFriendViewController);
}

// Checks the keyword, gives up the input focus and sends the request. The list on screen stays
// until the answer arrives.
void AddFriendViewController::searchBarSearchButtonClicked()
{
    // Sent as typed: a number or name with blanks is the user's to mean.
    const QString keyword = m_searchBar->text();
    // Only a truly empty field is turned away; a keyword made of blanks alone passes this test and
    // is sent.
    if (keyword.isEmpty()) {
        showAlertHUD(QStringLiteral("请输入学工号或者姓名！"));
        return;
    }
    m_searchBar->textField()->clearFocus();
    ScreenRequest(this, QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}})
        .busy(this)
        .failureNotice(QStringLiteral("查找人失败"))
        .done([this](const QVariant &data) {
            // The new list is gathered apart and then assigned whole, so the table never sees a
            // half-filled one. This is the only place that changes m_listArr.
            QVariantList people;
            // Data that is no map, or has no "users" list, converts to an empty list here, so such
            // an answer clears the table instead of failing.
            for (const QVariant &v : data.toMap().value(QStringLiteral("users")).toList()) {
                // With this filter, the later toMap calls on m_listArr entries get real records
                // and not empty maps.
                if (v.typeId() == QMetaType::QVariantMap)
                    people.append(v); // anything but a record is skipped
            }
            m_listArr = people;
            m_table->reloadData();
        })
        .send();
}

int AddFriendViewController::numberOfRowsInSection(TableView *, int)
{
    return int(m_listArr.size());
}

qreal AddFriendViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

// Reuses a cell when the table has one to spare. The cast is unchecked, so kCellId must stand for
// this cell class alone.
TableViewCell *AddFriendViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    auto *cell = static_cast<SearchinforTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new SearchinforTableViewCell;
    if (indexPath.row >= 0 && indexPath.row < m_listArr.size())
        cell->fillPerson(m_listArr[indexPath.row].toMap());
    return cell;
}

void AddFriendViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Done before the bounds check, so the highlight is taken off even when the row has no record
    // behind it.
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= m_listArr.size())
        return;
    auto *screen = new FriendDetailViewController;
    // The record is given to the screen before the push, so it is in place by the time the screen
    // is shown.
    screen->setFriendInfoDic(m_listArr[indexPath.row].toMap());
    Routes::push(screen);
}

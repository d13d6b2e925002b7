/*
 * Shows the stored labels as rows to tick and submits the ticked ones together with what is typed
 * in the field. Two lists carry the state: m_personallabelold fixes the rows, and m_personallabel
 * holds the current selection in submit order. A tap changes only the selection and reloads the
 * table, which reads both lists again to draw its ticks. Submitting joins the selection and the
 * field's labels into one text, and leaves both lists as they are.
 */
#include "me/AddPersonalLabelViewController.h"

#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/UiLog.h"
#include "widgets/screen/ProfileText.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/members/selectMemberTableViewCell.h"

#include "ui_AddPersonalLabelViewBody.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

AddPersonalLabelViewController::AddPersonalLabelViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::AddPersonalLabelViewBody>())
{
}

AddPersonalLabelViewController::~AddPersonalLabelViewController() = default;

// The form's widgets exist only after setupUi in viewDidLoad, so these getters give nullptr until
// m_body is set.
TableView *AddPersonalLabelViewController::tabview() const { return m_body ? m_ui->tabview : nullptr; }
QLineEdit *AddPersonalLabelViewController::userlabel() const { return m_body ? m_ui->userlabel : nullptr; }
QPushButton *AddPersonalLabelViewController::btAddLabel() const { return m_body ? m_ui->btAddLabel : nullptr; }

void AddPersonalLabelViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("添加标签"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    const int bodyHeight = bodyFrame().height();
    // The two subtractions cancel out, so the table keeps the height it has in the form: with a
    // body of 500 and a table of 400, bottom is 100 and the height set is 400 again.
    const int bottom = bodyHeight - m_ui->tabview->height();
    m_ui->tabview->setGeometry(0, 0, W, bodyHeight - bottom);
    m_ui->btAddLabel->move(W - 15 - m_ui->btAddLabel->width(), m_ui->btAddLabel->y());
    // The button has to be moved first, because the field's width follows from its x. Starting at
    // 15 and being x - 25 wide, the field ends 10 before the button.
    m_ui->userlabel->setGeometry(15, m_ui->userlabel->y(), m_ui->btAddLabel->x() - 25, m_ui->userlabel->height());
    m_body->show();

    // Labels whose save is out show as asked: submitting asks the same again.
    const QString stored = ProfileRoads::labelsShown();
    qCInfo(lcUi).noquote() << QStringLiteral("读取初始标签：%1").arg(stored);
    // Every stored label starts selected.
    m_personallabelold = ProfileText::splitLabels(stored);
    // From here on the lists part: the rows stay as loaded, so an unticked label remains visible
    // and can be ticked again.
    m_personallabel = m_personallabelold;

    TableView *table = m_ui->tabview;
    table->setDataSource(this);
    table->setDelegate(this);
    table->setSeparatorStyle(TableView::SeparatorNone);

    QLineEdit *field = m_ui->userlabel;
    field->setPlaceholderText(QStringLiteral("自定义标签"));
    field->setInputMethodHints(Qt::ImhPreferNumbers);
    field->installEventFilter(this);

    m_ui->btAddLabel->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: rgb(51,51,51); font-size: 15px;"
                       " border: 1px solid rgba(0,25,25,255); }"));
    connect(m_ui->btAddLabel, &QPushButton::clicked, this, [this] { btClickAddLabel(); });
    // Comes last because the rows and ticks are read from the two lists and the cells come from
    // the data source set above.
    table->reloadData();
}

bool AddPersonalLabelViewController::eventFilter(QObject *watched, QEvent *event)
{
    // The field starts empty each time editing begins.
    if (m_body && watched == m_ui->userlabel && event->type() == QEvent::FocusIn)
        m_ui->userlabel->clear();
    // The focus event is not consumed here; after the clearing it goes on to the base class.
    return BaseViewController::eventFilter(watched, event);
}

int AddPersonalLabelViewController::numberOfRowsInSection(TableView *, int)
{
    return m_personallabelold.size();
}

TableViewCell *AddPersonalLabelViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    auto *cell = new selectMemberTableViewCell;
    cell->headImage()->hide();
    cell->detailLabel()->hide();
    cell->titleConstraint()->setConstant(-30);
    QFont f = cell->titleLabel()->font();
    f.setPixelSize(18);
    cell->titleLabel()->setFont(f);
    // No detail line: the radio and the title sit in the middle of the taller row.
    const int rowHeight = int(kRowHeight);
    QWidget *radio = cell->checkBox();
    // Centres the radio by its own height: one 22 high in the 62 row would sit at y 20.
    radio->move(radio->x(), (rowHeight - radio->height()) / 2);
    const QRect title = cell->titleLabel()->geometry();
    cell->titleLabel()->setGeometry(title.x(), 0, title.width(), rowHeight);
    cell->titleLabel()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString label = m_personallabelold.value(indexPath.row);
    cell->titleLabel()->setText(label);
    // The tick is looked up by the label's text, not by its row number, because the selection's
    // order can differ from that of the rows.
    cell->setContactSelected(m_personallabel.contains(label));
    return cell;
}

qreal AddPersonalLabelViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal AddPersonalLabelViewController::heightForHeaderInSection(TableView *, int)
{
    return 0;
}

qreal AddPersonalLabelViewController::heightForFooterInSection(TableView *, int)
{
    return 0;
}

void AddPersonalLabelViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const QString label = m_personallabelold.value(indexPath.row);
    const qsizetype at = m_personallabel.indexOf(label);
    // A label ticked again goes to the end, which changes the submitted order: from a, b, c,
    // tapping a twice gives b, c, a.
    if (at >= 0) {
        m_personallabel.removeAt(at);
        qCInfo(lcUi).noquote() << QStringLiteral("删除标签");
    } else {
        m_personallabel.append(label);
        qCInfo(lcUi).noquote() << QStringLiteral("增加标签");
    }
    table->reloadData();
}

// Works on a copy of the selection, so a typed label is sent without becoming a row or a ticked
// entry on this screen.
QString AddPersonalLabelViewController::submittedLabels() const
{
    QStringList labels = m_personallabel;
    // A label typed into the field goes with the selection; the list is separated by
    // commas, so the field's own commas would split it into several labels, as the
    // stored labels are read back.
    if (m_body) {
        for (const QString &typed : ProfileText::splitLabels(m_ui->userlabel->text())) {
            const QString own = typed.trimmed();
            // The check runs against the growing list, so it also catches repeats within the
            // field: with a and b selected, typing "b, c,c" adds c once. Blank pieces are left
            // out.
            if (!own.isEmpty() && !labels.contains(own))
                labels.append(own);
        }
    }
    return ProfileText::joinLabels(labels);
}

void AddPersonalLabelViewController::btClickAddLabel()
{
    // The text is built once, so both arguments carry the same labels. Nothing here stops an empty
    // selection: with no row ticked and a blank field, an empty list is joined and sent.
    const QString tags = submittedLabels();
    ScreenRequest(this, ProfileRoads::saveLabels(tags, tags))
        .busy(this)
        .failureNotice(QStringLiteral("提交失败！"))
        .done([this](const QVariant &) { showAlertHUD(QStringLiteral("提交成功！")); })
        .send();
}

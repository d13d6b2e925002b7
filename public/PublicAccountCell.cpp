#include "public/PublicAccountCell.h"

#include "data/FileAddress.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include "ui_PublicAccountCell.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {
// The name is laid out in the 14-point system font within this width.
constexpr int kTitleMaxWidth = 180;
constexpr int kTitleX = 60;
constexpr int kTitleY = 6;
constexpr int kTitleHeight = 21;

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}
} // namespace

PublicAccountCell::PublicAccountCell(QWidget *parent)
    : TableViewCell(QStringLiteral("PublicAccountCell"), parent)
    , m_ui(std::make_unique<Ui::PublicAccountCell>())
{
    m_ui->setupUi(this);
    for (QLabel *label : {m_ui->titleLabel, m_ui->detailLabel, m_ui->badgerNumer})
        PlainText::apply(label);
    m_ui->headImage->setContentMode(ImageView::ScaleAspectFill);
    // The badge is round: it clips to half its height.
    const int radius = m_ui->badgerNumer->height() / 2;
    m_ui->badgerNumer->setStyleSheet(m_ui->badgerNumer->styleSheet()
                                     + QStringLiteral(" border-radius: %1px;").arg(radius));
    m_ui->badgerNumer->hide();
    connect(m_ui->addOpneMyApp, &QPushButton::clicked, this, [this] { didTapButton(m_ui->addOpneMyApp); });
}

PublicAccountCell::~PublicAccountCell() = default;

ImageView *PublicAccountCell::headImage() const { return m_ui->headImage; }
QLabel *PublicAccountCell::titleLabel() const { return m_ui->titleLabel; }
QLabel *PublicAccountCell::detailLabel() const { return m_ui->detailLabel; }
QLabel *PublicAccountCell::badgerNumer() const { return m_ui->badgerNumer; }
QPushButton *PublicAccountCell::addOpneMyApp() const { return m_ui->addOpneMyApp; }

void PublicAccountCell::setPublicAccountCell(const PublicAccount &account)
{
    m_publicAccount = account;
    // The icon follows the one address rule of pictures, as the category mosaic does:
    // a stored path without "http" lies under the file engine.
    ImageLoader::sharedManager().setImageWithURL(m_ui->headImage, FileAddress::absoluteUrl(text(account.headImg())),
                                                 QStringLiteral("empty_photo"));

    QFont font = m_ui->titleLabel->font();
    font.setPixelSize(14);
    m_ui->titleLabel->setFont(font);
    const QString name = text(account.appName());
    const int width = QFontMetrics(font)
                          .boundingRect(QRect(0, 0, kTitleMaxWidth, 1000), Qt::TextWordWrap, name)
                          .width();
    m_ui->titleLabel->setGeometry(kTitleX, kTitleY, qMin(width, kTitleMaxWidth), kTitleHeight);

    // A row filled again loses the marks of its last account.
    delete m_officialMark.data();
    delete m_debugMark.data();
    const bool official = account.getValue(QStringLiteral("isOfficial")).toString() == QLatin1String("1");
    const bool debug = account.getValue(QStringLiteral("debugMode")).toString() == QLatin1String("1");
    if (official) {
        auto *mark = new ImageView(m_ui->headImage);
        const QRect head = m_ui->headImage->geometry();
        mark->setGeometry(head.x() - 8, head.y() - 8, head.width(), head.height());
        mark->setImage(ImageNamed::image(QStringLiteral("offcial.png"), mark->size()));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->show();
        m_officialMark = mark;
    } else if (debug) {
        auto *mark = new PlainLabel(QStringLiteral("调试中"), this);
        QFont markFont = mark->font();
        markFont.setPixelSize(12);
        markFont.setBold(true);
        mark->setFont(markFont);
        mark->setAlignment(Qt::AlignCenter);
        mark->setStyleSheet(QStringLiteral("color: white; background: rgb(178,34,34);"));
        const QRect title = m_ui->titleLabel->geometry();
        mark->setGeometry(title.x() + title.width() + 8, kTitleY, 50, 18);
        mark->show();
        m_debugMark = mark;
    }

    m_ui->titleLabel->setText(name);
    m_ui->detailLabel->setText(text(account.funcDesc()));

    const std::optional<MessageSession> session =
        MessageSessionDao::queryMsgSessionById(SessionIds::ofPerson(text(account.appId())));
    setBadgeValue(QString::number(session ? session->badgeNumber() : 0));
}

std::optional<QString> PublicAccountCell::badgeText(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qlonglong count = value->trimmed().toLongLong(&ok);
    if (!ok || count <= 0)
        return std::nullopt;
    return count > 99 ? QStringLiteral("99+") : *value;
}

void PublicAccountCell::setBadgeValue(const std::optional<QString> &value)
{
    const std::optional<QString> shown = badgeText(value);
    m_ui->badgerNumer->setVisible(shown.has_value());
    m_ui->badgerNumer->setText(shown.value_or(value.value_or(QString())));
    if (shown) {
        // "99+" reads whole: the badge widens around its text, keeping its right edge.
        const QRect frame = m_ui->badgerNumer->geometry();
        const int width = qMax(frame.height(), m_ui->badgerNumer->fontMetrics().horizontalAdvance(*shown) + 8);
        m_ui->badgerNumer->setGeometry(frame.right() + 1 - width, frame.y(), width, frame.height());
    }
}

void PublicAccountCell::didTapButton(QPushButton *sender)
{
    if (m_delegate)
        m_delegate->publicAccountCell(this, sender);
}

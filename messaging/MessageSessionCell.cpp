/*
 * Fills one row of the session list from a MessageSession. The constructor loads the layout and
 * sets what is the same for every session; setSession writes the rest, using the static functions
 * to turn count, title and picture into what is shown. Cells are reused, so setSession sets,
 * clears or hides each part on every call, and nothing of the session shown before stays in sight.
 */
#include "messaging/MessageSessionCell.h"

#include "base/DatePlugins.h"
#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include "ui_MessageSessionCell.h"

namespace {
constexpr int kBadgeCap = 100; // from here the count shows a plus sign
}

MessageSessionCell::MessageSessionCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
    , m_ui(std::make_unique<Ui::MessageSessionCell>())
{
    m_ui->setupUi(this);
    // By default a QLabel examines its text and may take it for rich text; these four show text
    // that changes with the session.
    for (QLabel *label : {m_ui->titleLabel, m_ui->detailLabel, m_ui->timeLabel, m_ui->badgerNumber})
        PlainText::apply(label);
    m_ui->headImage->setContentMode(ImageView::ScaleAspectFill);
    m_ui->headImage->setCornerRadius(25);
}

// Defined here and not in the header, because unique_ptr needs the complete Ui type to delete it
// and the header only declares that type.
MessageSessionCell::~MessageSessionCell() = default;

ImageView *MessageSessionCell::headImage() const { return m_ui->headImage; }
QLabel *MessageSessionCell::titleLabel() const { return m_ui->titleLabel; }
QLabel *MessageSessionCell::detailLabel() const { return m_ui->detailLabel; }
QLabel *MessageSessionCell::timeLabel() const { return m_ui->timeLabel; }
QLabel *MessageSessionCell::badgerNumber() const { return m_ui->badgerNumber; }
QLabel *MessageSessionCell::badgeImage() const { return m_ui->badgeImage; }

std::optional<QString> MessageSessionCell::badgeText(int count)
{
    if (count < 1)
        return std::nullopt;
    // The number itself is not capped: 99 gives "99", 100 gives "100+" and 250 gives "250+".
    return count < kBadgeCap ? QString::number(count) : QString::number(count) + QLatin1Char('+');
}

QString MessageSessionCell::titleText(const std::optional<QString> &title)
{
    if (!title)
        return QString();
    return title->isEmpty() ? QStringLiteral("掌上星园系统消息") : *title;
}

QString MessageSessionCell::pictureAddress(const std::optional<QString> &sessionPic)
{
    return FileAddress::absoluteUrl(sessionPic.value_or(QString()));
}

void MessageSessionCell::setSession(const MessageSession &session)
{
    const std::optional<QString> badge = badgeText(session.badgeNumber());
    // The number and the image behind it are separate widgets, so they are shown, hidden and
    // placed together.
    m_ui->badgerNumber->setVisible(badge.has_value());
    m_ui->badgeImage->setVisible(badge.has_value());
    if (badge) {
        m_ui->badgerNumber->setText(*badge);
        // The badge widens with its text, keeping its right edge.
        const int width = qMax(18, m_ui->badgerNumber->fontMetrics().horizontalAdvance(*badge) + 10);
        // The right edge stays at x = 72. A text 6 wide gives qMax(18, 16) = 18 and a left edge of
        // 54; a text 20 wide gives 30 and a left edge of 42.
        const QRect frame(72 - width, 6, width, 18);
        m_ui->badgerNumber->setGeometry(frame);
        m_ui->badgeImage->setGeometry(frame);
    }
    m_ui->titleLabel->setText(titleText(session.title()));
    m_ui->detailLabel->setText(session.text().value_or(QString()));
    const std::optional<QDateTime> time = session.update_time();
    // A session without a time empties the label, or a reused cell would go on showing the earlier
    // session's time.
    m_ui->timeLabel->setText(time ? DatePlugins::stringFromDateEx(*time) : QString());

    const QString type = session.sessionType().value_or(QString());
    static const QStringList downloaded = {QStringLiteral("p2p"), QStringLiteral("p2g"), QStringLiteral("friendValidate"),
                                           QStringLiteral("sendJoinGrpRequest"), QStringLiteral("applyToJoinGrp")};
    if (type == QLatin1String("cmd")) {
        // A download started for the session this cell showed before could otherwise finish later
        // and replace the icon.
        ImageLoader::sharedManager().cancelImageForView(m_ui->headImage);
        m_ui->headImage->setImage(ImageNamed::image(QStringLiteral("system_message_icon")));
        m_ui->headImage->setProperty("pictureAddress", QString());
    } else if (downloaded.contains(type)) {
        const QString address = pictureAddress(session.sessionPic());
        // Each branch sets this property, so it names the current session's picture, or is empty
        // when none is downloaded.
        m_ui->headImage->setProperty("pictureAddress", address);
        ImageLoader::sharedManager().setImageWithURL(m_ui->headImage, address, QStringLiteral("empty_photo"));
    } else {
        // Any other kind keeps the layout's picture.
        ImageLoader::sharedManager().cancelImageForView(m_ui->headImage);
        m_ui->headImage->setImage(QImage());
        m_ui->headImage->setProperty("pictureAddress", QString());
    }
}

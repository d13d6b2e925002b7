/*
 * Lays out and paints a band with a line edit and an optional cancel button, and turns their
 * signals into its own. place() computes both frames and runs after construction, on each resize
 * and when the button is shown or hidden. When an owner's question is set, an event filter on the
 * field puts it before each mouse press.
 */
#include "platform/SearchBar.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
constexpr int kMargin = 8;
constexpr int kFieldHeight = 28;
constexpr int kCancelWidth = 50;

// A magnifier drawn for the field's leading edge.
QPixmap magnifier()
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(142, 142, 147), 2.4, Qt::SolidLine, Qt::RoundCap));
    // The circle is centred on (12, 12) with radius 6, so its rim on the diagonal is near 16.24;
    // the handle starts just outside, at 16.5.
    p.drawEllipse(QRectF(6, 6, 12, 12));
    p.drawLine(QPointF(16.5, 16.5), QPointF(22, 22));
    return pixmap;
}
}

SearchBar::SearchBar(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_cancel(new QPushButton(QStringLiteral("取消"), this))
{
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    m_field->addAction(QIcon(magnifier()), QLineEdit::LeadingPosition);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: white; border-radius: 5px; font-size: 14px; "
                                          "color: rgb(51,51,51); padding-right: 4px; }"));
    // textEdited, unlike textChanged, isn't emitted by setText(), which keeps changes from code
    // silent.
    connect(m_field, &QLineEdit::textEdited, this, &SearchBar::textDidChange);
    connect(m_field, &QLineEdit::returnPressed, this, &SearchBar::searchButtonClicked);
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: rgb(0,122,255); font-size: 15px; }"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Focus goes first, so handlers run with the field out of editing; the text stays for them
        // to clear.
        m_field->clearFocus();
        emit cancelButtonClicked();
    });
    resize(320, kHeight);
    // A hidden widget gets its resize event only when shown, so the frames are set here.
    place();
}

QString SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(const QString &text)
{
    m_field->setText(text);
}

QString SearchBar::placeholder() const
{
    return m_field->placeholderText();
}

void SearchBar::setPlaceholder(const QString &placeholder)
{
    m_field->setPlaceholderText(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows)
{
    m_showsCancel = shows;
    m_cancel->setVisible(shows);
    place();
}

void SearchBar::setShouldBeginEditing(std::function<bool()> ask)
{
    m_shouldBeginEditing = std::move(ask);
    // The field takes the cursor only when the owner says so, never by focus moves.
    m_field->setFocusPolicy(m_shouldBeginEditing ? Qt::NoFocus : Qt::StrongFocus);
    // The filter is needed only while there is a question; an empty function restores ordinary
    // editing.
    if (m_shouldBeginEditing)
        m_field->installEventFilter(this);
    else
        m_field->removeEventFilter(this);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_shouldBeginEditing && event->type() == QEvent::MouseButtonPress) {
        // The owner may open another screen here; the field stays out of editing unless asked.
        if (m_shouldBeginEditing()) {
            // NoFocus stops clicks and tabbing from giving focus, but not this explicit call.
            // Returning false then lets the field handle the press; true swallows it.
            m_field->setFocus(Qt::MouseFocusReason);
            return false;
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchBar::place()
{
    // At a width of 320 the field is 304 wide alone. With the button, 54 is reserved: the field
    // spans 8 to 258 and the button starts at 266.
    const int right = m_showsCancel ? kCancelWidth + kMargin / 2 : 0;
    m_field->setGeometry(kMargin, (height() - kFieldHeight) / 2, qMax(0, width() - 2 * kMargin - right),
                         kFieldHeight);
    m_cancel->setGeometry(width() - kCancelWidth - kMargin / 2, 0, kCancelWidth, height());
}

void SearchBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void SearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(201, 201, 206));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(178, 178, 178));
}

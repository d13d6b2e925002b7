/*
 * Keeps a height and a measured flag for each row and derives positions from a running sum that is
 * rebuilt on demand. reload() fills the heights from kept measurements or from estimates, and
 * measureRow() later replaces an estimate and adds what it learned to its kind's mean. That mean
 * serves later estimates only: rows already estimated keep their guess until they are measured or
 * reloaded. The callbacks must answer for the new list before reload() is called.
 */
#include "messaging/ChatRowHeights.h"

#include "data/store/MessageRows.h"
#include "data/store/StoreUser.h"
#include "widgets/chat/MessageCellLayout.h"
#include "widgets/chat/MessageRowHeight.h"

#include <algorithm>

ChatRowHeights::ChatRowHeights(Rows rows)
    : m_rows(std::move(rows))
{ }

// Makes room for a kind on first use; a negative kind shares slot 0. The reference holds only
// until a higher kind makes the vector grow.
ChatRowHeights::KindHeights &ChatRowHeights::kindHeights(int kind)
{
    const size_t at = size_t(std::max(kind, 0));
    if (at >= m_kinds.size())
        m_kinds.resize(at + 1);
    return m_kinds[at];
}

void ChatRowHeights::setDefault(int kind, qreal rest)
{
    kindHeights(kind).rest = rest;
}

qreal ChatRowHeights::estimate(const Guess &guess) const
{
    const size_t at = size_t(std::max(guess.kind, 0));
    if (at >= m_kinds.size())
        return std::max(guess.known, guess.least);
    const KindHeights &kind = m_kinds[at];
    // With two rows measured and learned at 100, the mean is 50: a row with known 20 is guessed 70
    // high, or 80 when its least is 80.
    return std::max(guess.known + (kind.measured > 0 ? kind.learned / kind.measured : kind.rest), guess.least);
}

void ChatRowHeights::reload(int count, int from)
{
    count = std::max(count, 0);
    // Clamped to the old count, so this must come before the resize: going from 10 to 12 rows with
    // from at 12 still fills rows 10 and 11.
    from = std::clamp(from, 0, std::min(count, this->count()));
    m_heights.resize(count);
    m_measured.resize(count);
    // A list opened anew has nothing kept: no row's key need be made then.
    const bool anyKept = !m_kept.isEmpty();
    for (int row = from; row < count; ++row) {
        if (anyKept) {
            const QString key = m_rows.key(row);
            const auto kept = key.isEmpty() ? m_kept.constEnd() : m_kept.constFind(key);
            if (kept != m_kept.constEnd()) {
                m_heights[row] = *kept;
                m_measured[row] = true;
                continue;
            }
        }
        m_heights[row] = estimate(m_rows.guess(row));
        m_measured[row] = false;
    }
    m_topsValid = false;
    ++m_changes;
}

// Callers check m_measured first, since each call lays the row out and adds to its kind's mean
// again.
void ChatRowHeights::measureRow(int row)
{
    const qreal height = m_rows.measure(row);
    const Guess guess = m_rows.guess(row);
    KindHeights &kind = kindHeights(guess.kind);
    kind.learned += height - guess.known;
    ++kind.measured;
    const QString key = m_rows.key(row);
    if (!key.isEmpty())
        m_kept.insert(key, height);
    // An estimate that was already exact leaves the sums and the change count alone, so the view
    // need not lay out again.
    if (m_heights[row] != height) {
        m_topsValid = false;
        ++m_changes;
    }
    m_heights[row] = height;
    m_measured[row] = true;
}

qreal ChatRowHeights::exactHeight(int row)
{
    if (row < 0 || row >= count())
        return 0;
    if (!m_measured.at(row))
        measureRow(row);
    return m_heights.at(row);
}

// One entry more than there are rows: heights 40, 60 and 50 give tops 0, 40, 100 and 150.
void ChatRowHeights::updateTops() const
{
    if (m_topsValid && m_tops.size() == m_heights.size() + 1)
        return;
    m_tops.resize(m_heights.size() + 1);
    qreal y = 0;
    for (qsizetype row = 0; row < m_heights.size(); ++row) {
        m_tops[row] = y;
        y += m_heights.at(row);
    }
    m_tops[m_heights.size()] = y;
    m_topsValid = true;
}

qreal ChatRowHeights::top(int row) const
{
    updateTops();
    return m_tops.value(std::clamp(row, 0, count()), 0);
}

int ChatRowHeights::rowAt(qreal y) const
{
    if (count() == 0)
        return 0;
    updateTops();
    // The end sum is left out of the search. With tops 0, 40 and 100, y = 40 finds 100 at index 2
    // and so answers row 1; a y above the list gives -1, clamped to row 0.
    const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend() - 1, y);
    return std::clamp(int(it - m_tops.cbegin()) - 1, 0, count() - 1);
}

qreal ChatRowHeights::measureInSight(qreal offset, qreal viewHeight, qreal ahead)
{
    if (count() == 0)
        return offset;
    // What the user sees stays where it is: the first row in sight keeps its place.
    const int anchor = rowAt(std::max<qreal>(offset, 0));
    // If the offset is 130 and the anchor's top 100, shift is -30; when rows above turn out 25
    // higher, the anchor's top is 125 and the answer 155. A negative offset anchors on row 0 and
    // comes back unchanged.
    const qreal shift = top(anchor) - offset;
    // Measured rows may be lower than guessed and bring more rows into the span: go on
    // until every row of it is measured.
    for (;;) {
        const qreal at = top(anchor) - shift;
        const int first = rowAt(at - ahead);
        const int last = rowAt(at + viewHeight + ahead);
        bool measured = false;
        for (int row = first; row <= last; ++row) {
            if (!m_measured.at(row)) {
                measureRow(row);
                measured = true;
            }
        }
        // Each further pass has measured at least one row, so the loop ends. The answer is not
        // clamped to the content's end.
        if (!measured)
            return at;
    }
}

qreal ChatRowHeights::measureEnd(qreal viewHeight, qreal ahead)
{
    qreal covered = 0;
    for (int row = count() - 1; row >= 0 && covered < viewHeight + ahead; --row)
        covered += exactHeight(row);
    // The total still holds estimates for the rows further up, so this offset fits the present
    // sums and moves when those rows are measured.
    return std::max<qreal>(0, total() - viewHeight);
}

ChatRowHeights::Guess ChatRowHeights::guessOf(const MessageRows &rows, int row, bool publicSession,
                                              bool groupSession)
{
    const MessageRows::Row &stored = rows.at(row);
    const QByteArrayView media = stored.bytes(MessageRows::MediaType);
    Guess guess;
    if (media == "text")
        guess.kind = TextKind;
    else if (media == "picture")
        guess.kind = PictureKind;
    else if (media == "audio")
        guess.kind = VoiceKind;
    else if (!publicSession)
        guess.kind = OtherKind;
    else if (media == "news")
        guess.kind = NewsKind;
    else if (media == "url")
        guess.kind = LinkKind;
    else if (media == "sign")
        guess.kind = SignKind;
    else
        guess.kind = OtherKind;
    // Other kinds leave known and least at 0, so their mean covers the whole row height.
    if (guess.kind == TextKind || guess.kind == PictureKind || guess.kind == VoiceKind) {
        // The first row has no row above it, and testing that first keeps rows.at(-1) from being
        // asked for.
        const bool showsTime = row == 0
                               || MessageCellLayout::showsTimeLabel(stored.epochMSecs(),
                                                                    rows.at(row - 1).epochMSecs());
        // A received row of a group's chat shows its sender's name (the rule of
        // MessageRowHeight::showsName, read off the stored sender).
        bool showsName = false;
        if (groupSession) {
            const std::optional<QByteArrayView> sender = stored.value(MessageRows::SenderId);
            // A row stored without a sender counts as received and gets room for a name.
            showsName = !sender
                        || !QAnyStringView::equal(QUtf8StringView(sender->data(), sender->size()), StoreUser::userId());
        }
        guess.known = MessageRowHeight::roomAbove(showsTime, showsName);
        guess.least = MessageRowHeight::leastBubbleRow(showsTime, showsName);
    }
    return guess;
}

// Call this before the first reload(): a new default does not change rows already estimated, and
// it no longer counts once a row of its kind was measured.
void ChatRowHeights::setChatDefaults(qreal screenWidth, bool publicSession)
{
    using namespace MessageRowHeight;
    // One line of text, as the bubbles lay it out.
    const qreal line = bubbleTextHeight(QStringLiteral("国"), screenWidth);
    setDefault(TextKind, line + kBubblePadding);
    setDefault(PictureKind, kPictureHeight);
    setDefault(VoiceKind, line + kBubblePadding);
    setDefault(NewsKind, kSingleNewsHeight);
    setDefault(LinkKind, 76 + line);
    setDefault(SignKind, 56 + line);
    // In a public account's chat a row of an unlisted type is guessed 0 high until one is
    // measured.
    setDefault(OtherKind, publicSession ? 0 : kUnknownHeight);
}

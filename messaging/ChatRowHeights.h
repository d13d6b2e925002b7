#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

class MessageRows;

// The heights of a chat's rows, without a window. Laying a text out is what costs, so
// a row is measured only when it comes near the view, and each measured height is
// kept (by the row's key, message id and the room above its bubble, so a row that
// moves keeps it). Every other row carries an estimate: the part of its height known
// without laying anything out (the room above its bubble) plus the mean of what the
// measured rows of its kind needed beyond theirs. When estimates in sight are replaced,
// the first row in sight keeps its place on the screen: the answer is the view's new
// offset.
class ChatRowHeights
{
public:
    // What is known of a row before it is measured.
    struct Guess
    {
        int kind = 0;    // rows of one kind are about as high, apart from `known`
        qreal known = 0; // the part of the height known without laying the row out
        qreal least = 0; // the row is at least this high (a bubble row holds its head image)
    };
    struct Rows
    {
        std::function<Guess(int row)> guess;
        // What a measured height is kept under; empty: not kept beyond the row.
        std::function<QString(int row)> key;
        // The exact height (lays the row out).
        std::function<qreal(int row)> measure;
    };

    explicit ChatRowHeights(Rows rows);

    // The height beyond `known` of a row of the kind until one of its kind is measured.
    void setDefault(int kind, qreal rest);

    // The list now has `count` rows; those before `from` are as they were.
    void reload(int count, int from);
    int count() const { return int(m_heights.size()); }
    qreal height(int row) const { return m_heights.value(row, 0); }
    bool isMeasured(int row) const { return row >= 0 && row < count() && m_measured.at(row); }
    // The row's exact height, measured now unless it was.
    qreal exactHeight(int row);
    // Where the row begins; top(count()) is the end of the last row.
    qreal top(int row) const;
    qreal total() const { return top(count()); }
    // The row at a point of the content (the first or last row beyond the ends).
    int rowAt(qreal y) const;
    // Counts the changes of any height: a view lays its rows out again when it moved.
    int changes() const { return m_changes; }

    // Measures the rows that lie within `ahead` points of the view (top `offset`,
    // `viewHeight` high) and answers the offset at which the first row in sight is
    // where it was on the screen.
    qreal measureInSight(qreal offset, qreal viewHeight, qreal ahead);
    // Measures the last rows, the view's height and `ahead` points more, and answers
    // the offset that shows the end (0 when everything fits).
    qreal measureEnd(qreal viewHeight, qreal ahead);

    // What a row of a chat is before it is measured, from its stored bytes alone: the
    // kinds of MessageRowHeight (own and received text alike), the room above a bubble
    // (MessageRowHeight::roomAbove) from the times of the row and the row above and, in
    // a group's chat, from its sender, and a bubble row's least height.
    enum GuessKind { TextKind, PictureKind, VoiceKind, NewsKind, LinkKind, SignKind, OtherKind, KindCount };
    static Guess guessOf(const MessageRows &rows, int row, bool publicSession, bool groupSession);
    // The defaults of every kind at a screen width.
    void setChatDefaults(qreal screenWidth, bool publicSession);

private:
    void measureRow(int row);
    qreal estimate(const Guess &guess) const;
    void updateTops() const;

    Rows m_rows;
    QVector<qreal> m_heights;
    QVector<bool> m_measured;
    QHash<QString, qreal> m_kept;
    // Per kind (kinds are small numbers from 0): the default, and the sum and count of
    // what measured rows needed beyond their known part.
    struct KindHeights
    {
        qreal rest = 0;
        qreal learned = 0;
        int measured = 0;
    };
    KindHeights &kindHeights(int kind);
    std::vector<KindHeights> m_kinds;
    mutable QVector<qreal> m_tops;
    mutable bool m_topsValid = false;
    int m_changes = 0;
};

#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;

class ZBFaceViewDelegate
{
public:
    virtual ~ZBFaceViewDelegate() = default;
    // An emoticon's token (none when the list names no token for its picture), or the
    // delete key (no token, isDelete set).
    virtual void didSelectFace(const std::optional<QString> &faceStr, bool isDelete) = 0;
};

// One page of the emoticon panel: 3 rows of 7 buttons of 32 points, twenty
// emoticons and the delete key in the last cell. The picture numbered N (20 per page)
// carries tag N + 1; the delete key carries tag 0.
class ZBFaceView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRows = 3;
    static constexpr int kColumns = 7;
    static constexpr int kFacesPerPage = kRows * kColumns - 1;
    static constexpr qreal kButtonSide = 32;

    ZBFaceView(const QRect &frame, int pageIndex, QWidget *parent = nullptr);

    // The button of row r and column c on a page of this size.
    static QRectF buttonFrame(const QSizeF &pageSize, int row, int column);

    // The delegate is the panel that owns the page; it is not owned here.
    void setDelegate(ZBFaceViewDelegate *delegate) { m_delegate = delegate; }
    ZBFaceViewDelegate *delegate() const { return m_delegate; }
    int pageIndex() const { return m_page; }
    // The page's buttons in cell order (row by row).
    QList<QAbstractButton *> buttons() const { return m_buttons; }

    void faceClick(QAbstractButton *button);

private:
    ZBFaceViewDelegate *m_delegate = nullptr;
    int m_page;
    QList<QAbstractButton *> m_buttons;
};

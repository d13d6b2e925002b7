/*
 * Holds the state of a display-only row of dots, where each setter stores its value and schedules
 * a repaint.
 */
#pragma once

#include <QColor>
#include <QWidget>

// A page indicator: one dot per page, the current one in its own colour.
class PageControl : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    int currentPage() const { return m_current; }
    // Set the number of pages first: the page is clamped to the count of that moment, so before
    // any count it ends as 0.
    void setCurrentPage(int page);
    void setPageIndicatorTintColor(const QColor &color) { m_dot = color; update(); }
    void setCurrentPageIndicatorTintColor(const QColor &color) { m_currentDot = color; update(); }
    void setHidesForSinglePage(bool hides) { m_hidesForSinglePage = hides; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pages = 0;
    // Counted from 0.
    int m_current = 0;
    QColor m_dot = QColor(255, 255, 255, 100);
    QColor m_currentDot = Qt::white;
    bool m_hidesForSinglePage = false;
};

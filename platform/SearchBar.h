#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

// The phone's search bar: a grey band 44 points high holding a rounded field with a
// magnifier and a placeholder, and, when asked for, a "取消" button beside it.
// textDidChange follows every change the user makes (keys, the input method,
// clearing); setText from code is silent. A bar may ask its owner before the field
// takes the cursor (setShouldBeginEditing): one that answers false never edits, so a
// bar that only leads to another screen never shows a keyboard or text.
class SearchBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit SearchBar(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows);
    QLineEdit *textField() const { return m_field; }
    // Asked when the user touches the field; false keeps the cursor out. None: always edit.
    void setShouldBeginEditing(std::function<bool()> ask);

signals:
    void textDidChange(const QString &text);
    void searchButtonClicked();
    void cancelButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QLineEdit *m_field;
    QPushButton *m_cancel;
    bool m_showsCancel = false;
    std::function<bool()> m_shouldBeginEditing;
};

#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The phone's search bar: a grey band 44 points high holding a rounded field with a
// magnifier and a placeholder, and, when asked for, a "取消" button beside it.
// textDidChange follows every change the user makes (keys, the input method,
// clearing); setText from code is silent.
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

signals:
    void textDidChange(const QString &text);
    void searchButtonClicked();
    void cancelButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QLineEdit *m_field;
    QPushButton *m_cancel;
    bool m_showsCancel = false;
};

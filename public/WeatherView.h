#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class ImageView;
class QLabel;
class SESpringBoard;
class TableView;
namespace Ui {
class WeatherView;
}

// The home page's header, loaded from the layout "WeatherView": the weather band
// (picture, temperature range, city, the current temperature drawn one picture per
// character), the home apps' board, and the news table whose header view holds both.
class WeatherView : public QWidget
{
    Q_OBJECT
public:
    explicit WeatherView(QWidget *parent = nullptr);
    ~WeatherView() override;

    ImageView *weatherImg() const;
    QLabel *labTPRange() const;
    QLabel *labcity() const;
    // The temperature's characters, right to left.
    ImageView *tmp1Image() const;
    ImageView *tmp2Image() const;
    ImageView *tmp3Image() const;
    SESpringBoard *board() const;
    TableView *Billboard() const { return m_billboard; }
    QWidget *headview() const;

    // The pictures of a current temperature, right to left; an empty name hides that
    // place. "--" (no temperature) is two "n-.png"; a number is rounded to a whole one
    // and drawn with "n<digit>.png" and "minus.png", at most two digits; any other text
    // draws nothing.
    struct Glyphs
    {
        QString tmp1;
        QString tmp2;
        QString tmp3;
        bool operator==(const Glyphs &other) const
        {
            return tmp1 == other.tmp1 && tmp2 == other.tmp2 && tmp3 == other.tmp3;
        }
    };
    static Glyphs temperatureGlyphs(const QString &temp);

private:
    std::unique_ptr<Ui::WeatherView> m_ui;
    QPointer<TableView> m_billboard; // the one outlet the header keeps a hold on
};

/*
 * Wraps the generated layout, hands out its widgets, and works out which pictures spell a
 * temperature. temperatureGlyphs only returns picture names and touches no widget, so the caller
 * has to load them into the three image views.
 */
#include "public/WeatherView.h"

#include "platform/PlainLabel.h"

#include "ui_WeatherView.h"

#include <cmath>

WeatherView::WeatherView(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::WeatherView>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true);
    m_ui->weatherBand->setAttribute(Qt::WA_StyledBackground, true);
    m_ui->headview->setAttribute(Qt::WA_StyledBackground, true);
    PlainText::apply(m_ui->labcity);
    PlainText::apply(m_ui->labTPRange);
    // Held through a QPointer, so Billboard() returns null once the table has been deleted.
    m_billboard = m_ui->Billboard;
}

WeatherView::~WeatherView() = default;

ImageView *WeatherView::weatherImg() const { return m_ui->weatherImg; }
QLabel *WeatherView::labTPRange() const { return m_ui->labTPRange; }
QLabel *WeatherView::labcity() const { return m_ui->labcity; }
ImageView *WeatherView::tmp1Image() const { return m_ui->tmp1Image; }
ImageView *WeatherView::tmp2Image() const { return m_ui->tmp2Image; }
ImageView *WeatherView::tmp3Image() const { return m_ui->tmp3Image; }
SESpringBoard *WeatherView::board() const { return m_ui->board; }
QWidget *WeatherView::headview() const { return m_ui->headview; }

// Fills the places from the right: "23.6" rounds to 24 and gives n4.png, n2.png and no third
// picture; "-5" gives n5.png then minus.png; "-12" gives n2.png, n1.png, minus.png.
WeatherView::Glyphs WeatherView::temperatureGlyphs(const QString &temp)
{
    const auto digit = [](QChar c) { return QStringLiteral("n%1.png").arg(c); };
    if (temp == QLatin1String("--"))
        return {digit(QLatin1Char('-')), digit(QLatin1Char('-')), QString()};
    bool ok = false;
    const double value = temp.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > 1e9)
        return {};
    // The sign is taken after rounding, so "-0.4" becomes 0 and is drawn without a minus.
    const long long n = std::llround(value);
    const QString digits = QString::number(n < 0 ? -n : n);
    if (n >= 0) {
        if (digits.size() == 1)
            return {digit(digits.at(0)), QString(), QString()};
        return {digit(digits.at(1)), digit(digits.at(0)), QString()};
    }
    if (digits.size() == 1)
        return {digit(digits.at(0)), QStringLiteral("minus.png"), QString()};
    return {digit(digits.at(1)), digit(digits.at(0)), QStringLiteral("minus.png")};
}

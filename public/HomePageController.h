#pragma once

#include "widgets/BaseViewController.h"

class QLabel;
class QTimer;
struct Notification;

// The home tab: the title bar with the user's head image and name, and the weather
// header. (The home-app grid, news and reports come with the home page's own work.)
class HomePageController : public BaseViewController
{
    Q_OBJECT
public:
    // How often the weather is asked for again while the home page exists.
    static constexpr int kWeatherRefreshMs = 3600 * 1000;

    explicit HomePageController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Rebuilds the home apps, then refreshes the head image, the name and the work state.
    void LoadApps();
    // Asks for a new position fix, whose city drives the weather query.
    void refreshWeatherDataMsg();
    // Redraws the weather header from the stored "WeatherData".
    void dealWeatherChangeNotifier(const Notification &notification);

    QLabel *weatherLabel() const { return m_weather; }

private:
    QLabel *m_weather = nullptr;
    QLabel *m_workState = nullptr;
    QTimer *m_weatherTimer = nullptr;
};

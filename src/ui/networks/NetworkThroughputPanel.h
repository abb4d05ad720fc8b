#pragma once

#include "throughput/NetworkThroughputSample.h"
#include "ui/widgets/Widgets.h"

#include <QList>

class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLayout;
class QLineSeries;
class QValueAxis;

namespace moorline {

class NetworkThroughputMonitor;

// The live throughput of one host interface: the current rates, the interface picker and a
// line chart of the monitor's samples (Down in blue, Up in green).
class NetworkThroughputPanel : public RoundedPanel {
    Q_OBJECT
  public:
    static constexpr int chartHeight = 140;
    // Labels of the time axis, at most.
    static constexpr int timeTicks = 4;

    explicit NetworkThroughputPanel(NetworkThroughputMonitor *monitor, QWidget *parent = nullptr);

    QLabel *rateLabel() const { return m_rate; }
    QComboBox *interfacePicker() const { return m_picker; }
    QValueAxis *rateAxis() const { return m_rateAxis; }
    QDateTimeAxis *timeAxis() const { return m_timeAxis; }
    QLineSeries *downSeries() const { return m_down; }
    QLineSeries *upSeries() const { return m_up; }

    // The rate line: "Down 12.5 Mb/s · Up 0.8 Mb/s".
    static QString rateText(double rxMbps, double txMbps);
    // The top of the rate axis: 1.1 times the highest rate of the samples, that rate taken
    // as at least 1 and at most 20,000 Mb/s (1 without samples).
    static double rateAxisTop(const QList<NetworkThroughputSample> &samples);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QLayout *buildTitleRow();
    QLayout *buildInterfaceRow();
    QWidget *buildChart();
    void styleAxes();
    void updateRates();
    void updateInterfaces();
    void updateChart();

    NetworkThroughputMonitor *m_monitor;
    QLabel *m_rate;
    QComboBox *m_picker;
    QLineSeries *m_down;
    QLineSeries *m_up;
    QDateTimeAxis *m_timeAxis;
    QValueAxis *m_rateAxis;
};

} // namespace moorline

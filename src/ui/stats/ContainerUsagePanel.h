#pragma once

#include "state/stats/ResourceUse.h"
#include "ui/widgets/Widgets.h"

class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace moorline {

class StatsArea;

// The selected container's resource use: the current figures on one line and the last two
// minutes of CPU and memory as two charts, built when a container is first shown (a window
// that never shows one never pays for them).
class ContainerUsagePanel : public RoundedPanel {
    Q_OBJECT
  public:
    static constexpr int chartHeight = 120;

    explicit ContainerUsagePanel(StatsArea *stats, QWidget *parent = nullptr);

    // The container whose use is shown; an empty id shows none.
    void showContainer(const QString &id, const QString &name);

    QLabel *titleLabel() const { return m_title; }
    QLabel *figuresLabel() const { return m_figures; }
    // The charts' series and axis; nullptr until a container was shown.
    QLineSeries *cpuSeries() const { return m_cpu; }
    QLineSeries *memorySeries() const { return m_memory; }
    QValueAxis *memoryAxis() const { return m_memoryAxis; }

    // "CPU 12.3 % · Memory 22.5 MB / 1.0 GB · Network ↓ 1.5 KB/s ↑ 0 B/s · Disk read 0 B/s, write 4.0 KB/s"
    static QString figuresText(const ContainerUsage &usage);

  private:
    struct Chart {
        QChartView *view;
        QLineSeries *series;
        QDateTimeAxis *time;
        QValueAxis *values;
    };
    Chart buildChart(const QString &name, const QString &unit, const QColor &colour);
    void buildCharts();
    void update();

    StatsArea *m_stats;
    QString m_id;
    QString m_name;
    QLabel *m_title;
    QLabel *m_figures;
    QWidget *m_chartArea;
    QLineSeries *m_cpu = nullptr;
    QLineSeries *m_memory = nullptr;
    QDateTimeAxis *m_cpuTime = nullptr;
    QDateTimeAxis *m_memoryTime = nullptr;
    QValueAxis *m_cpuAxis = nullptr;
    QValueAxis *m_memoryAxis = nullptr;
};

} // namespace moorline

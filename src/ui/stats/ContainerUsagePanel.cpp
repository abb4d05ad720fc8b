#include "ui/stats/ContainerUsagePanel.h"

#include "state/stats/StatsArea.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

} // namespace

ContainerUsagePanel::ContainerUsagePanel(StatsArea *stats, QWidget *parent)
    : RoundedPanel(parent), m_stats(stats)
{
    setObjectName(u"usagePanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    m_title = headlineLabel(tr("Resource Use"));
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    m_figures = new QLabel;
    m_figures->setObjectName(u"usageFigures"_s);
    m_figures->setFont(captionFont());
    m_figures->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(m_figures);
    layout->addLayout(titleRow);

    // The charts are built when a container is first shown; their room is kept from the start.
    m_chartArea = new QWidget;
    m_chartArea->setFixedHeight(chartHeight);
    auto *charts = new QHBoxLayout(m_chartArea);
    charts->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chartArea);

    connect(stats, &StatsArea::usageChanged, this, &ContainerUsagePanel::update);
    update();
}

ContainerUsagePanel::Chart ContainerUsagePanel::buildChart(const QString &name, const QString &unit,
                                                           const QColor &colour)
{
    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->hide();
    auto *series = new QLineSeries;
    series->setName(name);
    series->setPen(QPen(colour, 2));
    chart->addSeries(series);
    auto *time = new QDateTimeAxis;
    time->setFormat(u"HH:mm:ss"_s);
    time->setTickCount(3);
    auto *values = new QValueAxis;
    values->setTitleText(name + u" ("_s + unit + u')');
    values->setLabelFormat(u"%.0f"_s);
    values->setTickCount(3);
    const QColor text = palette().color(QPalette::WindowText);
    QColor grid = text;
    grid.setAlphaF(0.12f);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(time), static_cast<QAbstractAxis *>(values)}) {
        axis->setLabelsFont(captionFont());
        axis->setLabelsColor(text);
        axis->setTitleFont(captionFont());
        axis->setTitleBrush(text);
        axis->setGridLineColor(grid);
    }
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(time);
    series->attachAxis(values);
    auto *view = new QChartView(chart);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(chartHeight);
    // A picture to look at: the keyboard has nothing to do there.
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(u"background: transparent"_s);
    return {view, series, time, values};
}

void ContainerUsagePanel::buildCharts()
{
    const Chart cpu = buildChart(tr("CPU"), u"%"_s, QColor(0x00, 0x7a, 0xff));
    const Chart memory = buildChart(tr("Memory"), u"MB"_s, QColor(0xaf, 0x52, 0xde));
    m_cpu = cpu.series;
    m_cpuTime = cpu.time;
    m_cpuAxis = cpu.values;
    m_memory = memory.series;
    m_memoryTime = memory.time;
    m_memoryAxis = memory.values;
    cpu.view->setObjectName(u"cpuChart"_s);
    memory.view->setObjectName(u"memoryChart"_s);
    auto *charts = static_cast<QHBoxLayout *>(m_chartArea->layout());
    charts->addWidget(cpu.view, 1);
    charts->addWidget(memory.view, 1);
}

void ContainerUsagePanel::showContainer(const QString &id, const QString &name)
{
    if (id == m_id && name == m_name)
        return;
    m_id = id;
    m_name = name;
    update();
}

QString ContainerUsagePanel::figuresText(const ContainerUsage &usage)
{
    return tr("CPU %1 \u00b7 Memory %2 \u00b7 Network \u2193 %3 \u2191 %4 \u00b7 Disk read %5, write %6")
        .arg(cpuPercentText(usage.cpuPercent), memoryText(usage), rateText(usage.networkRxBytesPerSecond),
             rateText(usage.networkTxBytesPerSecond), rateText(usage.blockReadBytesPerSecond),
             rateText(usage.blockWriteBytesPerSecond));
}

void ContainerUsagePanel::update()
{
    m_title->setText(m_id.isEmpty() ? tr("Resource Use") : tr("Resource Use \u2014 %1").arg(m_name));
    const auto usage = m_stats->usage().constFind(m_id);
    if (m_id.isEmpty())
        m_figures->setText(tr("Select a running container to see its use."));
    else
        m_figures->setText(usage == m_stats->usage().constEnd() ? tr("Not running") : figuresText(*usage));
    if (!m_cpu) {
        if (m_id.isEmpty())
            return;
        buildCharts();
    }
    const QList<UsagePoint> points = m_stats->history().value(m_id);
    QList<QPointF> cpu;
    QList<QPointF> memory;
    double cpuTop = 100;
    double memoryTop = 64;
    for (const UsagePoint &point : points) {
        const auto time = double(point.at.toMSecsSinceEpoch());
        if (point.cpuPercent) {
            cpu.append(QPointF(time, *point.cpuPercent));
            cpuTop = std::max(cpuTop, *point.cpuPercent);
        }
        if (point.memoryUsedBytes) {
            memory.append(QPointF(time, double(*point.memoryUsedBytes) / mebibyte));
            memoryTop = std::max(memoryTop, double(*point.memoryUsedBytes) / mebibyte);
        }
    }
    m_cpu->replace(cpu);
    m_memory->replace(memory);
    m_cpuAxis->setRange(0, cpuTop * 1.1);
    m_memoryAxis->setRange(0, memoryTop * 1.1);
    // The time axes span the two minutes the history holds, ending at the newest point.
    const QDateTime last = points.isEmpty() ? QDateTime::currentDateTime() : points.last().at;
    const QDateTime first = last.addSecs(-UsageTracker::historySeconds);
    m_cpuTime->setRange(first, last);
    m_memoryTime->setRange(first, last);
}

} // namespace moorline

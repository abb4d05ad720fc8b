#include "ui/networks/NetworkThroughputPanel.h"

#include "throughput/NetworkThroughputMonitor.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace moorline {

NetworkThroughputPanel::NetworkThroughputPanel(NetworkThroughputMonitor *monitor, QWidget *parent)
    : RoundedPanel(parent), m_monitor(monitor)
{
    setObjectName(u"throughputPanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addLayout(buildTitleRow());
    layout->addLayout(buildInterfaceRow());
    layout->addWidget(buildChart());

    connect(monitor, &NetworkThroughputMonitor::currentRxMbpsChanged, this,
            &NetworkThroughputPanel::updateRates);
    connect(monitor, &NetworkThroughputMonitor::currentTxMbpsChanged, this,
            &NetworkThroughputPanel::updateRates);
    connect(monitor, &NetworkThroughputMonitor::availableInterfacesChanged, this,
            &NetworkThroughputPanel::updateInterfaces);
    connect(monitor, &NetworkThroughputMonitor::selectedInterfaceChanged, this,
            &NetworkThroughputPanel::updateInterfaces);
    connect(monitor, &NetworkThroughputMonitor::samplesChanged, this, &NetworkThroughputPanel::updateChart);
    // Only a choice the user makes switches the measurement; the monitor's own fallback to
    // "Auto" comes with a choice of its own.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString name = m_picker->itemData(index).toString();
        if (name != m_monitor->selectedInterface())
            m_monitor->selectInterface(name);
    });
    updateRates();
    updateInterfaces();
    updateChart();
}

// The heading, with the current rates at the far end.
QLayout *NetworkThroughputPanel::buildTitleRow()
{
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(headlineLabel(tr("Network Throughput")));
    titleRow->addStretch(1);
    m_rate = new QLabel;
    m_rate->setObjectName(u"rate"_s);
    m_rate->setFont(captionFont());
    m_rate->setForegroundRole(QPalette::PlaceholderText);
    titleRow->addWidget(m_rate);
    return titleRow;
}

QLayout *NetworkThroughputPanel::buildInterfaceRow()
{
    auto *interfaceRow = new QHBoxLayout;
    auto *interfaceLabel = new QLabel(tr("Interface"));
    interfaceLabel->setFont(captionFont());
    interfaceLabel->setForegroundRole(QPalette::PlaceholderText);
    m_picker = new QComboBox;
    m_picker->setObjectName(u"interfacePicker"_s);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interfaceLabel->setBuddy(m_picker);
    interfaceRow->addWidget(interfaceLabel);
    interfaceRow->addWidget(m_picker);
    interfaceRow->addStretch(1);
    return interfaceRow;
}

// The two series over a time axis and a rate axis, drawn in the palette's text colour.
QWidget *NetworkThroughputPanel::buildChart()
{
    auto *chart = new QChart;
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setLabelColor(palette().color(QPalette::WindowText));
    m_down = new QLineSeries;
    m_down->setName(tr("Down"));
    m_down->setPen(QPen(QColor(0x00, 0x7a, 0xff), 2));
    m_up = new QLineSeries;
    m_up->setName(tr("Up"));
    m_up->setPen(QPen(QColor(0x34, 0xc7, 0x59), 2));
    chart->addSeries(m_down);
    chart->addSeries(m_up);
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setFormat(u"HH:mm:ss"_s);
    m_timeAxis->setTickCount(timeTicks);
    m_rateAxis = new QValueAxis;
    m_rateAxis->setTitleText(tr("Mb/s"));
    m_rateAxis->setLabelFormat(u"%.1f"_s);
    m_rateAxis->setTickCount(3);
    styleAxes();
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    chart->addAxis(m_rateAxis, Qt::AlignLeft);
    for (QLineSeries *series : {m_down, m_up}) {
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_rateAxis);
    }
    auto *chartView = new QChartView(chart);
    chartView->setObjectName(u"throughputChart"_s);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setFixedHeight(chartHeight);
    // A picture to look at: the keyboard has nothing to do there.
    chartView->setFocusPolicy(Qt::NoFocus);
    chartView->setFrameShape(QFrame::NoFrame);
    chartView->setStyleSheet(u"background: transparent"_s);
    return chartView;
}

void NetworkThroughputPanel::styleAxes()
{
    const QColor text = palette().color(QPalette::WindowText);
    QFont axisFont = captionFont();
    for (QAbstractAxis *axis :
         {static_cast<QAbstractAxis *>(m_timeAxis), static_cast<QAbstractAxis *>(m_rateAxis)}) {
        axis->setLabelsFont(axisFont);
        axis->setLabelsColor(text);
        axis->setTitleFont(axisFont);
        axis->setTitleBrush(text);
        QColor grid = text;
        grid.setAlphaF(0.12f);
        axis->setGridLineColor(grid);
    }
}

void NetworkThroughputPanel::showEvent(QShowEvent *event)
{
    RoundedPanel::showEvent(event);
    // The panel is made with the window; without samples yet its axis ends now, not then.
    if (m_monitor->samples().isEmpty())
        updateChart();
}

QString NetworkThroughputPanel::rateText(double rxMbps, double txMbps)
{
    return tr("Down %1 Mb/s \u00b7 Up %2 Mb/s")
        .arg(QString::asprintf("%.1f", rxMbps), QString::asprintf("%.1f", txMbps));
}

double NetworkThroughputPanel::rateAxisTop(const QList<NetworkThroughputSample> &samples)
{
    double top = 1;
    for (const NetworkThroughputSample &sample : samples) {
        for (const double rate : {sample.rxMbps, sample.txMbps}) {
            if (std::isfinite(rate))
                top = std::max(top, rate);
        }
    }
    return 1.1 * std::min(top, NetworkThroughputMonitor::glitchThresholdMbps);
}

void NetworkThroughputPanel::updateRates()
{
    m_rate->setText(rateText(m_monitor->currentRxMbps(), m_monitor->currentTxMbps()));
}

void NetworkThroughputPanel::updateInterfaces()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(tr("Auto"), NetworkThroughputMonitor::autoSelection());
    for (const QString &name : m_monitor->availableInterfaces())
        m_picker->addItem(name, name);
    m_picker->setCurrentIndex(m_picker->findData(m_monitor->selectedInterface()));
}

void NetworkThroughputPanel::updateChart()
{
    const QList<NetworkThroughputSample> samples = m_monitor->samples();
    QList<QPointF> down;
    QList<QPointF> up;
    down.reserve(samples.size());
    up.reserve(samples.size());
    for (const NetworkThroughputSample &sample : samples) {
        const auto time = double(sample.timestamp.toMSecsSinceEpoch());
        down.append(QPointF(time, sample.rxMbps));
        up.append(QPointF(time, sample.txMbps));
    }
    m_down->replace(down);
    m_up->replace(up);
    // A lone sample makes no line yet: its point is drawn instead.
    for (QLineSeries *series : {m_down, m_up})
        series->setPointsVisible(samples.size() == 1);
    m_rateAxis->setRange(0, rateAxisTop(samples));
    // The time axis runs from the first sample to the newest, so the chart is drawn across its
    // width from the first sample on. A lone sample ends a tick's span; before the first, the
    // axis is the half minute the history will hold, ending now.
    if (samples.isEmpty()) {
        const QDateTime now = m_monitor->now();
        m_timeAxis->setRange(now.addSecs(-NetworkThroughputMonitor::historyCapacity), now);
        m_timeAxis->setTickCount(timeTicks);
        return;
    }
    const QDateTime last = samples.last().timestamp;
    const QDateTime first = samples.first().timestamp < last
                                ? samples.first().timestamp
                                : last.addMSecs(-NetworkThroughputMonitor::tickInterval.count());
    m_timeAxis->setRange(first, last);
    // Labels a second or more apart, so a span of a few seconds repeats none.
    m_timeAxis->setTickCount(int(std::clamp<qint64>(first.secsTo(last) + 1, 2, timeTicks)));
}

} // namespace moorline

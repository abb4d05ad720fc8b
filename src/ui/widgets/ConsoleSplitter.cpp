#include "ui/widgets/ConsoleSplitter.h"

#include "ui/widgets/ConsolePanel.h"

#include <algorithm>

namespace moorline {

ConsoleSplitter::ConsoleSplitter(QWidget *above, ConsolePanel *panel, QWidget *parent)
    : QSplitter(Qt::Vertical, parent), m_panel(panel)
{
    setObjectName(QStringLiteral("consoleSplitter"));
    setChildrenCollapsible(false);
    addWidget(above);
    addWidget(panel);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    connect(panel, &ConsolePanel::expandedChanged, this, &ConsoleSplitter::placeHandle);
    connect(this, &QSplitter::splitterMoved, this, &ConsoleSplitter::rememberShare);
}

int ConsoleSplitter::panelHeight(int total) const
{
    const int header = m_panel->headerHeight();
    if (!m_panel->isExpanded())
        return header;
    return std::max(header, int(total * m_settings.consoleShare()));
}

void ConsoleSplitter::placeHandle()
{
    const int total = height() - handleWidth();
    if (total <= 0)
        return;
    // A collapsed panel cannot be dragged open; an open one never past half.
    const int header = m_panel->headerHeight();
    m_panel->setMaximumHeight(m_panel->isExpanded() ? std::max(header, total / 2) : header);
    const int panel = std::min(panelHeight(total), std::max(header, total / 2));
    setSizes({total - panel, panel});
}

void ConsoleSplitter::rememberShare()
{
    const int total = height() - handleWidth();
    if (total > 0 && m_panel->isExpanded())
        m_settings.setConsoleShare(double(sizes().value(1)) / total);
}

void ConsoleSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    placeHandle();
}

void ConsoleSplitter::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    // Another tab's panel may have been dragged meanwhile.
    placeHandle();
}

} // namespace moorline

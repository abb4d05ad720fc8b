#include "ui/widgets/ListSection.h"

#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace moorline {

ListSection::ListSection(ResourceTableModelCore *model, CommandConsole *console,
                         std::function<QCoro::Task<>()> refresh, QWidget *parent)
    : QWidget(parent)
{
    m_table = new ResourceTable(model);
    m_refresh = symbolButton(tr("Refresh"), QStringLiteral("arrow.clockwise"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    connect(m_refresh, &QPushButton::clicked, this,
            [this, refresh] { runFromButton(m_refresh, refresh(), nullptr); });
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(m_refresh);
    m_buttons->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(m_buttons);
    layout->addWidget(m_table, 1);
    layout->addWidget(new ConsolePanel(console));
}

void ListSection::addButton(QPushButton *button)
{
    m_buttons->insertWidget(m_buttons->count() - 1, button);
}

} // namespace moorline

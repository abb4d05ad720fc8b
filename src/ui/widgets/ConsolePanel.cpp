#include "ui/widgets/ConsolePanel.h"

#include "state/window/CommandConsole.h"

#include <QLabel>
#include <QVBoxLayout>

namespace moorline {

ConsolePanel::ConsolePanel(CommandConsole *console, QWidget *parent)
    : RoundedPanel(parent), m_console(console)
{
    setObjectName(QStringLiteral("consolePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    m_command = selectableLabel(true);
    m_errorHeading = headlineLabel(tr("Error"));
    m_error = selectableLabel(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor());
    m_error->setPalette(errorPalette);
    m_outputHeading = headlineLabel(tr("Output"));
    m_output = new ScrollingText(220);
    layout->addWidget(headlineLabel(tr("Last Command")));
    layout->addWidget(m_command);
    layout->addWidget(m_errorHeading);
    layout->addWidget(m_error);
    layout->addWidget(m_outputHeading);
    layout->addWidget(m_output);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    for (auto signal : {&CommandConsole::lastCommandChanged, &CommandConsole::lastOutputChanged,
                        &CommandConsole::lastErrorChanged})
        connect(console, signal, this, &ConsolePanel::update);
    update();
}

void ConsolePanel::showEvent(QShowEvent *event)
{
    RoundedPanel::showEvent(event);
    if (m_stale)
        update();
}

void ConsolePanel::update()
{
    // Every tab has a panel; only the one on screen lays out its text now.
    m_stale = !isVisible();
    if (m_stale)
        return;
    m_command->setText(m_console->lastCommand());
    const QString error = m_console->lastError();
    m_error->setText(error);
    m_errorHeading->setVisible(!error.isEmpty());
    m_error->setVisible(!error.isEmpty());
    const QString output = m_console->lastOutput();
    m_output->setText(output);
    m_outputHeading->setVisible(!output.isEmpty());
    m_output->setVisible(!output.isEmpty());
}

} // namespace moorline

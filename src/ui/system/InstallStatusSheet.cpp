#include "ui/system/InstallStatusSheet.h"

#include "state/system/InstallArea.h"
#include "state/window/CommandConsole.h"
#include "ui/widgets/Widgets.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace moorline {

InstallStatusSheet::InstallStatusSheet(InstallArea *install, CommandConsole *console, QWidget *parent)
    : QDialog(parent), m_install(install), m_console(console)
{
    setWindowTitle(tr("Installation In Progress"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(640, 420);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(headlineLabel(tr("Installation In Progress")));
    m_progress = new QProgressBar;
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    m_commandHeading = headlineLabel(tr("Last Command"));
    m_command = selectableLabel(false);
    m_outputHeading = headlineLabel(tr("Output"));
    m_output = new ScrollingText(200);
    m_output->setObjectName(QStringLiteral("output"));
    m_output->setFont(captionFont());
    m_errorHeading = headlineLabel(tr("Error"));
    m_error = new ScrollingText(200);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setFont(captionFont());
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::Text, errorColor());
    m_error->setPalette(errorPalette);
    for (QWidget *widget : {static_cast<QWidget *>(m_commandHeading), static_cast<QWidget *>(m_command),
                            static_cast<QWidget *>(m_outputHeading), static_cast<QWidget *>(m_output),
                            static_cast<QWidget *>(m_errorHeading), static_cast<QWidget *>(m_error)})
        layout->addWidget(widget);
    layout->addStretch(1);

    for (auto signal : {&CommandConsole::lastCommandChanged, &CommandConsole::lastOutputChanged,
                        &CommandConsole::lastErrorChanged})
        connect(console, signal, this, &InstallStatusSheet::update);
    // Only a change to "not installing" closes the sheet; opening it while idle does not.
    connect(install, &InstallArea::isInstallingContainerChanged, this, [this] {
        update();
        if (!m_install->isInstallingContainer())
            accept();
    });
    update();
}

void InstallStatusSheet::update()
{
    m_progress->setVisible(m_install->isInstallingContainer());
    const QString command = m_console->lastCommand();
    m_command->setText(command);
    m_commandHeading->setVisible(!command.isEmpty());
    m_command->setVisible(!command.isEmpty());
    const QString output = m_console->lastOutput();
    m_output->setText(output);
    m_outputHeading->setVisible(!output.isEmpty());
    m_output->setVisible(!output.isEmpty());
    const QString error = m_console->lastError();
    m_error->setText(error);
    m_errorHeading->setVisible(!error.isEmpty());
    m_error->setVisible(!error.isEmpty());
}

} // namespace moorline

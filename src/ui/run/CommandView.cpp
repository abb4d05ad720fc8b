#include "ui/run/CommandView.h"

#include "state/run/CommandImportArguments.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

CommandView::CommandView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    m_override = new QCheckBox(tr("Override entrypoint (disable chown) if container doesn't start"));
    m_override->setObjectName(u"overrideEntrypoint"_s);

    auto *command = new QWidget;
    auto *commandLayout = new QVBoxLayout(command);
    commandLayout->setContentsMargins(0, 0, 0, 6);
    commandLayout->setSpacing(12);
    commandLayout->addLayout(buildCommandBlock());
    commandLayout->addWidget(m_override);
    commandLayout->addWidget(buildProgressRow());
    commandLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new ConsoleSplitter(command, new ConsolePanel(&model->console())));

    // The button is never disabled: each press starts its own run.
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    connect(m_override, &QCheckBox::toggled, this, &CommandView::overrideToggled);
    CommandImportArea *import = &model->commandImportArea();
    connect(import, &CommandImportArea::isRunningCommandChanged, this, &CommandView::updateProgress);
    connect(import, &CommandImportArea::commandStatusTextChanged, this, &CommandView::updateProgress);
    connect(m_openInTerminal, &QPushButton::clicked, import, &CommandImportArea::openTerminalCommand);
    connect(import, &CommandImportArea::terminalCommandChanged, this, &CommandView::updateTerminalOffer);
    // The offer was made for the command as it was given.
    connect(m_arguments, &QPlainTextEdit::textChanged, import, &CommandImportArea::withdrawTerminalCommand);
    updateProgress();
    updateTerminalOffer();
}

// The heading, the arguments field (as many lines high as `visibleLines`) and the run button.
QLayout *CommandView::buildCommandBlock()
{
    auto *commandBlock = new QVBoxLayout;
    commandBlock->setSpacing(8);
    commandBlock->addWidget(headlineLabel(tr("container")));
    m_arguments = new QPlainTextEdit;
    m_arguments->setObjectName(u"arguments"_s);
    m_arguments->setPlaceholderText(
        tr("Arguments (e.g. docker run -d --name myapp -p 8080:80 nginx:latest)"));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(QApplication::font().pointSizeF());
    m_arguments->setFont(fixed);
    m_arguments->setTabChangesFocus(true);
    const QFontMetrics metrics(fixed);
    m_arguments->setFixedHeight(visibleLines * metrics.lineSpacing() +
                                2 * int(m_arguments->document()->documentMargin()) +
                                2 * m_arguments->frameWidth());
    commandBlock->addWidget(m_arguments);
    m_run = symbolButton(tr("Run"), u"play.circle"_s);
    m_run->setObjectName(u"run"_s);
    m_openInTerminal = symbolButton(tr("Open in Terminal"), u"terminal"_s);
    m_openInTerminal->setObjectName(u"openInTerminal"_s);
    auto *runRow = new QHBoxLayout;
    runRow->addWidget(m_run);
    runRow->addWidget(m_openInTerminal);
    runRow->addStretch(1);
    commandBlock->addLayout(runRow);
    return commandBlock;
}

// An indeterminate bar and the running command's latest line.
QWidget *CommandView::buildProgressRow()
{
    m_progressRow = new QWidget;
    m_progressRow->setObjectName(u"progressRow"_s);
    auto *progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(90, 8);
    m_progressLabel = new QLabel;
    m_progressLabel->setObjectName(u"progressText"_s);
    m_progressLabel->setFont(captionFont());
    m_progressLabel->setForegroundRole(QPalette::PlaceholderText);
    m_progressLabel->setTextFormat(Qt::PlainText);
    progress->addWidget(spinner);
    progress->addWidget(m_progressLabel, 1);
    return m_progressRow;
}

void CommandView::updateProgress()
{
    const CommandImportArea &import = m_model->commandImportArea();
    m_progressRow->setVisible(import.isRunningCommand());
    const QString status = import.commandStatusText();
    m_progressLabel->setText(status.isEmpty() ? tr("Running command...") : status);
}

void CommandView::updateTerminalOffer()
{
    m_openInTerminal->setVisible(!m_model->commandImportArea().terminalCommand().isEmpty());
}

void CommandView::overrideToggled(bool on)
{
    if (on) {
        prepareEntrypoint();
        return;
    }
    m_customEntrypointPath.clear();
    m_lastEntrypointImageRef.clear();
}

QCoro::Task<> CommandView::prepareEntrypoint()
{
    QPointer<CommandView> self(this);
    const std::optional<QString> reference = imageReferenceInCommand(m_arguments->toPlainText());
    if (!reference) {
        m_model->commandImportArea().reportMissingRunCommand();
        Q_EMIT entrypointPrepared();
        co_return;
    }
    const QString image = *reference;
    // Not kept protected: each run protects the script it mounts, and a run finds a script
    // the sweep took meanwhile missing and prepares it again.
    const std::optional<ProtectedScript> prepared =
        co_await m_model->entrypointScripts().createPatchedEntrypointScript(image);
    if (!self)
        co_return;
    // Turned off meanwhile: the script is not wanted any more.
    if (prepared && m_override->isChecked()) {
        m_customEntrypointPath = prepared->path();
        m_lastEntrypointImageRef = image;
    }
    Q_EMIT entrypointPrepared();
}

QCoro::Task<> CommandView::run()
{
    QPointer<CommandView> self(this);
    const QString text = m_arguments->toPlainText();
    CommandImportArea *import = &m_model->commandImportArea();
    if (!m_override->isChecked()) {
        const QString path = m_customEntrypointPath;
        co_await import->runImportedCommand(text, false, path);
        if (self)
            Q_EMIT runFinished();
        co_return;
    }

    const std::optional<QString> reference = imageReferenceInCommand(text);
    if (!reference) {
        m_model->commandImportArea().reportMissingRunCommand();
        Q_EMIT runFinished();
        co_return;
    }
    const QString image = *reference;
    const auto preparedForImage = [this, &image] {
        return !m_customEntrypointPath.isEmpty() && m_lastEntrypointImageRef == image &&
               QFileInfo::exists(m_customEntrypointPath);
    };
    QString path;
    if (preparedForImage()) {
        path = m_customEntrypointPath;
    } else {
        const std::optional<ProtectedScript> prepared =
            co_await m_model->entrypointScripts().createPatchedEntrypointScript(image);
        if (!self)
            co_return;
        if (prepared) {
            m_customEntrypointPath = prepared->path();
            m_lastEntrypointImageRef = image;
            path = prepared->path();
        }
        // Without a script of its own the image gets the pass-through script (an empty
        // path), never the one prepared for another image.
    }
    co_await import->runImportedCommand(text, true, path);
    if (self)
        Q_EMIT runFinished();
}

} // namespace moorline

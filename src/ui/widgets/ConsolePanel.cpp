#include "ui/widgets/ConsolePanel.h"

#include "state/window/CommandConsole.h"
#include "ui/widgets/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A list's reload as the console names it: "container [group] list … --format json".
bool isListReload(const QString &command)
{
    static const QRegularExpression listCommand(
        u"^container (?:(?:image|volume|network) )?(?:list|ls)(?: .*)? --format json(?: |$)"_s);
    return listCommand.match(command).hasMatch();
}

// The output area shows as many lines as the panel's height allows, at least three.
constexpr int outputLinesAtLeast = 3;
constexpr int outputHeightLimit = 100000;

} // namespace

ConsolePanel::ConsolePanel(CommandConsole *console, QWidget *parent)
    : RoundedPanel(parent), m_console(console)
{
    setObjectName(u"consolePanel"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 8);
    layout->setSpacing(6);
    layout->addWidget(buildHeader());
    layout->addWidget(buildBody(), 1);

    for (auto signal : {&CommandConsole::lastCommandChanged, &CommandConsole::lastOutputChanged,
                        &CommandConsole::lastErrorChanged})
        connect(console, signal, this, &ConsolePanel::update);
    connect(console, &CommandConsole::runningCommandsChanged, this, &ConsolePanel::updateSummary);
    update();
}

// The button that shows or hides the rest, and the line beside it.
QWidget *ConsolePanel::buildHeader()
{
    m_header = new QWidget;
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_toggle = new QToolButton;
    m_toggle->setObjectName(u"consoleToggle"_s);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setAutoRaise(true);
    m_toggle->setFont(headlineFont());
    m_toggle->setText(tr("Last Command"));
    m_toggle->setIconSize(QSize(14, 14));
    m_summary = new ElidingLabel;
    m_summary->setObjectName(u"consoleSummary"_s);
    m_summary->setFont(monospaceCaptionFont());
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_summary->installEventFilter(this);
    row->addWidget(m_toggle);
    row->addWidget(m_summary, 1);
    connect(m_toggle, &QToolButton::clicked, this, &ConsolePanel::toggle);
    return m_header;
}

// The whole command, then the error and the output when they have text.
QWidget *ConsolePanel::buildBody()
{
    m_body = new QWidget;
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_command = selectableLabel(true);
    m_command->setObjectName(u"consoleCommand"_s);
    m_errorHeading = headlineLabel(tr("Error"));
    m_error = selectableLabel(true);
    m_error->setObjectName(u"consoleError"_s);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor());
    m_error->setPalette(errorPalette);
    m_outputHeading = headlineLabel(tr("Output"));
    // The panel's height, set by whatever holds it, decides how much of the output shows.
    m_output = new ScrollingText(outputHeightLimit);
    m_output->setMinimumHeight(outputLinesAtLeast * m_output->fontMetrics().lineSpacing());
    m_output->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_command);
    layout->addWidget(m_errorHeading);
    layout->addWidget(m_error);
    layout->addWidget(m_outputHeading);
    layout->addWidget(m_output, 1);
    return m_body;
}

bool ConsolePanel::opensFor(const QString &command, const QString &output, const QString &error)
{
    if (!error.isEmpty())
        return true;
    return !output.trimmed().isEmpty() && !isListReload(command);
}

int ConsolePanel::headerHeight() const
{
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + m_header->sizeHint().height() + margins.bottom();
}

int ConsolePanel::wantedHeight() const
{
    if (!m_expanded)
        return headerHeight();
    return headerHeight() + layout()->spacing() + m_body->sizeHint().height();
}

void ConsolePanel::showEvent(QShowEvent *event)
{
    RoundedPanel::showEvent(event);
    if (m_stale)
        update();
}

bool ConsolePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The line beside the button toggles too.
    if (watched == m_summary && event->type() == QEvent::MouseButtonRelease) {
        toggle();
        return true;
    }
    return RoundedPanel::eventFilter(watched, event);
}

void ConsolePanel::toggle()
{
    m_chosen = !m_expanded;
    m_chosenFor = m_console->lastCommand() + u'\n' + m_console->lastError();
    update();
}

void ConsolePanel::update()
{
    // Every tab has a panel; only the one on screen lays out its text now.
    m_stale = !isVisible();
    if (m_stale)
        return;
    const QString command = m_console->lastCommand();
    const QString error = m_console->lastError();
    const QString output = m_console->lastOutput();
    if (m_chosen && m_chosenFor != command + u'\n' + error)
        m_chosen.reset(); // a new command: the panel decides again
    m_expanded = m_chosen.value_or(opensFor(command, output, error));

    m_command->setText(command);
    m_error->setText(error);
    m_errorHeading->setVisible(!error.isEmpty());
    m_error->setVisible(!error.isEmpty());
    // A collapsed panel lays out no output: a list's reload can print thousands of lines.
    if (m_expanded)
        m_output->setText(output);
    m_outputHeading->setVisible(!output.isEmpty());
    m_output->setVisible(!output.isEmpty());
    m_body->setVisible(m_expanded);
    m_toggle->setIcon(symbolIcon(m_expanded ? u"chevron.down" : u"chevron.up"));
    m_toggle->setToolTip(m_expanded ? tr("Hide the output") : tr("Show the output"));
    updateSummary();
    Q_EMIT wantedHeightChanged();
}

void ConsolePanel::updateSummary()
{
    // What runs now comes first: the last command's result follows when it ends.
    const QStringList running = m_console->runningCommands();
    QString text;
    if (!running.isEmpty()) {
        text = tr("Running: %1…").arg(running.last());
        if (running.size() > 1)
            text += tr(" (+%n more)", nullptr, int(running.size() - 1));
    } else if (!m_expanded) {
        text = m_console->lastCommand();
    }
    m_summary->setText(text);
    m_summary->setToolTip(text);
}

} // namespace moorline

#include "ui/widgets/ConsolePanel.h"

#include "state/window/CommandConsole.h"
#include "state/window/Settings.h"
#include "ui/widgets/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The first line of a text that has more than blanks.
// The first line with text, without splitting the rest: a list's output has thousands of lines.
QString firstLine(const QString &text)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start).trimmed();
        if (!line.isEmpty())
            return line.toString();
        start = end + 1;
    }
    return {};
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

    // Every tab's panel hears of a failure at once, shown or not, so they open together.
    m_expanded = Settings().consoleExpanded();
    connect(console, &CommandConsole::lastErrorChanged, this, &ConsolePanel::noticeFailure);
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

// The whole command, then the error and the output when they have text. They scroll in the
// height the panel is given rather than ask for more: a long command or error does not move
// the handle.
QWidget *ConsolePanel::buildBody()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(content);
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
    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"consoleBody"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    m_body = scroll;
    return m_body;
}

QString ConsolePanel::resultText(const QString &output, const QString &error)
{
    if (const QString line = firstLine(error); !line.isEmpty())
        return line;
    const QString line = firstLine(output);
    // A list's JSON is the list above, not a sentence.
    if (line.isEmpty() || line.startsWith(u'[') || line.startsWith(u'{'))
        return tr("Done");
    return line;
}

int ConsolePanel::headerHeight() const
{
    const QMargins margins = layout()->contentsMargins();
    return margins.top() + m_header->sizeHint().height() + margins.bottom();
}

void ConsolePanel::showEvent(QShowEvent *event)
{
    RoundedPanel::showEvent(event);
    // Another tab's panel may have been opened or collapsed meanwhile.
    setExpanded(Settings().consoleExpanded());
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
    setExpanded(!m_expanded);
}

void ConsolePanel::noticeFailure()
{
    if (!m_console->lastError().isEmpty())
        setExpanded(true);
}

void ConsolePanel::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    Settings().setConsoleExpanded(expanded);
    update();
    Q_EMIT expandedChanged();
}

void ConsolePanel::update()
{
    // Every tab has a panel; only the one on screen lays out its text now.
    m_stale = !isVisible();
    if (m_stale)
        return;
    const QString error = m_console->lastError();
    const QString output = m_console->lastOutput();
    m_command->setText(m_console->lastCommand());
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
    } else if (!m_expanded && !m_console->lastCommand().isEmpty()) {
        text = tr("%1 — %2").arg(m_console->lastCommand(),
                                 resultText(m_console->lastOutput(), m_console->lastError()));
    }
    m_summary->setText(text);
    m_summary->setToolTip(text);
}

} // namespace moorline

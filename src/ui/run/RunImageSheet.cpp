#include "ui/run/RunImageSheet.h"

#include "state/run/RunArguments.h"
#include "state/run/RunOptionChecks.h"
#include "state/window/ContainerViewModel.h"
#include "ui/run/ResourceFields.h"
#include "ui/run/RunSheetFields.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/DiscardQuestion.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

QString RunImageSheet::suggestedName(const QString &reference)
{
    const QStringList pieces = reference.split(u'/', Qt::SkipEmptyParts);
    QString last = pieces.isEmpty() ? reference : pieces.last();
    return last.replace(u':', u'-');
}

RunImageSheet::RunImageSheet(ContainerViewModel *model, QString imageReference, QWidget *parent)
    : QDialog(parent), m_model(model), m_reference(std::move(imageReference))
{
    setWindowTitle(tr("Run Image"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(860, 520);
    resize(860, 680);
    m_config.detach = true;
    m_config.name = suggestedName(m_reference);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(headlineLabel(tr("Run Image")));
    auto *reference = new QLabel(m_reference);
    reference->setFont(captionFont());
    reference->setForegroundRole(QPalette::PlaceholderText);
    reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(reference);
    layout->addWidget(buildForm(), 1);
    // What became of the last "Run" ("Starting…", the tool's refusal).
    m_runStatus = selectableLabel(false);
    m_runStatus->setObjectName(u"runStatus"_s);
    m_runStatus->hide();
    layout->addWidget(m_runStatus);
    layout->addLayout(buildButtons());
    m_initial = m_config;
    m_discard = new DiscardQuestion(this, [this] { return hasChanges(); }, [this] { QDialog::reject(); });
}

bool RunImageSheet::hasChanges() const
{
    return m_config != m_initial;
}

void RunImageSheet::reject()
{
    m_discard->closeOrAsk();
}

ConfirmationSheet *RunImageSheet::discardConfirmation() const
{
    return m_discard->question();
}

// The option sections in a scroll area: general, ports, volumes, environment, command, advanced.
QWidget *RunImageSheet::buildForm()
{
    auto *form = new QWidget;
    auto *sections = new QVBoxLayout(form);
    // Room for the scroll bar, and below the last box when scrolled to the end.
    sections->setContentsMargins(0, 0, 8, 8);
    sections->setSpacing(12);
    sections->addWidget(buildGeneral());
    QWidget *ports = rowSection(tr("Ports"), tr("Add Port"), &m_portRows, [this] {
        m_config.ports.append(RunPortMapping{});
        rebuildPorts();
        revealLastRow(m_portRows);
    });
    // Under the rows, above "Add Port": what the tool would refuse in them.
    m_portProblem = problemCaption(u"portsProblem"_s, std::nullopt);
    qobject_cast<QVBoxLayout *>(ports->layout())->insertWidget(1, m_portProblem);
    sections->addWidget(ports);
    sections->addWidget(buildNetworks());
    sections->addWidget(rowSection(tr("Volumes"), tr("Add Volume"), &m_volumeRows, [this] {
        m_config.volumes.append(RunVolumeMapping{});
        rebuildVolumes();
        revealLastRow(m_volumeRows);
    }));
    sections->addWidget(rowSection(tr("Environment"), tr("Add Env Var"), &m_environmentRows, [this] {
        m_config.environment.append(RunEnvVar{});
        rebuildEnvironment();
        revealLastRow(m_environmentRows);
    }));
    sections->addWidget(textSection(tr("Command"), tr("Override command (optional)"), u"command"_s,
                                    &RunImageConfig::command));
    sections->addWidget(
        textSection(tr("Advanced"), tr("Extra args (optional)"), u"extraArgs"_s, &RunImageConfig::extraArgs));
    sections->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setWidget(form);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    return m_scroll;
}

void RunImageSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_fitted)
        return;
    // The first time: tall enough for the whole form, as far as the screen allows, so the last
    // box is not cut off at the bottom edge before any row is added.
    m_fitted = true;
    const int overflow = m_scroll->widget()->sizeHint().height() - m_scroll->viewport()->height();
    const int room = screen() ? screen()->availableGeometry().height() - frameGeometry().height() : 0;
    if (overflow > 0 && room > 0)
        resize(width(), height() + std::min(overflow, room));
}

// After an "Add …": the new row's first field takes the focus and comes into view once the
// form has been laid out with it.
void RunImageSheet::revealLastRow(QVBoxLayout *rows)
{
    QLayoutItem *last = rows->count() > 0 ? rows->itemAt(rows->count() - 1) : nullptr;
    QPointer<QWidget> row = last ? last->widget() : nullptr;
    if (!row)
        return;
    if (auto *field = row->findChild<QLineEdit *>())
        field->setFocus(Qt::OtherFocusReason);
    QTimer::singleShot(0, this, [this, row] {
        if (!row)
            return;
        m_scroll->widget()->layout()->activate();
        m_scroll->ensureWidgetVisible(row);
    });
}

// A titled box with one text field that writes one text of the configuration.
QWidget *RunImageSheet::textSection(const QString &title, const QString &placeholder, const QString &name,
                                    QString RunImageConfig::*text)
{
    auto *box = new QGroupBox(title);
    auto *boxLayout = new QVBoxLayout(box);
    QLineEdit *edit = field(placeholder, {});
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textChanged, this,
            [this, text](const QString &value) { m_config.*text = value; });
    boxLayout->addWidget(edit);
    return box;
}

// "Cancel" at the start, "Run" (the default button) at the end.
QLayout *RunImageSheet::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    QPushButton *cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    cancel->setObjectName(u"cancel"_s);
    m_runButton = symbolButton(tr("Run"), u"play.circle"_s);
    m_runButton->setObjectName(u"run"_s);
    m_runButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_runButton);
    // Cancel is the user's own word: what was typed goes without a question.
    connect(cancel, &QPushButton::clicked, this, [this] { QDialog::reject(); });
    connect(m_runButton, &QPushButton::clicked, this, &RunImageSheet::run);
    return buttons;
}

QWidget *RunImageSheet::buildGeneral()
{
    auto *general = new QGroupBox(tr("General"));
    auto *layout = new QVBoxLayout(general);
    layout->setSpacing(8);
    QLineEdit *name = field(tr("Container name (optional)"), m_config.name);
    name->setObjectName(u"name"_s);
    connect(name, &QLineEdit::textChanged, this, [this](const QString &text) { m_config.name = text; });
    auto *detach = new QCheckBox(tr("Run in background (detached)"));
    detach->setObjectName(u"detach"_s);
    detach->setChecked(m_config.detach);
    connect(detach, &QCheckBox::toggled, this, [this](bool on) { m_config.detach = on; });
    QSpinBox *cpus = cpusSpinBox(m_config.cpus);
    connect(cpus, &QSpinBox::valueChanged, this, [this, cpus] { m_config.cpus = cpusText(cpus); });
    m_memory = field(tr("Memory (e.g. 2g, 4096m)"), {});
    m_memory->setObjectName(u"memory"_s);
    connect(m_memory, &QLineEdit::textChanged, this, [this](const QString &text) { m_config.memory = text; });
    auto *override = new QCheckBox(tr("Override entrypoint (disable chown) if container doesn't start"));
    override->setObjectName(u"overrideEntrypoint"_s);
    m_overrideNote = new QLabel(tr("Note: If you override the entrypoint, make sure a command is set."));
    m_overrideNote->setWordWrap(true);
    m_overrideNote->setForegroundRole(QPalette::PlaceholderText);
    m_overrideNote->setVisible(false);
    connect(override, &QCheckBox::toggled, this, [this](bool on) {
        m_config.overrideEntrypoint = on;
        m_overrideNote->setVisible(on);
        if (on) {
            prepareEntrypointScript();
            return;
        }
        // Not wanted any more: the sweep may judge the prepared script again.
        m_preparedScript = ProtectedScript();
        m_config.customEntrypointPath.clear();
    });
    // Labels beside the fields, so a filled field still says what it holds.
    auto *fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->addRow(tr("Name"), name);
    fields->addRow(QString(), detach);
    fields->addRow(tr("CPUs"), cpus);
    fields->addRow(tr("Memory"), m_memory);
    fields->addRow(QString(), memoryProblemLabel(m_memory));
    fields->addRow(QString(), override);
    fields->addRow(QString(), m_overrideNote);
    layout->addLayout(fields);
    return general;
}

QWidget *RunImageSheet::rowSection(const QString &title, const QString &addText, QVBoxLayout **rows,
                                   std::function<void()> add)
{
    auto *section = new QGroupBox(title);
    auto *layout = new QVBoxLayout(section);
    *rows = new QVBoxLayout;
    (*rows)->setSpacing(6);
    layout->addLayout(*rows);
    QPushButton *addButton = symbolButton(addText, u"plus.circle"_s);
    connect(addButton, &QPushButton::clicked, this, std::move(add));
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(addButton);
    addRow->addStretch(1);
    layout->addLayout(addRow);
    return section;
}

void RunImageSheet::prepareEntrypointScript()
{
    m_model->entrypointScripts()
        .createPatchedEntrypointScript(m_reference)
        .then([sheet = QPointer<RunImageSheet>(this)](const std::optional<ProtectedScript> &script) {
            // A sheet that has gone, or whose override was turned off meanwhile, drops the script's
            // protection with the result.
            if (!sheet)
                return;
            if (script && sheet->m_config.overrideEntrypoint) {
                sheet->m_preparedScript = *script;
                sheet->m_config.customEntrypointPath = script->path();
            }
            Q_EMIT sheet->entrypointScriptPrepared();
        });
}

void RunImageSheet::run()
{
    if (m_running)
        return;
    // The messages under the fields say why; the sheet stays open with what was typed.
    if (memoryProblem(m_config.memory)) {
        m_memory->setFocus();
        return;
    }
    QList<PublishedPort> ports;
    if (readRunPorts(m_config.ports, &ports)) {
        showPortProblem();
        return;
    }
    RunImageConfig config = m_config;
    config.name = config.name.trimmed();
    setRunning(true);
    // A foreground run lasts as long as its container, whose output the console shows.
    if (!config.detach)
        hide();
    m_model->runImageArea()
        .runImageWithOutcome(m_reference, std::move(config))
        .then([sheet = QPointer<RunImageSheet>(this)](const RunImageOutcome &outcome) {
            if (sheet)
                sheet->finishRun(outcome);
        });
}

void RunImageSheet::finishRun(const RunImageOutcome &outcome)
{
    setRunning(false);
    Q_EMIT runEnded();
    if (outcome.result && outcome.result->exitCode == 0) {
        accept();
        return;
    }
    // Refused by the tool, or by a check before it ran: the console's message, here too.
    const QString reason = m_model->console().lastError();
    m_runStatus->setText(reason.isEmpty() ? tr("The run did not succeed.") : reason);
    QPalette palette = m_runStatus->palette();
    palette.setColor(QPalette::WindowText, errorColor());
    m_runStatus->setPalette(palette);
    m_runStatus->show();
    if (!isVisible())
        show();
}

void RunImageSheet::setRunning(bool running)
{
    m_running = running;
    m_runButton->setEnabled(!running);
    m_scroll->widget()->setEnabled(!running);
    if (!running)
        return;
    m_runStatus->setText(tr("Starting the container…"));
    m_runStatus->setPalette(QPalette());
    m_runStatus->show();
}

} // namespace moorline

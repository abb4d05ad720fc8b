#include "ui/containers/EditContainerSheet.h"

#include "state/containers/ContainersArea.h"
#include "state/images/ImagesArea.h"
#include "state/run/RecreateArguments.h"
#include "state/run/RecreatePlan.h"
#include "state/run/RunImageArea.h"
#include "state/run/RunOptionChecks.h"
#include "state/run/SettingsSummary.h"
#include "ui/containers/SettingsTable.h"
#include "ui/run/ResourceFields.h"
#include "ui/widgets/DiscardQuestion.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A copy's first name: the original's with "-copy", within the tool's 63 characters.
QString copyName(const QString &name)
{
    return name.left(58) + u"-copy"_s;
}

QLabel *noteLabel(const QString &text)
{
    auto *note = new QLabel(text);
    note->setWordWrap(true);
    note->setFont(captionFont());
    note->setForegroundRole(QPalette::PlaceholderText);
    return note;
}

} // namespace

EditContainerSheet::EditContainerSheet(RunImageArea *runImage, ContainerListItem container, Mode mode,
                                       QWidget *parent)
    : QDialog(parent), m_runImage(runImage), m_container(std::move(container)), m_mode(mode)
{
    const QString key = containerKey(m_container);
    m_keptImage = keptImageReference(m_container, m_runImage->listedImages());
    m_shown = currentSettings(mode == Mode::Edit ? key : copyName(key));
    const QString title = mode == Mode::Edit ? tr("Edit Container") : tr("Duplicate Container");
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(760, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(headlineLabel(title));
    m_name = new QLabel(m_container.name);
    m_name->setFont(captionFont());
    m_name->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_name);
    m_gone = goneLabel(tr("This container no longer exists."));
    layout->addWidget(m_gone);
    buildTabs();
    layout->addWidget(m_tabs, 1);
    buildButtons(layout);
    m_openedWith = fieldTexts();
    m_discard = new DiscardQuestion(
        this, [this] { return !m_busy && hasChanges(); }, [this] { QDialog::reject(); });
}

void EditContainerSheet::buildTabs()
{
    m_tabs = new QTabWidget;
    m_tabs->addTab(buildGeneralTab(), tr("General"));
    m_ports = new SettingsTable({tr("Host address"), tr("Host port"), tr("Container port"), tr("Protocol")},
                                portRows(m_shown.ports),
                                tr("An empty host address publishes on every interface. Ports may be ranges "
                                   "such as 8000-8009; the protocol is tcp or udp."));
    m_mounts = new SettingsTable(
        {tr("Type"), tr("Source"), tr("Destination"), tr("Options")}, mountRows(m_shown.mounts),
        tr("Type bind (the source is a host folder or file), volume (the source is the volume's name; "
           "empty for a new anonymous volume) or tmpfs (no source). Options such as ro, separated by commas. "
           "Volumes are attached again with their data."));
    m_environment = new SettingsTable({tr("Variable"), tr("Value")}, environmentRows(m_shown.environment),
                                      tr("The image's own variables are among them."));
    m_labels = new SettingsTable({tr("Label"), tr("Value")}, labelRows(m_shown.labels),
                                 tr("The container tool takes no \"=\" in a label's value."));
    m_networks =
        new SettingsTable({tr("Network"), tr("MAC address"), tr("MTU")}, networkRows(m_shown.networks),
                          tr("Without rows the container has no network. An empty MAC address or MTU "
                             "leaves it to the tool."));
    const std::pair<SettingsTable *, QString> tables[] = {{m_ports, tr("Ports")},
                                                          {m_mounts, tr("Volumes and Mounts")},
                                                          {m_environment, tr("Environment")},
                                                          {m_labels, tr("Labels")},
                                                          {m_networks, tr("Networks")}};
    for (const auto &[table, name] : tables)
        m_tabs->addTab(table, name);
    m_tabs->addTab(buildFixedTab(), tr("Other"));
}

QWidget *EditContainerSheet::buildGeneralTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    auto *fields = new QFormLayout;
    column->addLayout(fields);
    column->addStretch(1);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_nameField = new QLineEdit(m_shown.name);
    m_nameField->setObjectName(u"name"_s);
    m_cpus = cpusSpinBox(m_shown.cpus);
    m_memory = new QLineEdit(m_shown.memory);
    m_memory->setObjectName(u"memory"_s);
    m_memory->setPlaceholderText(tr("Memory (e.g. 2g, 4096m)"));
    m_executable = new QLineEdit(m_shown.process.executable);
    m_executable->setObjectName(u"executable"_s);
    m_executable->setPlaceholderText(tr("The image's entrypoint"));
    m_arguments = new QPlainTextEdit(argumentLines(m_shown.process.arguments));
    m_arguments->setObjectName(u"arguments"_s);
    m_arguments->setTabChangesFocus(true);
    m_arguments->setFont(monospaceCaptionFont());
    m_arguments->setMaximumHeight(140);
    auto *image = new QLabel(m_shown.image);
    image->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fields->addRow(tr("Name"), m_nameField);
    fields->addRow(tr("Image"), image);
    if (!m_keptImage.isEmpty())
        fields->addRow(QString(), buildImageChoice());
    fields->addRow(tr("CPUs"), m_cpus);
    fields->addRow(tr("Memory"), m_memory);
    fields->addRow(QString(), memoryProblemLabel(m_memory));
    fields->addRow(tr("Executable"), m_executable);
    fields->addRow(tr("Arguments"), m_arguments);
    fields->addRow(QString(), noteLabel(tr("One argument a line, passed to the executable as it stands: "
                                           "blanks and quotes are part of the argument.")));
    return page;
}

QWidget *EditContainerSheet::buildFixedTab()
{
    auto *page = new QWidget;
    auto *fields = new QFormLayout(page);
    for (const auto &[label, text] : fixedSettingsRows(m_shown)) {
        auto *value = new QLabel(text);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addRow(label, value);
    }
    fields->addRow(QString(), noteLabel(tr("These are kept as they are.")));
    auto *scroll = new QScrollArea;
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

void EditContainerSheet::buildButtons(QVBoxLayout *layout)
{
    // A note in the text's own colour beside an info sign: no frame that reads as a field.
    auto *info = new QHBoxLayout;
    info->setSpacing(8);
    auto *sign = new QLabel;
    sign->setPixmap(symbolIcon(u"info.circle").pixmap(16, 16));
    sign->setAlignment(Qt::AlignTop);
    auto *note = new QLabel(recreateNoteText());
    note->setObjectName(u"recreateNote"_s);
    note->setWordWrap(true);
    info->addWidget(sign);
    info->addWidget(note, 1);
    layout->addLayout(info);
    if (m_mode == Mode::Edit)
        layout->addWidget(buildExportRow());
    buildQuestion(layout);
    m_status = noteLabel(QString());
    m_status->setObjectName(u"status"_s);
    m_status->hide();
    layout->addWidget(m_status);
    m_problem = new QLabel;
    m_problem->setObjectName(u"problem"_s);
    m_problem->setWordWrap(true);
    QPalette palette = m_problem->palette();
    palette.setColor(QPalette::WindowText, errorColor());
    m_problem->setPalette(palette);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *buttons = new QHBoxLayout;
    QPushButton *cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    cancel->setObjectName(u"cancel"_s);
    m_cancel = cancel;
    // Not the default button: an edit stops and deletes the container, so Return in a field
    // must not start it.
    m_apply = symbolButton(m_mode == Mode::Edit ? tr("Apply") : tr("Duplicate"),
                           m_mode == Mode::Edit ? u"checkmark"_s : u"doc.on.doc"_s);
    m_apply->setObjectName(u"apply"_s);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &EditContainerSheet::apply);
}

bool EditContainerSheet::isGone() const
{
    return !m_gone->isHidden();
}

void EditContainerSheet::setContainer(const ContainerListItem &container)
{
    m_container = container;
    m_name->setText(container.name);
    m_gone->hide();
    m_apply->setEnabled(!m_busy);
}

void EditContainerSheet::showGone()
{
    // While the tool works the container is away on purpose (deleted, then made again).
    if (m_busy)
        return;
    m_gone->show();
    m_apply->setEnabled(false);
}

QStringList EditContainerSheet::fieldTexts() const
{
    QStringList texts{m_nameField->text(), m_cpus->text(), m_memory->text(), m_executable->text(),
                      m_arguments->toPlainText()};
    // Each table's rows, with its row count: an added empty row is a change too.
    for (const SettingsTable *table : {m_ports, m_mounts, m_environment, m_labels, m_networks}) {
        const SettingsRowList rows = table->rows();
        texts.append(QString::number(rows.size()));
        for (const QStringList &row : rows)
            texts.append(row);
    }
    if (m_exportCheck)
        texts << (m_exportCheck->isChecked() ? u"export"_s : QString()) << m_exportPath->text();
    if (m_keepImage)
        texts.append(m_keepImage->isChecked() ? u"keep"_s : QString());
    return texts;
}

bool EditContainerSheet::hasChanges() const
{
    return fieldTexts() != m_openedWith;
}

void EditContainerSheet::reject()
{
    m_discard->closeOrAsk();
}

ConfirmationSheet *EditContainerSheet::discardQuestion() const
{
    return m_discard->question();
}

ContainerSettings EditContainerSheet::currentSettings(const QString &name) const
{
    ContainerSettings settings = containerSettings(m_container.raw);
    if (m_mode == Mode::Duplicate) {
        settings = duplicateSettings(std::move(settings), name);
        // A copy of a running container would take its host ports.
        if (isRunningContainer(m_container))
            settings.ports = withFreeHostPorts(settings.ports, takenHostPorts());
        return settings;
    }
    settings.name = name;
    return settings;
}

std::optional<QString> EditContainerSheet::fieldSettings(ContainerSettings *settings) const
{
    *settings = m_shown;
    settings->name = m_nameField->text().trimmed();
    if (auto problem = containerNameProblem(settings->name))
        return problem;
    settings->cpus = cpusText(m_cpus);
    settings->memory = m_memory->text().trimmed();
    if (auto problem = memoryProblem(settings->memory))
        return problem;
    settings->process.executable = m_executable->text().trimmed();
    const QString lines = m_arguments->toPlainText();
    if (lines != argumentLines(m_shown.process.arguments))
        settings->process.arguments = argumentsFromLines(lines);
    if (auto problem = readPortRows(m_ports->rows(), m_shown.ports, &settings->ports))
        return problem;
    if (auto problem = readMountRows(m_mounts->rows(), m_shown.mounts, &settings->mounts))
        return problem;
    if (auto problem = readEnvironmentRows(m_environment->rows(), &settings->environment))
        return problem;
    if (auto problem = readLabelRows(m_labels->rows(), &settings->labels))
        return problem;
    return readNetworkRows(m_networks->rows(), m_shown.networks, &settings->networks);
}

std::optional<QString> EditContainerSheet::editedSettings(ContainerSettings *settings) const
{
    ContainerSettings fields;
    if (auto problem = fieldSettings(&fields))
        return problem;
    // What the user changed comes from the fields; the rest from the container as it is now.
    *settings = currentSettings(fields.name);
    const auto take = [&](auto member) {
        if (fields.*member != m_shown.*member)
            (*settings).*member = fields.*member;
    };
    take(&ContainerSettings::cpus);
    take(&ContainerSettings::memory);
    take(&ContainerSettings::process);
    take(&ContainerSettings::ports);
    take(&ContainerSettings::mounts);
    take(&ContainerSettings::environment);
    take(&ContainerSettings::labels);
    take(&ContainerSettings::networks);
    if (m_keepImage && m_keepImage->isChecked())
        settings->image = m_keptImage;
    return std::nullopt;
}

void EditContainerSheet::apply()
{
    if (isGone() || m_busy)
        return;
    ContainerSettings settings;
    // The sheet stays open with what was typed and says what the tool would refuse.
    if (const auto problem = editedSettings(&settings)) {
        showProblem(*problem);
        return;
    }
    RecreateChoices choices;
    if (m_exportCheck && m_exportCheck->isChecked())
        choices.exportPath = m_exportPath->text();
    applyWith(std::move(settings), std::move(choices));
}

} // namespace moorline

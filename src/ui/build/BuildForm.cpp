/*
 * Turns the options of an image build into widgets and back: setRequest fills the form from a
 * BuildRequest, and request() reads one out of it. The folder, the Dockerfile path and
 * m_dockerfileChosen belong together; a change to them ends in readDockerfile, which offers the
 * file's arguments and stages again. m_offered remembers which arguments came from the file, so
 * that changedArguments can leave out those still at their default.
 */
#include "ui/build/BuildForm.h"

#include "registry/ImageReference.h"
#include "state/build/BuildRequestCheck.h"
#include "ui/build/KeyValueTable.h"
#include "ui/build/SecretsTable.h"
#include "ui/run/ResourceFields.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QLineEdit *field(const QString &name, const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Adding both to the row's layout makes the row their parent. The stretch of 1 gives spare width
// to the edit, so the button keeps its own size.
QWidget *withButton(QLineEdit *edit, QPushButton *button)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

// Splits at any run of commas and white space and drops empty parts: "web, a/b:1" gives "web" and
// "a/b:1", while ", ," gives an empty list. Tags and platforms are both read this way.
QStringList listOf(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(QRegularExpression(u"[,\\s]+"_s), Qt::SkipEmptyParts))
        items.append(item);
    return items;
}

} // namespace

BuildForm::BuildForm(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The source part has to come first: buildOptions ends in readDockerfile, which reads
    // m_dockerfile.
    layout->addWidget(buildSource());
    layout->addWidget(buildOptions());
    layout->addStretch(1);
}

QWidget *BuildForm::buildSource()
{
    auto *box = new QWidget;
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    m_context = field(u"contextFolder"_s, tr("The folder the build reads (drop one here)"));
    auto *chooseContext = new QPushButton(tr("Choose\u2026"));
    chooseContext->setObjectName(u"chooseFolder"_s);
    form->addRow(tr("Context folder:"), withButton(m_context, chooseContext));
    m_dockerfile = field(u"dockerfile"_s, tr("Dockerfile, else Containerfile, in the folder"));
    auto *chooseFile = new QPushButton(tr("Choose\u2026"));
    chooseFile->setObjectName(u"chooseDockerfile"_s);
    form->addRow(tr("Dockerfile:"), withButton(m_dockerfile, chooseFile));
    m_tags = field(u"tags"_s, tr("web, registry.example.com/web:1"));
    form->addRow(tr("Tags:"), m_tags);
    m_tagNote = new QLabel;
    m_tagNote->setObjectName(u"tagNote"_s);
    m_tagNote->setWordWrap(true);
    m_tagNote->setFont(captionFont());
    m_tagNote->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(QString(), m_tagNote);

    connect(chooseContext, &QPushButton::clicked, this, &BuildForm::chooseFolder);
    connect(chooseFile, &QPushButton::clicked, this, &BuildForm::chooseDockerfile);
    // textEdited fires for typing only, not for setText, so the setText calls in setContextFolder
    // and setDockerfile do not come back here.
    connect(m_context, &QLineEdit::textEdited, this, &BuildForm::setContextFolder);
    // Typing a path pins it against later folder changes; emptying the field unpins it, and the
    // next folder change fills in the file found there.
    connect(m_dockerfile, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_dockerfileChosen = !text.isEmpty();
        readDockerfile();
    });
    // textChanged also fires for setText, so the note follows the tags that setRequest puts in.
    connect(m_tags, &QLineEdit::textChanged, this, &BuildForm::updateTagNote);
    updateTagNote();
    return box;
}

QWidget *BuildForm::buildOptions()
{
    auto *box = new QWidget;
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    m_arguments = new KeyValueTable(tr("Argument"), tr("Value"));
    m_arguments->setObjectName(u"buildArguments"_s);
    form->addRow(tr("Build arguments:"), m_arguments);
    m_target = new QComboBox;
    m_target->setObjectName(u"target"_s);
    form->addRow(tr("Target stage:"), m_target);
    m_platforms = field(u"platforms"_s, tr("linux/arm64,linux/amd64 (the tool's default when empty)"));
    form->addRow(tr("Platforms:"), m_platforms);
    m_noCache = new QCheckBox(tr("No cache"));
    m_noCache->setObjectName(u"noCache"_s);
    m_pull = new QCheckBox(tr("Pull base images again"));
    m_pull->setObjectName(u"pullBase"_s);
    form->addRow(QString(), m_noCache);
    form->addRow(QString(), m_pull);
    m_labels = new KeyValueTable(tr("Label"), tr("Value"));
    m_labels->setObjectName(u"labels"_s);
    form->addRow(tr("Labels:"), m_labels);
    m_secrets = new SecretsTable;
    m_secrets->setObjectName(u"secrets"_s);
    form->addRow(tr("Secrets:"), m_secrets);
    m_cpus = cpusSpinBox(QString());
    m_cpus->setObjectName(u"builderCpus"_s);
    form->addRow(tr("Builder CPUs:"), m_cpus);
    m_memory = field(u"builderMemory"_s, tr("Default (2G, 4096M, …)"));
    form->addRow(tr("Builder memory:"), m_memory);
    form->addRow(QString(), memoryProblemLabel(m_memory));
    // With no path yet this finds no arguments or stages, but it gives the target list its "Last
    // stage" entry, which stands for an empty target.
    readDockerfile();
    return box;
}

void BuildForm::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Context Folder"), m_context->text());
    if (!folder.isEmpty())
        setContextFolder(folder);
}

void BuildForm::chooseDockerfile()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Dockerfile"), m_context->text());
    if (!file.isEmpty())
        setDockerfile(file);
}

void BuildForm::setContextFolder(const QString &folder)
{
    // While the user types, the field already holds this text; setting it again would move the
    // cursor to the end.
    if (m_context->text() != folder)
        m_context->setText(folder);
    // A Dockerfile the user picked survives a change of folder; otherwise the field follows what
    // locateDockerfile finds.
    if (!m_dockerfileChosen)
        m_dockerfile->setText(locateDockerfile(folder));
    readDockerfile();
}

void BuildForm::setDockerfile(const QString &path)
{
    // setText does not trigger the textEdited handler, so the flag and the new reading are done
    // here. An empty path counts as not chosen.
    m_dockerfileChosen = !path.isEmpty();
    m_dockerfile->setText(path);
    readDockerfile();
}

QString BuildForm::dockerfilePath() const
{
    return m_dockerfile->text().trimmed();
}

// Offers the Dockerfile's ARG lines and stages; a file the tool would refuse is not read.
void BuildForm::readDockerfile()
{
    // The outline stays empty when there is no path, the file is too large or it cannot be opened;
    // the rows and stages offered from the earlier file then go away.
    DockerfileOutline outline;
    QFile file(dockerfilePath());
    if (!dockerfilePath().isEmpty() && file.size() < dockerfileSizeLimit && file.open(QIODevice::ReadOnly))
        outline = readDockerfileOutline(QString::fromUtf8(file.readAll()));
    // Rows the user added stay; the offered ones follow the file.
    QList<std::pair<QString, QString>> added;
    // m_offered still describes the file read before, which is what tells offered rows from added
    // ones, so it may be replaced only after this loop. Rows with neither name nor value are
    // dropped.
    for (int row = 0; row < m_arguments->table()->rowCount(); ++row) {
        const QString key = m_arguments->key(row);
        const bool offered = std::any_of(m_offered.cbegin(), m_offered.cend(),
                                         [&](const DockerfileArgument &a) { return a.name == key; });
        if (!offered && !(key.isEmpty() && m_arguments->value(row).isEmpty()))
            added.append({key, m_arguments->value(row)});
    }
    m_offered = outline.arguments;
    m_arguments->clear();
    for (const DockerfileArgument &argument : std::as_const(m_offered))
        m_arguments->addRow(argument.name, argument.defaultValue);
    for (const auto &[key, value] : std::as_const(added))
        m_arguments->addRow(key, value);
    // Remembered by stage name, as the refill can change the indexes. If the new file has no such
    // stage, findData gives -1 and max turns that into 0, the "Last stage" entry.
    const QString target = m_target->currentData().toString();
    m_target->clear();
    m_target->addItem(tr("Last stage"), QString());
    for (const QString &stage : std::as_const(outline.stages))
        m_target->addItem(stage, stage);
    m_target->setCurrentIndex(std::max(0, m_target->findData(target)));
}

void BuildForm::updateTagNote()
{
    // The first tag that cannot be normalized takes over the whole note and ends the check.
    // Otherwise a single name that fails isRegistryComponent is enough to add the hint about
    // pushing.
    QStringList normalized;
    bool unpushable = false;
    for (const QString &tag : listOf(m_tags->text())) {
        const auto name = normalizedBuildTag(tag);
        if (!name) {
            m_tagNote->setText(tr("\u201c%1\u201d is not a valid tag.").arg(tag));
            return;
        }
        normalized.append(*name);
        unpushable |= !isRegistryComponent(*name);
    }
    QString note = normalized.isEmpty() ? tr("Without a tag the image gets a random name.")
                                        : tr("Tagged %1.").arg(normalized.join(u", "_s));
    if (unpushable)
        note += u' ' + tr("A tag without a registry host cannot be pushed until it is tagged with one "
                          "(registry.example.com/web:1).");
    m_tagNote->setText(note);
}

// The arguments to send: rows the user added, and offered ones whose value differs from the
// Dockerfile's default (an ARG without a default stays unset while its value is empty).
QStringList BuildForm::changedArguments() const
{
    // With ARG VERSION=1 in the file, the row VERSION with value 1 is left out; once edited to 2
    // it is sent as "VERSION=2".
    QStringList result;
    for (int row = 0; row < m_arguments->table()->rowCount(); ++row) {
        const QString key = m_arguments->key(row);
        const QString value = m_arguments->value(row);
        if (key.isEmpty() && value.isEmpty())
            continue;
        const auto offered = std::find_if(m_offered.cbegin(), m_offered.cend(),
                                          [&](const DockerfileArgument &a) { return a.name == key; });
        if (offered != m_offered.cend() && value == offered->defaultValue)
            continue;
        result.append(key + u'=' + value);
    }
    return result;
}

void BuildForm::setRequest(const BuildRequest &request)
{
    // The order matters. Clearing the flag lets the folder bring its own Dockerfile, a Dockerfile
    // named in the request then overrides it, and both steps rebuild the argument rows and stages
    // that the code below looks up.
    m_dockerfileChosen = false;
    setContextFolder(request.contextFolder);
    if (!request.dockerfile.isEmpty())
        setDockerfile(request.dockerfile);
    m_tags->setText(request.tags.join(u", "_s));
    // Offered arguments take the request's value; the others are rows of their own.
    for (const QString &pair : request.buildArguments) {
        // Only the first equals sign separates: "OPTS=a=b" gives the key "OPTS" and the value
        // "a=b".
        const QString key = pair.section(u'=', 0, 0);
        const QString value = pair.section(u'=', 1);
        bool offered = false;
        for (int row = 0; row < m_arguments->table()->rowCount(); ++row) {
            // A table cell may have no item, and item() then returns null; such a row does not
            // count as a match, and the pair gets a row of its own.
            if (m_arguments->key(row) == key && m_arguments->table()->item(row, 1)) {
                m_arguments->table()->item(row, 1)->setText(value);
                offered = true;
            }
        }
        if (!offered)
            m_arguments->addRow(key, value);
    }
    m_target->setCurrentIndex(std::max(0, m_target->findData(request.target)));
    m_platforms->setText(request.platforms.join(u','));
    m_noCache->setChecked(request.noCache);
    m_pull->setChecked(request.pull);
    m_labels->clear();
    for (const QString &label : request.labels)
        m_labels->addRow(label.section(u'=', 0, 0), label.section(u'=', 1));
    m_secrets->clear();
    for (const BuildSecret &secret : request.secrets)
        m_secrets->addRow(secret.id, !secret.file.isEmpty(),
                          secret.file.isEmpty() ? secret.environmentVariable : secret.file);
    m_cpus->setValue(std::max(0, request.builderCpus));
    m_memory->setText(request.builderMemory);
}

// The dockerfile member stays empty while the field merely shows the file found in the folder. A
// picked relative path such as "other/Dockerfile" is made absolute against this process's working
// folder.
BuildRequest BuildForm::request() const
{
    BuildRequest request;
    request.contextFolder = m_context->text().trimmed();
    // The tool reads -f against its own working folder: a chosen file goes as a full path.
    if (m_dockerfileChosen || dockerfilePath() != locateDockerfile(request.contextFolder))
        request.dockerfile =
            dockerfilePath().isEmpty() ? QString() : QFileInfo(dockerfilePath()).absoluteFilePath();
    // Tags go out as typed; the normalized names appear only in the note.
    request.tags = listOf(m_tags->text());
    request.buildArguments = changedArguments();
    request.target = m_target->currentData().toString();
    request.platforms = listOf(m_platforms->text());
    request.noCache = m_noCache->isChecked();
    request.pull = m_pull->isChecked();
    request.labels = m_labels->pairs();
    request.secrets = m_secrets->secrets();
    // toInt gives 0 for text that is not a number, so an empty text becomes 0 here.
    request.builderCpus = cpusText(m_cpus).toInt();
    request.builderMemory = m_memory->text().trimmed();
    return request;
}

} // namespace moorline

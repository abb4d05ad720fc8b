// The edit sheet's run of the tool and its answers: the work shown while it lasts, a failure
// or a question in the sheet, the copy of the container's files, the image and port choices.
#include "ui/containers/EditContainerSheet.h"

#include "state/containers/ContainersArea.h"
#include "state/images/ImagesArea.h"
#include "state/run/HomePaths.h"
#include "state/run/RecreatePlan.h"
#include "state/run/RunImageArea.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString shortDigest(const QString &digest)
{
    return digest.section(u':', 0, 0) + u':' + digest.section(u':', 1).left(12);
}

QString portList(const QList<PublishedPort> &ports)
{
    QStringList texts;
    for (const PublishedPort &port : ports)
        texts.append(port.hostPort);
    return texts.join(u", "_s);
}

} // namespace

QString EditContainerSheet::keptImageReference(const ContainerListItem &container,
                                               const QList<ImageListItem> &images)
{
    const std::optional<QString> running = containerImageDigest(container.raw);
    if (!running || container.image.isEmpty() || container.image.contains(u'@'))
        return {};
    for (const ImageListItem &image : images) {
        if (image.reference != container.image)
            continue;
        const std::optional<QString> tagged = listedImageDigest(image);
        if (tagged && *tagged != *running)
            return referenceByDigest(container.image, *running);
        return {};
    }
    return {};
}

QList<PublishedPort> EditContainerSheet::takenHostPorts() const
{
    QList<PublishedPort> taken;
    for (const ContainerListItem &container : m_runImage->listedContainers()) {
        if (isRunningContainer(container))
            taken += containerPublishedPorts(container.raw);
    }
    return taken;
}

QString EditContainerSheet::recreateNoteText() const
{
    if (m_mode == Mode::Edit)
        return tr("Apply checks the new settings with the container tool first, then stops, deletes and "
                  "creates the container again with them. Should that fail, the container is created again "
                  "as it was. Volumes and bind-mounted folders keep their data, but deleting the container "
                  "removes its own disk: every file it wrote anywhere else is lost, and so is its log.");
    QString text = tr("Creates a new container with these settings, not started; %1 is left as it is. Named "
                      "volumes are shared with it, anonymous ones are new.")
                       .arg(m_container.name);
    const QList<PublishedPort> original = containerSettings(m_container.raw).ports;
    if (isRunningContainer(m_container) && m_shown.ports != original)
        text += u' ' + tr("Host ports %1 are in use, so the copy is offered %2.")
                           .arg(portList(original), portList(m_shown.ports));
    return text;
}

QWidget *EditContainerSheet::buildImageChoice()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto *note =
        new QLabel(tr("%1 now names a newer image than the one this container runs.").arg(m_container.image));
    note->setObjectName(u"newerImageNote"_s);
    note->setWordWrap(true);
    const QString running = m_keptImage.section(u'@', 1);
    m_keepImage = new QRadioButton(tr("Keep the image it runs (%1)").arg(shortDigest(running)));
    m_keepImage->setObjectName(u"keepImage"_s);
    m_newerImage = new QRadioButton(tr("Use the newer image"));
    m_newerImage->setObjectName(u"newerImage"_s);
    m_keepImage->setChecked(true);
    column->addWidget(note);
    column->addWidget(m_keepImage);
    column->addWidget(m_newerImage);
    return box;
}

QWidget *EditContainerSheet::buildExportRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_exportCheck = new QCheckBox(tr("Keep a copy of the container's files first"));
    m_exportCheck->setObjectName(u"exportCheck"_s);
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyy-MM-dd-HHmm"_s);
    m_exportPath =
        new QLineEdit(QDir::homePath() + u'/' + containerKey(m_container) + u"-files-"_s + stamp + u".tar"_s);
    m_exportPath->setObjectName(u"exportPath"_s);
    m_exportPath->setEnabled(false);
    QPushButton *choose = symbolButton(tr("Choose…"), u"folder"_s);
    choose->setObjectName(u"chooseExportFile"_s);
    choose->setEnabled(false);
    line->addWidget(m_exportCheck);
    line->addWidget(m_exportPath, 1);
    line->addWidget(choose);
    connect(m_exportCheck, &QCheckBox::toggled, m_exportPath, &QWidget::setEnabled);
    connect(m_exportCheck, &QCheckBox::toggled, choose, &QWidget::setEnabled);
    connect(choose, &QPushButton::clicked, this, &EditContainerSheet::chooseExportFile);
    return row;
}

void EditContainerSheet::chooseExportFile()
{
    // The sheet refuses a file that exists (the tool would replace it), so the dialog does not ask.
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Copy of the Container's Files"), expandHome(m_exportPath->text()),
        tr("Tar archives (*.tar)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        m_exportPath->setText(path);
}

void EditContainerSheet::buildQuestion(QVBoxLayout *layout)
{
    m_questionBox = new QWidget;
    auto *column = new QVBoxLayout(m_questionBox);
    column->setContentsMargins(0, 0, 0, 0);
    m_question = new QLabel;
    m_question->setObjectName(u"question"_s);
    m_question->setWordWrap(true);
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *answers = new QHBoxLayout;
    m_back = symbolButton(tr("Back"), u"arrow.uturn.backward"_s);
    m_back->setObjectName(u"back"_s);
    m_goOn = symbolButton(QString(), u"checkmark"_s);
    m_goOn->setObjectName(u"goOn"_s);
    answers->addStretch(1);
    answers->addWidget(m_back);
    answers->addWidget(m_goOn);
    column->addWidget(m_question);
    column->addLayout(answers);
    m_questionBox->hide();
    layout->addWidget(m_questionBox);
    connect(m_back, &QPushButton::clicked, this, &EditContainerSheet::hideQuestion);
    connect(m_goOn, &QPushButton::clicked, this, [this] {
        const std::function<void()> onGoOn = std::move(m_onGoOn);
        hideQuestion();
        if (onGoOn)
            onGoOn();
    });
}

void EditContainerSheet::ask(const QString &question, const QString &goOn, std::function<void()> onGoOn)
{
    m_question->setText(question);
    m_goOn->setText(goOn);
    m_onGoOn = std::move(onGoOn);
    m_questionBox->show();
    m_apply->setEnabled(false);
}

void EditContainerSheet::hideQuestion()
{
    m_onGoOn = nullptr;
    m_questionBox->hide();
    m_apply->setEnabled(!m_busy && !isGone());
}

void EditContainerSheet::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_problem->show();
}

void EditContainerSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_tabs->setEnabled(!busy);
    if (m_exportCheck)
        m_exportCheck->parentWidget()->setEnabled(!busy);
    m_apply->setEnabled(!busy && !isGone());
    // Closing leaves the tool at work; the console tells how it ended.
    m_cancel->setText(busy ? tr("Close") : tr("Cancel"));
    m_status->setText(m_mode == Mode::Edit ? tr("Making the container again with the new settings…")
                                           : tr("Creating the copy…"));
    m_status->setVisible(busy);
    if (busy)
        m_problem->hide();
}

QCoro::Task<> EditContainerSheet::applyWith(ContainerSettings settings, RecreateChoices choices)
{
    QPointer<EditContainerSheet> self(this);
    RunImageArea *area = m_runImage;
    const ContainerListItem container = m_container;
    const bool edit = m_mode == Mode::Edit;
    setBusy(true);
    // Two statements: GCC 12 destroys the result of a co_await in a conditional expression twice.
    RecreateOutcome outcome;
    if (edit)
        outcome = co_await area->editContainer(container, settings, choices);
    else
        outcome = co_await area->duplicateContainer(settings, choices);
    if (!self)
        co_return;
    setBusy(false);
    switch (outcome.kind) {
    case RecreateOutcome::Kind::Done:
        accept();
        break;
    case RecreateOutcome::Kind::Failed:
        showProblem(outcome.message);
        break;
    case RecreateOutcome::Kind::FoldersMissing:
        ask(outcome.message, outcome.missingFolders.size() == 1 ? tr("Create Folder") : tr("Create Folders"),
            [this, settings, choices]() mutable {
                choices.createMissingFolders = true;
                applyWith(settings, choices);
            });
        break;
    case RecreateOutcome::Kind::ExportFailed:
        ask(outcome.message, tr("Go On Without a Copy"), [this, settings, choices]() mutable {
            choices.exportPath.clear();
            applyWith(settings, choices);
        });
        break;
    }
}

} // namespace moorline

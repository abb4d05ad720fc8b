/*
 * Runs a dialog with two pages, the options in m_form and the steps of the build in m_stepsView.
 * startBuild checks the form's request, turns to the steps and hands the request to BuildArea;
 * showForm turns back. The page shown and the area's state together decide which buttons are
 * visible, so updateButtons has to follow a change of either. m_initial holds the request to
 * compare with on closing, so changed options are not dropped without a question.
 */
#include "ui/build/BuildSheet.h"

#include "state/build/BuildArea.h"
#include "state/build/BuildRequestCheck.h"
#include "ui/build/BuildForm.h"
#include "ui/build/BuildStepsView.h"
#include "ui/widgets/DiscardQuestion.h"
#include "ui/widgets/Widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// The first local folder among dropped URLs, or empty.
QString droppedFolder(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    // Files and remote URLs are passed over: dropping notes.txt together with the folder src gives
    // src.
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

BuildSheet::BuildSheet(BuildArea *build, QWidget *parent) : QDialog(parent), m_build(build)
{
    setWindowTitle(tr("Build Image"));
    setMinimumSize(760, 560);
    setAcceptDrops(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(headlineLabel(tr("Build Image")));
    m_pages = new QStackedWidget;
    m_form = new BuildForm;
    m_formPage = new QScrollArea;
    m_formPage->setWidget(m_form);
    m_formPage->setWidgetResizable(true);
    m_formPage->setFrameShape(QFrame::NoFrame);
    m_stepsView = new BuildStepsView(build);
    // Starts from the Dockerfile found in the folder of the area's request; one named in the
    // request replaces it.
    m_stepsView->setDockerfile(locateDockerfile(build->request().contextFolder));
    if (!build->request().dockerfile.isEmpty())
        m_stepsView->setDockerfile(build->request().dockerfile);
    m_pages->addWidget(m_formPage);
    m_pages->addWidget(m_stepsView);
    layout->addWidget(m_pages, 1);
    m_problem = goneLabel(QString()); // red, wrapped, hidden until there is something to say
    m_problem->setObjectName(u"buildProblem"_s);
    layout->addWidget(m_problem);
    layout->addLayout(buildButtons());
    // A build that runs or ran is shown; "New Build…" goes back to the options.
    m_pages->setCurrentWidget(build->outcome() == BuildOutcome::None ? static_cast<QWidget *>(m_formPage)
                                                                     : m_stepsView);
    connect(build, &BuildArea::isBuildingChanged, this, &BuildSheet::updateButtons);
    connect(build, &BuildArea::outcomeChanged, this, &BuildSheet::updateButtons);
    updateButtons();
    // Read back from the form rather than assumed empty, so the widgets' own starting values do
    // not count as changes.
    m_initial = m_form->request();
    // Only the options page holds anything to lose: the steps stay with the build.
    m_discard = new DiscardQuestion(
        this, [this] { return !showsSteps() && m_form->request() != m_initial; },
        [this] { QDialog::reject(); });
}

// The baseline is what the form gives back, not the request passed in: an argument equal to its
// ARG default, for one, is left out by the form and would look like a change.
void BuildSheet::showRequest(const BuildRequest &request)
{
    m_form->setRequest(request);
    m_initial = m_form->request();
    m_problem->hide();
    showForm();
}

// m_initial is left alone, so a new folder taken this way counts as a change on closing.
void BuildSheet::takeFolder(const QString &folder)
{
    m_form->setContextFolder(folder);
    showForm();
}

// Escape and the window's close button arrive here too. The discard callback names QDialog::reject
// explicitly, which closes the sheet without asking again.
void BuildSheet::reject()
{
    m_discard->closeOrAsk();
}

ConfirmationSheet *BuildSheet::discardConfirmation() const
{
    return m_discard->question();
}

QLayout *BuildSheet::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    m_close = symbolButton(tr("Close"), u"xmark"_s);
    m_close->setObjectName(u"close"_s);
    m_newBuild = symbolButton(tr("New Build\u2026"), u"plus.circle"_s);
    m_newBuild->setObjectName(u"newBuild"_s);
    m_cancelBuild = symbolButton(tr("Cancel Build"), u"stop.circle"_s);
    m_cancelBuild->setObjectName(u"cancelBuild"_s);
    m_run = symbolButton(tr("Run\u2026"), u"play.circle"_s);
    m_run->setObjectName(u"run"_s);
    m_start = symbolButton(tr("Build"), u"wrench.and.screwdriver"_s);
    m_start->setObjectName(u"build"_s);
    m_start->setDefault(true);
    buttons->addWidget(m_close);
    buttons->addStretch(1);
    for (QPushButton *button : {m_newBuild, m_cancelBuild, m_run, m_start})
        buttons->addWidget(button);
    // reject is virtual, so this reaches BuildSheet::reject and its question.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_newBuild, &QPushButton::clicked, this, &BuildSheet::showForm);
    connect(m_cancelBuild, &QPushButton::clicked, m_build, &BuildArea::cancel);
    connect(m_run, &QPushButton::clicked, this, [this] {
        if (!m_build->builtTags().isEmpty())
            Q_EMIT runRequested(m_build->builtTags().constFirst());
    });
    connect(m_start, &QPushButton::clicked, this, &BuildSheet::startBuild);
    return buttons;
}

bool BuildSheet::showsSteps() const
{
    return m_pages->currentWidget() == m_stepsView;
}

void BuildSheet::startBuild()
{
    // The problem line is set even when there is none, which hides the message of an earlier
    // attempt. While another build runs, the request is not started and the options stay on
    // screen.
    const BuildRequest request = m_form->request();
    const QString problem = buildRequestProblem(request);
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    if (!problem.isEmpty() || m_build->isBuilding())
        return;
    m_stepsView->setDockerfile(m_form->dockerfilePath());
    m_pages->setCurrentWidget(m_stepsView);
    // The build outlives the sheet: the area owns it.
    m_build->build(request);
    updateButtons();
}

void BuildSheet::showForm()
{
    // Switching pages sends no signal from BuildArea, so the buttons are refreshed here.
    m_pages->setCurrentWidget(m_formPage);
    updateButtons();
}

// The options page shows Build, disabled while a build runs. The steps page shows Cancel Build
// during a build and New Build otherwise, with Run added after a success that left at least one
// tag.
void BuildSheet::updateButtons()
{
    const bool steps = showsSteps();
    const bool building = m_build->isBuilding();
    m_start->setVisible(!steps);
    m_start->setEnabled(!building);
    m_newBuild->setVisible(steps && !building);
    m_cancelBuild->setVisible(steps && building);
    m_run->setVisible(steps && m_build->outcome() == BuildOutcome::Succeeded &&
                      !m_build->builtTags().isEmpty());
}

void BuildSheet::dragEnterEvent(QDragEnterEvent *event)
{
    if (!showsSteps() && !droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void BuildSheet::dropEvent(QDropEvent *event)
{
    // Tests the same two conditions as on entering, so a drop cannot change the options while the
    // steps are shown.
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty() || showsSteps())
        return;
    takeFolder(folder);
    event->acceptProposedAction();
}

} // namespace moorline

#include "ui/build/BuildStepsView.h"

#include "state/build/BuildArea.h"
#include "ui/widgets/Widgets.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

enum Column { NumberColumn, NameColumn, StateColumn, TimeColumn };

QString stateText(BuildStepState state)
{
    switch (state) {
    case BuildStepState::Running:
        return BuildStepsView::tr("running");
    case BuildStepState::Done:
        return BuildStepsView::tr("done");
    case BuildStepState::Cached:
        return BuildStepsView::tr("cached");
    case BuildStepState::Error:
        return BuildStepsView::tr("error");
    case BuildStepState::Cancelled:
        return BuildStepsView::tr("cancelled");
    }
    return {};
}

bool atEnd(const QScrollBar *bar)
{
    return bar->value() >= bar->maximum();
}

// The line of a Dockerfile (counted from 1), or empty.
QString dockerfileLine(const QString &path, int number)
{
    QFile file(path);
    if (number < 1 || !file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    return number <= lines.size() ? QString::fromUtf8(lines.at(number - 1)).trimmed() : QString();
}

} // namespace

BuildStepsView::BuildStepsView(BuildArea *build, QWidget *parent) : QWidget(parent), m_build(build)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal);
    m_steps = new QTreeWidget;
    m_steps->setObjectName(u"steps"_s);
    m_steps->setHeaderLabels({tr("#"), tr("Step"), tr("State"), tr("Time")});
    m_steps->setUniformRowHeights(true);
    m_steps->header()->setStretchLastSection(false);
    m_steps->header()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_steps->header()->resizeSection(NumberColumn, 48);
    m_steps->header()->resizeSection(StateColumn, 80);
    m_steps->header()->resizeSection(TimeColumn, 60);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(u"rawLog"_s);
    m_log->setReadOnly(true);
    m_log->setFont(monospaceCaptionFont());
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setMaximumBlockCount(20000); // the newest lines; the whole log stays in the area
    splitter->addWidget(m_steps);
    splitter->addWidget(m_log);
    splitter->setSizes({420, 380});
    layout->addWidget(splitter, 1);
    m_error = goneLabel(QString()); // red, wrapped, hidden until there is something to say
    m_error->setObjectName(u"buildError"_s);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);
    connect(build, &BuildArea::progressChanged, this, &BuildStepsView::update);
    connect(build, &BuildArea::outcomeChanged, this, &BuildStepsView::showOutcome);
    update();
    showOutcome();
}

void BuildStepsView::update()
{
    if (m_build->rawLog().size() < m_logShown) { // a new build
        m_steps->clear();
        m_linesShown.clear();
        m_log->clear();
        m_logShown = 0;
    }
    updateLog();
    const bool following = atEnd(m_steps->verticalScrollBar());
    const QList<BuildStep> &steps = m_build->progress().steps();
    for (int i = 0; i < steps.size(); ++i)
        updateStep(i, steps.at(i));
    if (following)
        m_steps->scrollToBottom();
    if (!m_build->isBuilding())
        showOutcome();
}

void BuildStepsView::updateLog()
{
    const QString &log = m_build->rawLog();
    if (log.size() == m_logShown)
        return;
    QScrollBar *bar = m_log->verticalScrollBar();
    const bool following = atEnd(bar);
    const int kept = bar->value();
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    end.insertText(log.mid(m_logShown));
    m_logShown = log.size();
    bar->setValue(following ? bar->maximum() : kept);
}

void BuildStepsView::updateStep(int index, const BuildStep &step)
{
    QTreeWidgetItem *item = m_steps->topLevelItem(index);
    if (!item) {
        item = new QTreeWidgetItem(m_steps);
        item->setText(NumberColumn, QString::number(step.number));
        item->setText(NameColumn, step.name);
        item->setToolTip(NameColumn, step.name);
        m_linesShown.append(0);
    }
    item->setText(StateColumn, stateText(step.state));
    item->setText(TimeColumn, step.seconds ? QString::number(*step.seconds, 'f', 1) + u's' : QString());
    if (step.state == BuildStepState::Error) {
        for (int column = NumberColumn; column <= TimeColumn; ++column)
            item->setForeground(column, errorColor());
    }
    const qsizetype total = step.droppedOutput + step.output.size();
    const qsizetype fresh = std::min(total - m_linesShown[index], step.output.size());
    for (qsizetype i = step.output.size() - fresh; i < step.output.size(); ++i) {
        auto *line = new QTreeWidgetItem(item);
        line->setText(NameColumn, step.output.at(i));
        line->setFont(NameColumn, monospaceCaptionFont());
    }
    while (item->childCount() > step.output.size())
        delete item->takeChild(0);
    m_linesShown[index] = total;
}

void BuildStepsView::showOutcome()
{
    const BuildProgress &progress = m_build->progress();
    QString text;
    if (m_build->outcome() == BuildOutcome::Failed) {
        text = progress.errorLine().isEmpty() ? tr("The build failed.") : progress.errorLine();
        if (const auto line = progress.dockerfileErrorLine()) {
            const QString source = dockerfileLine(m_dockerfile, *line);
            text += u'\n' + (source.isEmpty() ? tr("Dockerfile line %1").arg(*line)
                                              : tr("Dockerfile line %1: %2").arg(*line).arg(source));
        }
    } else if (m_build->outcome() == BuildOutcome::Cancelled) {
        text = tr("The build was cancelled.");
    }
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    const qsizetype failed = progress.failedStep();
    if (failed >= 0 && failed < m_steps->topLevelItemCount()) {
        QTreeWidgetItem *item = m_steps->topLevelItem(int(failed));
        item->setExpanded(true);
        m_steps->setCurrentItem(item);
        m_steps->scrollToItem(item->childCount() > 0 ? item->child(item->childCount() - 1) : item);
    }
}

} // namespace moorline

/*
 * Shows the builds kept in BuildHistory with their logs, and the state of the builder with its
 * controls. Actions go to m_history, m_builds or m_builder, and their signals or the callbacks
 * given to runFromButton bring the display up to date. A list row carries its record's id, and
 * records are looked up by the ids from selectedIds. Buttons are found by object name, so they
 * must be in the sheet's layout before reload or showBuilder first runs.
 */
#include "ui/build/BuildHistorySheet.h"

#include "state/build/BuildHistory.h"
#include "state/build/BuilderArea.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/Widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

QString outcomeText(BuildOutcome outcome)
{
    switch (outcome) {
    case BuildOutcome::Succeeded:
        return BuildHistorySheet::tr("Succeeded");
    case BuildOutcome::Cancelled:
        return BuildHistorySheet::tr("Cancelled");
    // Anything but success and cancellation reads as failed, including values added to the enum
    // later.
    default:
        return BuildHistorySheet::tr("Failed");
    }
}

QString durationText(qint64 ms)
{
    // Below a minute one decimal is shown, so 12,340 ms gives 12.3 s. From there on whole seconds
    // are cut off, not rounded: 125,900 ms gives 2 min and 125 % 60 = 5 s.
    if (ms < 60'000)
        return QLocale().toString(ms / 1000.0, 'f', 1) + u" s"_s;
    return BuildHistorySheet::tr("%1 min %2 s").arg(ms / 60'000).arg((ms / 1000) % 60);
}

QPushButton *namedButton(const QString &name, const QString &text, const QString &symbol)
{
    QPushButton *button = symbolButton(text, symbol);
    button->setObjectName(name);
    return button;
}

} // namespace

// The three pointers refer to objects the sheet does not own, which must outlive it.
BuildHistorySheet::BuildHistorySheet(ContainerViewModel *model, QWidget *parent)
    : QDialog(parent), m_history(&model->buildHistory()), m_builds(&model->buildArea()),
      m_builder(&model->builderArea())
{
    setWindowTitle(tr("Build History"));
    resize(820, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(headlineLabel(tr("Build History")));
    m_notice = new QLabel;
    m_notice->setObjectName(u"historyNotice"_s);
    m_notice->setWordWrap(true);
    m_notice->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_notice);

    m_list = new QTreeWidget;
    m_list->setObjectName(u"builds"_s);
    m_list->setHeaderLabels({tr("Outcome"), tr("Tags"), tr("When"), tr("Duration")});
    m_list->setRootIsDecorated(false);
    // Several builds can be selected for deletion, while rebuilding takes exactly one.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->header()->resizeSection(0, 100);
    m_list->header()->resizeSection(1, 300);
    m_list->header()->resizeSection(2, 180);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(u"buildLog"_s);
    m_log->setReadOnly(true);
    m_log->setFont(monospaceCaptionFont());
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(m_list);
    split->addWidget(m_log);
    layout->addWidget(split, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *rebuild = namedButton(u"rebuild"_s, tr("Rebuild"), u"arrow.clockwise"_s);
    QPushButton *remove = namedButton(u"delete"_s, tr("Delete"), u"trash"_s);
    QPushButton *removeAll = namedButton(u"deleteAll"_s, tr("Delete All"), u"trash"_s);
    QPushButton *close = namedButton(u"close"_s, tr("Close"), u"xmark"_s);
    for (QPushButton *b : {rebuild, remove, removeAll})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    layout->addWidget(buildRosettaOffer());
    layout->addWidget(buildBuilderRow());

    connect(rebuild, &QPushButton::clicked, this, &BuildHistorySheet::rebuild);
    connect(remove, &QPushButton::clicked, this, &BuildHistorySheet::deleteSelected);
    // Nothing is taken out of the list here; it is refilled when BuildHistory sends changed.
    connect(removeAll, &QPushButton::clicked, this, [this] { m_history->clear(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &BuildHistorySheet::showSelected);
    connect(m_history, &BuildHistory::changed, this, &BuildHistorySheet::reload);
    connect(m_builds, &BuildArea::isBuildingChanged, this, &BuildHistorySheet::updateButtons);
    connect(m_builder, &BuilderArea::statusChanged, this, &BuildHistorySheet::showBuilder);
    connect(m_builder, &BuilderArea::rosettaFixOfferedChanged, this,
            [this] { m_rosettaOffer->setVisible(m_builder->rosettaFixOffered()); });
    // Runs after the connections and after the buttons are in place, because reload ends in
    // updateButtons, which looks them up by name.
    reload();
    showBuilder();
    // The call above shows the status already held; this one asks for a fresh status and shows it
    // when the callback runs.
    runFromButton(button(u"builderStart"_s), m_builder->refreshStatus(), [this] { showBuilder(); });
}

QWidget *BuildHistorySheet::buildRosettaOffer()
{
    m_rosettaOffer = new QWidget;
    m_rosettaOffer->setObjectName(u"rosettaOffer"_s);
    auto *row = new QHBoxLayout(m_rosettaOffer);
    row->setContentsMargins(0, 0, 0, 0);
    auto *text = new QLabel(tr("The build failed because the builder could not have Rosetta. Turn Rosetta "
                               "off for builds (rosetta = false in config.toml) and delete the builder, "
                               "so the next build creates it anew?"));
    text->setWordWrap(true);
    QPushButton *fix = namedButton(u"turnOffRosetta"_s, tr("Turn Off Rosetta"), u"wrench.and.screwdriver"_s);
    row->addWidget(text, 1);
    row->addWidget(fix);
    // The button goes to runFromButton together with the work it starts, and the callback redraws
    // the builder line. The builder's Start, Stop and Delete buttons work the same way.
    connect(fix, &QPushButton::clicked, this,
            [this, fix] { runFromButton(fix, m_builder->turnOffRosetta(), [this] { showBuilder(); }); });
    m_rosettaOffer->setVisible(m_builder->rosettaFixOffered());
    return m_rosettaOffer;
}

QWidget *BuildHistorySheet::buildBuilderRow()
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 6, 0, 0);
    m_builderLine = new QLabel;
    m_builderLine->setObjectName(u"builderStatus"_s);
    m_builderLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPushButton *start = namedButton(u"builderStart"_s, tr("Start"), u"play.circle"_s);
    QPushButton *stop = namedButton(u"builderStop"_s, tr("Stop"), u"stop.circle"_s);
    QPushButton *remove = namedButton(u"builderDelete"_s, tr("Delete"), u"trash"_s);
    row->addWidget(new QLabel(tr("Builder:")));
    row->addWidget(m_builderLine, 1);
    for (QPushButton *b : {start, stop, remove})
        row->addWidget(b);
    connect(start, &QPushButton::clicked, this,
            [this, start] { runFromButton(start, m_builder->start(), [this] { showBuilder(); }); });
    connect(stop, &QPushButton::clicked, this,
            [this, stop] { runFromButton(stop, m_builder->stop(), [this] { showBuilder(); }); });
    connect(remove, &QPushButton::clicked, this, &BuildHistorySheet::deleteBuilder);
    return box;
}

// Searches all descendants and returns null for an unknown name. The callers here use the result
// directly, so a name must match one given to namedButton.
QPushButton *BuildHistorySheet::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

void BuildHistorySheet::reload()
{
    // Taken before clear() destroys the items, so that the same builds can be selected again after
    // the refill.
    const QStringList selected = selectedIds();
    m_list->clear();
    for (const BuildRecord &record : m_history->records()) {
        const QString tags =
            record.request.tags.isEmpty() ? tr("(no tag)") : record.request.tags.join(u", "_s);
        auto *item = new QTreeWidgetItem(
            m_list, {outcomeText(record.outcome), tags,
                     QLocale().toString(record.started.toLocalTime(), QLocale::ShortFormat),
                     durationText(record.durationMs)});
        // selectedIds reads the id back from this column and role; the two places must agree.
        item->setData(0, Qt::UserRole, record.id);
        if (record.outcome == BuildOutcome::Failed)
            item->setForeground(0, errorColor());
        item->setSelected(selected.contains(record.id));
    }
    // On first opening, or when the selected builds are gone, the first row is selected so that a
    // log is shown.
    if (m_list->selectedItems().isEmpty() && m_list->topLevelItemCount() > 0)
        m_list->topLevelItem(0)->setSelected(true);
    // An empty history has its own text; otherwise the line shows the history's notice and hides
    // when that is empty.
    m_notice->setText(m_history->records().isEmpty() ? tr("No builds yet.") : m_history->notice());
    m_notice->setVisible(!m_notice->text().isEmpty());
    // Called outright because an empty list may send no selection signal, and the log and buttons
    // must still be brought up to date.
    showSelected();
}

QStringList BuildHistorySheet::selectedIds() const
{
    QStringList ids;
    for (const QTreeWidgetItem *item : m_list->selectedItems())
        ids.append(item->data(0, Qt::UserRole).toString());
    return ids;
}

void BuildHistorySheet::showSelected()
{
    // With several builds selected, the log of the first id is shown. With none, no record matches
    // and the log is cleared.
    const QStringList ids = selectedIds();
    QString log;
    for (const BuildRecord &record : m_history->records()) {
        if (!ids.isEmpty() && record.id == ids.first()) {
            log =
                record.logShortened ? tr("(the start of this log was not kept)\n") + record.log : record.log;
            break;
        }
    }
    m_log->setPlainText(log);
    updateButtons();
}

void BuildHistorySheet::updateButtons()
{
    // Rebuild needs one selected build and no build running, Delete at least one selected, and
    // Delete All only a history that is not empty.
    const qsizetype selected = selectedIds().size();
    button(u"rebuild"_s)->setEnabled(selected == 1 && !m_builds->isBuilding());
    button(u"delete"_s)->setEnabled(selected > 0);
    button(u"deleteAll"_s)->setEnabled(!m_history->records().isEmpty());
}

void BuildHistorySheet::showBuilder()
{
    const BuilderStatus &status = m_builder->status();
    // The four-argument arg() fills all places in one pass, so a text such as "%2" inside a status
    // value is not taken for a place itself.
    m_builderLine->setText(
        status.exists
            ? tr("%1 · %2 CPUs · %3 · %4").arg(status.state, status.cpus, status.memory, status.image)
            : tr("not running"));
    // A stopped builder can still be deleted but not stopped again; without a builder both buttons
    // are off.
    button(u"builderStop"_s)->setEnabled(status.exists && !status.isStopped());
    button(u"builderDelete"_s)->setEnabled(status.exists);
}

// Checks the selection itself rather than relying on the button's state: with none or several
// selected, nothing happens.
void BuildHistorySheet::rebuild()
{
    const QStringList ids = selectedIds();
    for (const BuildRecord &record : m_history->records()) {
        if (ids.size() == 1 && record.id == ids.first()) {
            // The build lives in the window's state; the history lists it when it ends.
            m_builds->build(BuildHistory::rebuildRequest(record));
            updateButtons();
            return;
        }
    }
}

void BuildHistorySheet::deleteSelected()
{
    m_history->remove(selectedIds());
}

// A stopped builder is deleted at once, with false. Otherwise the user is asked first, and only
// the accepted signal leads to deleteBuilder(true); closing the question any other way deletes
// nothing.
void BuildHistorySheet::deleteBuilder()
{
    QPushButton *remove = button(u"builderDelete"_s);
    if (m_builder->status().isStopped()) {
        runFromButton(remove, m_builder->deleteBuilder(false), [this] { showBuilder(); });
        return;
    }
    auto *sheet =
        new ConfirmationSheet({tr("Delete Builder"),
                               tr("Delete the builder while it is %1?").arg(m_builder->status().state),
                               tr("Builds under way in it stop; the next build creates it again."),
                               {{u"buildkit"_s, m_builder->status().image}},
                               tr("Delete")},
                              this);
    // The question frees itself when closed; m_question is a QPointer and turns null then, so it
    // does not dangle.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_question = sheet;
    connect(sheet, &QDialog::accepted, this, [this, remove] {
        runFromButton(remove, m_builder->deleteBuilder(true), [this] { showBuilder(); });
    });
    // open() returns at once, so code placed after it could not count on an answer; that arrives
    // through accepted.
    sheet->open();
}

} // namespace moorline

/*
 * Takes one running container through an edit: a changed memory value, an attempt to close, then
 * the apply. Closing with a change pending brings up the question, and cancelling that question
 * keeps the editor open for the apply that follows. Without a running container, or when no edit
 * sheet opens, it returns without a picture.
 */
#include "EditShots.h"

#include "state/containers/ContainersArea.h"
#include "state/window/ContainerViewModel.h"
#include "ui/containers/ContainersView.h"
#include "ui/containers/EditContainerSheet.h"
#include "ui/widgets/ConfirmationSheet.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/window/MainWindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace moorline {

void saveEditShots(MainWindow &window, ContainersView *containers,
                   const std::function<void(QWidget *, const QString &)> &save)
{
    const QList<ContainerListItem> listed = window.model()->containerArea().containers();
    const auto running = std::find_if(listed.begin(), listed.end(), isRunningContainer);
    if (running == listed.end())
        return;
    const QString id = running->id;
    containers->table()->selectId(id);
    ConsolePanel *panel = containers->consoleSplitter()->panel();
    // The button toggles, so clicking it on an open panel would close it.
    if (!panel->isExpanded())
        panel->toggleButton()->click();
    containers->findChild<QPushButton *>(u"editContainer"_s)->click();
    // Becomes null once the sheet is destroyed, which the wait after the apply counts as closed.
    QPointer<EditContainerSheet> editor = containers->editSheet();
    if (!editor)
        return;
    editor->memoryField()->setText(u"768m"_s);
    editor->reject();
    if (ConfirmationSheet *question = editor->discardQuestion()) {
        save(question, u"sheet-discard-changes"_s);
        question->cancelButton()->click();
    }
    // The sheet closing and the tool going idle are waited for separately, up to 20 seconds each;
    // a timeout still leads to the pictures.
    editor->applyButton()->click();
    (void)QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 20000);
    (void)QTest::qWaitFor([&] { return window.model()->toolActivity().activeRuns() == 0; }, 20000);
    QTest::qWait(100);
    save(&window, u"containers-after-edit"_s);
    // Kept to put the window back for the pictures that follow.
    const QSize size = window.size();
    window.resize(900, 600);
    QTest::qWait(100);
    save(&window, u"small-containers-after-edit"_s);
    window.resize(size);
}

} // namespace moorline

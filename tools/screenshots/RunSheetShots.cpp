/*
 * Fills an open run sheet field by field, runs it and then tries to close it, with a picture at
 * each stage. The taken container name is what makes the run fail, and that failure keeps the
 * sheet open for the last pictures. If no end of the run is reported in time, or the sheet is
 * destroyed, only the first two pictures are made.
 */
#include "RunSheetShots.h"

#include "ui/run/RunImageSheet.h"
#include "ui/widgets/ConfirmationSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// A name without a matching line edit is skipped silently, so a renamed field shows only in the
// picture.
void type(RunImageSheet *sheet, const QString &name, const QString &text)
{
    if (auto *edit = sheet->findChild<QLineEdit *>(name))
        edit->setText(text);
}

} // namespace

void saveRunSheetStates(RunImageSheet *sheet, const QString &takenName,
                        const std::function<void(QWidget *, const QString &)> &save)
{
    // A container of that name exists, so the tool refuses this run.
    const QPointer<RunImageSheet> guard(sheet);
    type(sheet, u"name"_s, takenName);
    type(sheet, u"memory"_s, u"1g"_s);
    type(sheet, u"hostAddress"_s, u"127.0.0.1"_s);
    type(sheet, u"hostPort"_s, u"1"_s);
    type(sheet, u"containerPort"_s, u"80"_s);
    type(sheet, u"hostPath"_s, u"webdata"_s);
    type(sheet, u"envKey"_s, u"APP_ENV"_s);
    type(sheet, u"envValue"_s, u"staging"_s);
    type(sheet, u"extraArgs"_s, u"--restart unless-stopped"_s);
    // Item 1 is the second network, so the list needs at least two.
    if (auto *networks = sheet->findChild<QListWidget *>(u"networks"_s); networks && networks->count() > 1)
        networks->item(1)->setCheckState(Qt::Checked);
    save(sheet, u"sheet-run-image-port-refused"_s);

    // Replaces port 1 alone; the other fields keep their text, and nothing has been run yet.
    type(sheet, u"hostPort"_s, u"8090"_s);
    save(sheet, u"sheet-run-image-filled"_s);

    QSignalSpy ended(sheet, &RunImageSheet::runEnded);
    if (auto *run = sheet->findChild<QPushButton *>(u"run"_s))
        run->click();
    // The guard is tested before `sheet` is used again, because the raw pointer dangles once the
    // sheet is deleted.
    if (!ended.wait(10000) || !guard)
        return; // not refused after all: the sheet has gone
    save(sheet, u"sheet-run-image-refused"_s);

    QTest::keyClick(sheet, Qt::Key_Escape);
    if (ConfirmationSheet *ask = sheet->discardConfirmation()) {
        save(ask, u"sheet-run-image-discard"_s);
        ask->cancelButton()->click();
    }
}

} // namespace moorline

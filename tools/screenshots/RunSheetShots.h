#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace moorline {

class RunImageSheet;

// The run sheet filled in, with a port the tool would refuse, after a run the tool refused, and
// the question Escape asks; each picture handed to `save` under its name. Ends with the sheet
// still open, its changes in place.
void saveRunSheetStates(RunImageSheet *sheet, const QString &takenName,
                        const std::function<void(QWidget *, const QString &)> &save);

} // namespace moorline

#pragma once

#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace moorline {

// The CPU and memory fields of the run and resources sheets.

// CPUs as a whole number (the tool takes no fractions); the lowest step reads "Default" and
// leaves the count to the tool. Starts at `current` when that is a whole number of CPUs.
QSpinBox *cpusSpinBox(const QString &current);
// The spin box's count as the run takes it: empty at "Default".
QString cpusText(const QSpinBox *cpus);
// A red caption for what the tool would refuse in a field, hidden while there is nothing to say.
QLabel *problemCaption(const QString &objectName, const std::optional<QString> &problem);
// Shows the problem in the caption, or hides it when there is none.
void showProblem(QLabel *caption, const std::optional<QString> &problem);
// A red caption that says what the tool would refuse in the memory field's text ("512" is
// bytes to it); hidden while the text is fine. It follows the field as the user types.
QLabel *memoryProblemLabel(QLineEdit *memory);

} // namespace moorline

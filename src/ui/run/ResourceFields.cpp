/*
 * Turns a CPU text into a spin box and back, with 0 standing for no choice. The captions show an
 * optional problem text: one is built from the first check of a field, and each later edit repeats
 * the check, then fills and shows the caption or empties and hides it.
 */
#include "ui/run/ResourceFields.h"

#include "state/run/RunOptionChecks.h"
#include "ui/widgets/Widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// More than any Mac has cores; the tool and the service judge the rest.
constexpr int maximumCpus = 256;

} // namespace

QSpinBox *cpusSpinBox(const QString &current)
{
    auto *cpus = new QSpinBox;
    cpus->setObjectName(u"cpus"_s);
    cpus->setRange(0, maximumCpus);
    cpus->setSpecialValueText(QSpinBox::tr("Default"));
    cpus->setAccelerated(true);
    bool whole = false;
    const int count = current.trimmed().toInt(&whole);
    // Text that is no whole number above 0 falls back to 0, the minimum: " 4 " gives 4, "300" is
    // cut to 256, and "2.5", "-1" or an empty text give 0.
    cpus->setValue(whole && count > 0 ? std::min(count, maximumCpus) : 0);
    return cpus;
}

QString cpusText(const QSpinBox *cpus)
{
    return cpus->value() == cpus->minimum() ? QString() : QString::number(cpus->value());
}

QLabel *problemCaption(const QString &objectName, const std::optional<QString> &problem)
{
    auto *label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(captionFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, errorColor());
    label->setPalette(palette);
    label->setText(problem.value_or(QString()));
    // Only hidden here: shown before it has a parent, it would be a window of its own.
    if (!problem)
        label->hide();
    return label;
}

void showProblem(QLabel *caption, const std::optional<QString> &problem)
{
    caption->setText(problem.value_or(QString()));
    caption->setVisible(problem.has_value());
}

QLabel *memoryProblemLabel(QLineEdit *memory)
{
    QLabel *label = problemCaption(u"memoryProblem"_s, memoryProblem(memory->text()));
    // With the label as context the connection ends when the label is deleted, so the lambda
    // cannot reach a caption that is gone.
    QObject::connect(memory, &QLineEdit::textChanged, label,
                     [label](const QString &text) { showProblem(label, memoryProblem(text)); });
    return label;
}

} // namespace moorline

#include "ui/widgets/ButtonActions.h"

#include <QPointer>

namespace moorline {

namespace {
constexpr char busyProperty[] = "moorlineBusy";
constexpr char ruleProperty[] = "moorlineRule";
} // namespace

void setActionEnabled(QAbstractButton *button, bool rule)
{
    button->setProperty(ruleProperty, rule);
    button->setEnabled(rule && !button->property(busyProperty).toBool());
}

void runFromButton(QAbstractButton *button, QCoro::Task<> operation, std::function<void()> rulesChanged)
{
    button->setProperty(busyProperty, true);
    button->setEnabled(false);
    operation.then([button = QPointer<QAbstractButton>(button), rulesChanged = std::move(rulesChanged)] {
        if (!button)
            return;
        button->setProperty(busyProperty, false);
        const QVariant rule = button->property(ruleProperty);
        button->setEnabled(!rule.isValid() || rule.toBool());
        if (rulesChanged)
            rulesChanged();
    });
}

} // namespace moorline

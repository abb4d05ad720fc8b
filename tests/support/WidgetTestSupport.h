#pragma once
// Helpers for the widget tests.

#include <QPushButton>
#include <QStringList>
#include <QWidget>

namespace moorline::test {

// The object names of the enabled push buttons below a widget, in creation order.
inline QStringList enabledButtons(const QWidget &root)
{
    QStringList names;
    for (const QPushButton *button : root.findChildren<QPushButton *>())
        if (button->isEnabled())
            names.append(button->objectName());
    return names;
}

} // namespace moorline::test

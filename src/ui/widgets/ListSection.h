#pragma once

#include <QWidget>

#include <qcorotask.h>

#include <functional>

class QHBoxLayout;
class QPushButton;

namespace moorline {

class CommandConsole;
class ResourceTable;
class ResourceTableModelCore;

// A tab that lists one resource kind: a row of buttons, the list with its filter field,
// and the console panel. Views add their own buttons to the row.
class ListSection : public QWidget {
    Q_OBJECT
  public:
    ListSection(ResourceTableModelCore *model, CommandConsole *console,
                std::function<QCoro::Task<>()> refresh, QWidget *parent = nullptr);

    ResourceTable *table() const { return m_table; }
    QPushButton *refreshButton() const { return m_refresh; }
    // Adds a button before the row's closing space.
    void addButton(QPushButton *button);

  private:
    ResourceTable *m_table;
    QHBoxLayout *m_buttons;
    QPushButton *m_refresh;
};

} // namespace moorline

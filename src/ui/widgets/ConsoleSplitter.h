#pragma once

#include "state/window/Settings.h"

#include <QSplitter>

namespace moorline {

class ConsolePanel;

// What a tab shows above its console panel, and the panel, split by a handle the user can
// drag. Open, the panel takes the share of the height the user last dragged it to (kept in the
// settings; at most half), whatever it shows: what sits above keeps the rest and does not move
// with each command. Collapsed, the panel takes its header line only.
class ConsoleSplitter : public QSplitter {
    Q_OBJECT
  public:
    ConsoleSplitter(QWidget *above, ConsolePanel *panel, QWidget *parent = nullptr);

    ConsolePanel *panel() const { return m_panel; }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    // The height the panel gets now.
    int panelHeight(int total) const;
    void placeHandle();
    void rememberShare();

    ConsolePanel *m_panel;
    Settings m_settings;
};

} // namespace moorline

#pragma once

#include <QWidget>

class QAbstractButton;
class QAction;
class QMenu;
class QPushButton;

namespace moorline {

// One row of a tab's toolbar, its widgets side by side from the left. When the row is too
// narrow for all of them, the buttons that do not fit, from the end, give way to "More" at the
// row's end: its menu holds one entry per button left out, named as the button, enabled with it,
// and pressing it. Other widgets (a name field) always keep their place.
class ToolbarRow : public QWidget {
    Q_OBJECT
  public:
    explicit ToolbarRow(QWidget *parent = nullptr);

    void addWidget(QWidget *widget);
    void setSpacing(int spacing);
    QPushButton *moreButton() const { return m_more; }
    QMenu *moreMenu() const { return m_menu; }

    // Whether the user can press `button` now: shown, or an entry of a row's "More" shown.
    static bool isOffered(const QAbstractButton *button);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    struct Item {
        QWidget *widget;
        QAction *entry; // in "More"; none for a widget that is no button
    };

    void arrange();
    int rowHeight() const;

    QList<Item> m_items;
    QPushButton *m_more;
    QMenu *m_menu;
    int m_spacing = 12;
};

} // namespace moorline

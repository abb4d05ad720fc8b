#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace moorline {

// What a confirmation asks before something goes that cannot come back: the question, what
// goes (each with its size, or another detail, where known) and the button that lets it go.
struct Confirmation {
    struct Item {
        QString name;
        QString detail; // a size or an image; may be empty
    };
    QString title;       // the sheet's window title
    QString question;    // the headline
    QString consequence; // one plain sentence under it
    QList<Item> items;
    QString confirmText;
};

// The sheet that asks a Confirmation. Cancel is the default button and has the focus, so
// Return, Space and Escape all cancel; only the confirm button goes ahead (accept()).
class ConfirmationSheet : public QDialog {
    Q_OBJECT
  public:
    explicit ConfirmationSheet(const Confirmation &confirmation, QWidget *parent = nullptr);

    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }
    // What goes, one row per item: the name, then its detail.
    QTreeWidget *itemList() const { return m_items; }

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    QWidget *buildItemList(const QList<Confirmation::Item> &items);

    QPushButton *m_confirm;
    QPushButton *m_cancel;
    QTreeWidget *m_items;
    bool m_sized = false;
};

} // namespace moorline

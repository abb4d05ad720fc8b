#pragma once

#include <QLayout>
#include <QLineEdit>
#include <QList>
#include <QUuid>
#include <QWidget>

namespace moorline {

// What the run sheet's sections share to make their rows.

inline QLineEdit *field(const QString &placeholder, const QString &text, QWidget *parent = nullptr)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

inline void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// Finds the entry with this id in a list; nullptr when it has gone.
template <typename Entry> Entry *entryWithId(QList<Entry> &entries, const QUuid &id)
{
    for (Entry &entry : entries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

} // namespace moorline

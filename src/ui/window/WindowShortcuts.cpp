#include "ui/window/WindowShortcuts.h"

#include "ui/widgets/ToolbarRow.h"

#include <QAbstractButton>
#include <QShortcut>
#include <QTabWidget>

namespace moorline {

WindowShortcuts::WindowShortcuts(QWidget *window, QTabWidget *tabs) : QObject(window), m_tabs(tabs)
{
    // Qt::CTRL is the Command key on macOS.
    auto *refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), window);
    refresh->setObjectName(QStringLiteral("refreshShortcut"));
    connect(refresh, &QShortcut::activated, this,
            [this] { pressCurrentTabButton(QStringLiteral("refresh")); });

    auto *remove = new QShortcut(QKeySequence(Qt::Key_Delete), window);
    remove->setObjectName(QStringLiteral("deleteShortcut"));
    connect(remove, &QShortcut::activated, this, [this] { pressCurrentTabButton(QStringLiteral("delete")); });

    // As on every desktop: Ctrl+W closes the window (the app stays in the tray when it has
    // one); Ctrl+Q asks to quit, which the application does as for the tray menu's "Quit".
    auto *close = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), window);
    close->setObjectName(QStringLiteral("closeShortcut"));
    connect(close, &QShortcut::activated, window, &QWidget::close);
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window);
    quit->setObjectName(QStringLiteral("quitShortcut"));
    connect(quit, &QShortcut::activated, this, &WindowShortcuts::quitRequested);
}

QAbstractButton *WindowShortcuts::currentTabButton(const QString &name) const
{
    QWidget *page = m_tabs ? m_tabs->currentWidget() : nullptr;
    if (!page)
        return nullptr;
    return page->findChild<QAbstractButton *>(name);
}

bool WindowShortcuts::pressCurrentTabButton(const QString &name) const
{
    QAbstractButton *button = currentTabButton(name);
    // A button a narrow window has put into "More" is pressed all the same.
    if (!button || !ToolbarRow::isOffered(button) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

} // namespace moorline

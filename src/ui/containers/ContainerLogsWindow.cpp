#include "ui/containers/ContainerLogsWindow.h"

#include "platform/PlatformActions.h"
#include "ui/widgets/Widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

ContainerLogsWindow::ContainerLogsWindow(std::shared_ptr<ToolRunner> runner, std::shared_ptr<Clock> clock,
                                         CommandConsole *console, PlatformActions *platform,
                                         QString containerId, QString containerName, QWidget *parent)
    : QWidget(parent, Qt::Window), m_platform(platform)
{
    setWindowTitle(tr("Logs: %1").arg(containerName.isEmpty() ? containerId : containerName));
    resize(900, 560);
    m_feed = new ContainerLogFeed(std::move(runner), std::move(clock), console, containerId,
                                  ContainerLogFeed::defaultCapacity, this);

    auto *bar = new QHBoxLayout;
    addViewOptions(bar);
    bar->addSpacing(12);
    addSearch(bar);
    bar->addSpacing(12);
    addTextActions(bar);
    m_status = new QLabel;
    m_status->setObjectName(u"status"_s);
    m_status->setFont(captionFont());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addLayout(bar);
    layout->addWidget(buildTextView(), 1);
    layout->addWidget(m_status);

    connect(m_feed, &ContainerLogFeed::linesAdded, this, &ContainerLogsWindow::appendLines);
    connect(m_feed, &ContainerLogFeed::cleared, this, [this] {
        m_text->clear();
        updateMatches();
    });
    connect(m_feed, &ContainerLogFeed::phaseChanged, this, &ContainerLogsWindow::updateStatus);
    connect(m_feed, &ContainerLogFeed::containerStateChanged, this, &ContainerLogsWindow::updateStatus);
    // Escape and Ctrl+W (Cmd+W on macOS) close the window, as they close other windows.
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    updateMatches();
    updateStatus();
    m_feed->start();
}

void ContainerLogsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_placed || !parentWidget())
        return;
    // The first time: centred over the window it was opened from.
    m_placed = true;
    const QRect over = parentWidget()->window()->frameGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(over.center());
    move(frame.topLeft());
}

// Follow, wrap and the boot log.
void ContainerLogsWindow::addViewOptions(QHBoxLayout *bar)
{
    m_follow = new QCheckBox(tr("Follow"));
    m_follow->setObjectName(u"follow"_s);
    m_follow->setChecked(true);
    m_wrap = new QCheckBox(tr("Wrap Lines"));
    m_wrap->setObjectName(u"wrap"_s);
    m_boot = new QCheckBox(tr("Boot Log"));
    m_boot->setObjectName(u"bootLog"_s);
    bar->addWidget(m_follow);
    bar->addWidget(m_wrap);
    bar->addWidget(m_boot);

    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            // The tail again: what arrived while paused is in it.
            m_feed->clear();
            m_feed->start();
        } else {
            m_feed->stop();
        }
    });
    connect(m_wrap, &QCheckBox::toggled, this, [this](bool on) {
        m_text->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    });
    connect(m_boot, &QCheckBox::toggled, this, [this](bool on) {
        m_follow->blockSignals(true);
        m_follow->setChecked(true);
        m_follow->blockSignals(false);
        m_feed->setBootLog(on);
        if (m_feed->phase() == ContainerLogFeed::Phase::Idle ||
            m_feed->phase() == ContainerLogFeed::Phase::Ended)
            m_feed->start();
    });
}

// The search field, its match count and the previous and next buttons.
void ContainerLogsWindow::addSearch(QHBoxLayout *bar)
{
    m_search = new QLineEdit;
    m_search->setObjectName(u"search"_s);
    m_search->setPlaceholderText(tr("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(200);
    m_search->installEventFilter(this);
    m_matches = new QLabel;
    m_matches->setObjectName(u"matches"_s);
    m_matches->setMinimumWidth(80);
    QPushButton *previous = symbolButton(QString(), u"chevron.up"_s);
    previous->setObjectName(u"previousMatch"_s);
    previous->setToolTip(tr("Previous Match (Shift+Return)"));
    QPushButton *next = symbolButton(QString(), u"chevron.down"_s);
    next->setObjectName(u"nextMatch"_s);
    next->setToolTip(tr("Next Match (Return)"));
    bar->addWidget(m_search, 1);
    bar->addWidget(m_matches);
    bar->addWidget(previous);
    bar->addWidget(next);

    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_current = 0;
        updateMatches();
        if (!m_found.isEmpty())
            showMatch(0);
    });
    connect(next, &QPushButton::clicked, this, &ContainerLogsWindow::findNext);
    connect(previous, &QPushButton::clicked, this, &ContainerLogsWindow::findPrevious);
}

// Copy the selected text, save the kept lines, clear.
void ContainerLogsWindow::addTextActions(QHBoxLayout *bar)
{
    QPushButton *copy = symbolButton(tr("Copy"), u"doc.on.doc"_s);
    copy->setObjectName(u"copy"_s);
    QPushButton *save = symbolButton(tr("Save…"), u"square.and.arrow.down"_s);
    save->setObjectName(u"save"_s);
    QPushButton *clear = symbolButton(tr("Clear"), u"eraser"_s);
    clear->setObjectName(u"clear"_s);
    bar->addWidget(copy);
    bar->addWidget(save);
    bar->addWidget(clear);

    connect(copy, &QPushButton::clicked, this, [this] {
        const QString selected = m_text->textCursor().selection().toPlainText();
        if (!selected.isEmpty() && m_platform)
            m_platform->copyToClipboard(selected);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Save Log"), m_feed->containerId() + u".log"_s);
        if (!path.isEmpty())
            saveTo(path);
    });
    connect(clear, &QPushButton::clicked, m_feed, &ContainerLogFeed::clear);
}

QPlainTextEdit *ContainerLogsWindow::buildTextView()
{
    m_text = new QPlainTextEdit;
    m_text->setObjectName(u"logText"_s);
    m_text->setReadOnly(true);
    m_text->setFont(monospaceCaptionFont());
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setUndoRedoEnabled(false);
    // The view holds what the feed keeps, line for line, so a match's line is its block.
    m_text->setMaximumBlockCount(int(m_feed->lines().capacity()));
    return m_text;
}

ContainerLogsWindow::~ContainerLogsWindow()
{
    m_feed->stop();
}

void ContainerLogsWindow::closeEvent(QCloseEvent *event)
{
    m_feed->stop();
    QWidget::closeEvent(event);
}

bool ContainerLogsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContainerLogsWindow::appendLines(const QStringList &lines)
{
    QScrollBar *bar = m_text->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    const bool wasEmpty = m_text->document()->isEmpty();
    // One edit for the whole batch; the view drops its oldest blocks past the feed's capacity.
    QTextCursor cursor(m_text->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText((wasEmpty ? QString() : u"\n"_s) + lines.join(u'\n'));
    cursor.endEditBlock();
    if (atBottom)
        bar->setValue(bar->maximum());
    if (!m_search->text().isEmpty())
        updateMatches();
}

void ContainerLogsWindow::updateMatches()
{
    const LogMatch shown =
        m_current > 0 && m_current <= m_found.size() ? m_found.at(m_current - 1) : LogMatch{-1, -1};
    m_found = m_feed->lines().findAll(m_search->text());
    m_matchCount = int(m_found.size());
    // The shown match keeps its place in the count while lines arrive.
    m_current = 0;
    if (shown.line >= 0) {
        const QTextCursor cursor = m_text->textCursor();
        const qsizetype line = cursor.blockNumber();
        const qsizetype column = cursor.selectionStart() - cursor.block().position();
        for (qsizetype i = 0; i < m_found.size(); ++i) {
            if (m_found.at(i).line == line && m_found.at(i).column == column) {
                m_current = int(i + 1);
                break;
            }
        }
    }
    if (m_search->text().isEmpty())
        m_matches->clear();
    else if (m_matchCount == 0)
        m_matches->setText(tr("No matches"));
    else if (m_current == 0)
        m_matches->setText(tr("%n match(es)", nullptr, m_matchCount));
    else
        m_matches->setText(tr("%1 of %2").arg(m_current).arg(m_matchCount));
}

void ContainerLogsWindow::showMatch(qsizetype index)
{
    if (m_found.isEmpty())
        return;
    index = (index % m_found.size() + m_found.size()) % m_found.size();
    const LogMatch match = m_found.at(index);
    const QTextBlock block = m_text->document()->findBlockByNumber(int(match.line));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    cursor.setPosition(block.position() + int(match.column));
    cursor.setPosition(block.position() + int(match.column + m_search->text().size()),
                       QTextCursor::KeepAnchor);
    m_text->setTextCursor(cursor);
    m_text->ensureCursorVisible();
    m_current = int(index + 1);
    m_matches->setText(tr("%1 of %2").arg(m_current).arg(m_matchCount));
}

void ContainerLogsWindow::findNext()
{
    updateMatches();
    showMatch(m_current); // the one after the shown one (the first when none is)
}

void ContainerLogsWindow::findPrevious()
{
    updateMatches();
    showMatch(m_current == 0 ? -1 : m_current - 2);
}

bool ContainerLogsWindow::saveTo(const QString &path)
{
    QSaveFile file(path);
    const QByteArray text = m_feed->lines().text().toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        m_statusNote = tr("Could not save the log: %1").arg(file.errorString());
        updateStatus();
        return false;
    }
    m_statusNote = tr("Saved to %1").arg(path);
    updateStatus();
    return true;
}

void ContainerLogsWindow::updateStatus()
{
    QString text;
    const bool watching = m_feed->phase() == ContainerLogFeed::Phase::Loading ||
                          m_feed->phase() == ContainerLogFeed::Phase::Following;
    // A stopped container prints nothing more until it starts again (the window then follows
    // the new run).
    if (watching && m_feed->containerState() == ContainerLogFeed::ContainerState::NotRunning) {
        text = tr("Stopped: the container is not running. Its log goes on here when it starts again.");
        if (!m_statusNote.isEmpty())
            text += u"  "_s + m_statusNote;
        m_status->setText(text);
        return;
    }
    switch (m_feed->phase()) {
    case ContainerLogFeed::Phase::Idle:
    case ContainerLogFeed::Phase::Ended:
        text = tr("Not following.");
        break;
    case ContainerLogFeed::Phase::Loading:
        text = tr("Waiting for the log (the last %1 lines, then what follows)…")
                   .arg(ContainerLogFeed::tailLines);
        break;
    case ContainerLogFeed::Phase::Following:
        text = tr("Following; the window keeps the last %L1 lines.").arg(m_feed->lines().capacity());
        break;
    case ContainerLogFeed::Phase::Failed:
        text = tr("The log could not be read.");
        break;
    }
    if (!m_statusNote.isEmpty())
        text += u"  "_s + m_statusNote;
    m_status->setText(text);
}

} // namespace moorline

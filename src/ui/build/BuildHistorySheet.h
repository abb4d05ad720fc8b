#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace moorline {

class BuildArea;
class BuildHistory;
class BuilderArea;
class ContainerViewModel;

// "Build History": the builds the window ran (outcome, tags, when, duration), newest first,
// with Rebuild, Delete and Delete All and the selected build's log; below, the builder (its
// state, CPUs, memory and image; Start, Stop, Delete) and, after a build that failed for want
// of Rosetta, the offer to turn Rosetta off for builds.
class BuildHistorySheet : public QDialog {
    Q_OBJECT
  public:
    explicit BuildHistorySheet(ContainerViewModel *model, QWidget *parent = nullptr);

    QTreeWidget *buildList() const { return m_list; }
    QPlainTextEdit *logView() const { return m_log; }
    QLabel *noticeLine() const { return m_notice; }
    QLabel *builderLine() const { return m_builderLine; }
    QWidget *rosettaOffer() const { return m_rosettaOffer; }
    QPushButton *button(const QString &name) const;

  private:
    QWidget *buildBuilderRow();
    QWidget *buildRosettaOffer();
    void reload();
    void showSelected();
    void updateButtons();
    void showBuilder();
    void rebuild();
    void deleteSelected();
    void deleteBuilder();
    QStringList selectedIds() const;

    BuildHistory *m_history;
    BuildArea *m_builds;
    BuilderArea *m_builder;
    QTreeWidget *m_list;
    QPlainTextEdit *m_log;
    QLabel *m_notice;
    QLabel *m_builderLine;
    QWidget *m_rosettaOffer;
    QPointer<QDialog> m_question;
};

} // namespace moorline

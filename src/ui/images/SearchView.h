#pragma once

#include "ui/registries/RegistriesSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace moorline {

class ContainerViewModel;
class ResourceTable;
class PullProgress;
class SearchResultsTableModel;

// The Image Search tab: a registry picker, the query, Docker Hub's results and pulls of the
// typed reference or of a found repository, with the pull's progress line.
class SearchView : public QWidget {
    Q_OBJECT
  public:
    explicit SearchView(ContainerViewModel *model, QWidget *parent = nullptr);

    QComboBox *registryPicker() const { return m_registry; }
    QLineEdit *hostField() const { return m_host; }
    QLineEdit *queryField() const { return m_query; }
    ResourceTable *results() const { return m_table; }
    // The tag "Pull Selected" pulls the selected result at: the repository's tags once they
    // have come, and any tag typed; empty means the tool's "latest".
    QComboBox *tagPicker() const { return m_tag; }
    PullProgress *pullProgress() const { return m_pullProgress; }
    // The id of the selected result that is still among the results; none otherwise.
    std::optional<QString> selectedResult() const;
    // Opens the Registries sheet, offering `server` for a sign-in (by default the registry
    // picked here); raises it, or the sign-in it shows, when it is open already.
    void showRegistries(const QString &server = {});
    RegistriesSheet *registriesSheet() const { return m_registriesSheet; }

  private:
    QLayout *buildToolbar();
    void buildMessageLines();
    void buildResults();
    QLayout *buildPullRow();
    void updateRegistry();
    void updateLines();
    void updatePullButtons();
    void updateTags();
    void selectionMoved();
    void search();
    void pull();
    void pullSelected();
    // What "Pull" would pull now: the picked result at the tag, else the query; both qualified.
    QString referenceToPull() const;
    QString selectedReference() const;

    ContainerViewModel *m_model;
    QComboBox *m_registry;
    QLineEdit *m_host;
    QLineEdit *m_query;
    QLabel *m_error;
    QLabel *m_info;
    SearchResultsTableModel *m_rows;
    ResourceTable *m_table;
    QPushButton *m_pull;
    QPushButton *m_pullSelected;
    QComboBox *m_tag;
    PullProgress *m_pullProgress;
    QPointer<RegistriesSheet> m_registriesSheet;
    // Whether the user picked a result since the last search: only then does "Pull" pull the
    // selected result rather than what the query field says. A search's new rows keep the
    // selection of a row that stays (and may move it): that is no pick.
    bool m_pickedSinceSearch = false;
    std::optional<QString> m_selectedAtSearch;
};

} // namespace moorline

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
    // The id of the selected result that is still among the results; none otherwise.
    std::optional<QString> selectedResult() const;
    // Opens the Registries sheet, offering the registry picked here for a sign-in.
    void showRegistries();
    RegistriesSheet *registriesSheet() const { return m_registriesSheet; }

  private:
    QLayout *buildToolbar();
    void buildMessageLines();
    void buildResults();
    QWidget *buildPullProgress();
    void updateRegistry();
    void updateLines();
    void updatePullProgress();
    void search();
    void pull();

    ContainerViewModel *m_model;
    QComboBox *m_registry;
    QLineEdit *m_host;
    QLineEdit *m_query;
    QLabel *m_error;
    QLabel *m_info;
    SearchResultsTableModel *m_rows;
    ResourceTable *m_table;
    QPushButton *m_pullSelected;
    QWidget *m_pullProgress;
    QLabel *m_pullStatus;
    QPointer<RegistriesSheet> m_registriesSheet;
    // Whether the user picked a result since the last search: only then does "Pull" pull the
    // selected result rather than what the query field says. A search's new rows keep the
    // selection of a row that stays (and may move it): that is no pick.
    bool m_pickedSinceSearch = false;
    std::optional<QString> m_selectedAtSearch;
};

} // namespace moorline

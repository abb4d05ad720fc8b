#include "ui/images/SearchView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "ui/images/PullProgress.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

constexpr RegistryOption registryOptions[] = {RegistryOption::DockerHub, RegistryOption::GitHub,
                                              RegistryOption::Quay, RegistryOption::GitLab,
                                              RegistryOption::Custom};

QString queryPlaceholder(RegistryOption registry)
{
    switch (registry) {
    case RegistryOption::DockerHub:
        return SearchView::tr("imagename or owner/image:tag");
    case RegistryOption::Custom:
        return SearchView::tr("image:tag");
    default:
        return SearchView::tr("owner/image:tag");
    }
}

} // namespace

SearchView::SearchView(ContainerViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    QLayout *toolbar = buildToolbar();
    // The messages, the results and the pull above the console's handle.
    auto *results = new QWidget;
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 6);
    resultsLayout->setSpacing(12);
    buildMessageLines();
    resultsLayout->addWidget(m_error);
    resultsLayout->addWidget(m_info);
    buildResults();
    resultsLayout->addWidget(m_table, 1);
    resultsLayout->addLayout(buildPullRow());
    m_pullProgress = new PullProgress(&model->imageArea());
    resultsLayout->addWidget(m_pullProgress);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(toolbar);
    layout->addWidget(new ConsoleSplitter(results, new ConsolePanel(&model->console())), 1);

    ImagesArea *images = &model->imageArea();
    ImageSearchArea *search = &model->imageSearchArea();
    connect(images, &ImagesArea::pullingReferencesChanged, this, &SearchView::updatePullButtons);
    connect(search, &ImageSearchArea::resultTagsChanged, this, &SearchView::updateTags);
    connect(m_query, &QLineEdit::textChanged, this, &SearchView::updatePullButtons);
    connect(m_host, &QLineEdit::textChanged, this, &SearchView::updatePullButtons);
    connect(m_tag, &QComboBox::currentTextChanged, this, &SearchView::updatePullButtons);
    connect(search, &ImageSearchArea::selectedRegistryChanged, this, &SearchView::updatePullButtons);
    updateRegistry();
    updateLines();
    updatePullButtons();
}

// The registry picker, the custom host, the query, "Search" and "Pull".
QLayout *SearchView::buildToolbar()
{
    ImageSearchArea *search = &m_model->imageSearchArea();
    m_registry = new QComboBox;
    m_registry->setObjectName(u"registry"_s);
    m_registry->setToolTip(tr("Registry"));
    for (RegistryOption option : registryOptions)
        m_registry->addItem(registryDisplayName(option), QVariant::fromValue(int(option)));
    m_registry->setCurrentIndex(int(search->selectedRegistry()));
    m_host = new QLineEdit(search->customRegistryHost());
    m_host->setObjectName(u"customHost"_s);
    m_host->setMaximumWidth(260);
    m_host->setPlaceholderText(tr("Registry Host (e.g. registry.example.com:5000)"));
    m_query = new QLineEdit(search->searchQuery());
    m_query->setObjectName(u"query"_s);
    m_query->setMaximumWidth(320);
    m_query->setClearButtonEnabled(true);
    QPushButton *searchButton = symbolButton(tr("Search"), u"magnifyingglass"_s);
    searchButton->setObjectName(u"search"_s);
    QPushButton *pullButton = m_pull = symbolButton(tr("Pull"), u"arrow.down.circle"_s);
    pullButton->setObjectName(u"pull"_s);
    QPushButton *registriesButton = symbolButton(tr("Registries…"), u"key.fill"_s);
    registriesButton->setObjectName(u"registries"_s);
    registriesButton->setToolTip(tr("Sign in to registries with private images"));
    auto *toolbar = new QHBoxLayout;
    auto *registryLabel = new QLabel(tr("Registry"));
    registryLabel->setBuddy(m_registry);
    toolbar->addWidget(registryLabel);
    toolbar->addWidget(m_registry);
    toolbar->addWidget(m_host);
    toolbar->addWidget(m_query, 1);
    toolbar->addWidget(searchButton);
    toolbar->addWidget(pullButton);
    toolbar->addStretch(1);
    toolbar->addWidget(registriesButton);

    connect(m_registry, &QComboBox::currentIndexChanged, this,
            [search](int index) { search->setSelectedRegistry(registryOptions[std::clamp(index, 0, 4)]); });
    connect(m_host, &QLineEdit::textChanged, search, &ImageSearchArea::setCustomRegistryHost);
    connect(m_query, &QLineEdit::textChanged, search, &ImageSearchArea::setSearchQuery);
    connect(m_query, &QLineEdit::returnPressed, this, &SearchView::search);
    connect(searchButton, &QPushButton::clicked, this, &SearchView::search);
    connect(pullButton, &QPushButton::clicked, this, &SearchView::pull);
    connect(registriesButton, &QPushButton::clicked, this, [this] { showRegistries(); });
    connect(search, &ImageSearchArea::selectedRegistryChanged, this, &SearchView::updateRegistry);
    return toolbar;
}

// The search's error (in red) and information lines, shown only when they have text. The
// error's two lines (the error and what to check) are kept free while it is hidden, so the
// results do not move when it comes.
void SearchView::buildMessageLines()
{
    ImageSearchArea *search = &m_model->imageSearchArea();
    m_error = new QLabel;
    m_error->setObjectName(u"searchError"_s);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_error->setMinimumHeight(2 * m_error->fontMetrics().lineSpacing() + 4);
    QSizePolicy keepsItsRow = m_error->sizePolicy();
    keepsItsRow.setRetainSizeWhenHidden(true);
    m_error->setSizePolicy(keepsItsRow);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, errorColor());
    m_error->setPalette(errorPalette);
    m_info = new QLabel;
    m_info->setObjectName(u"searchInfo"_s);
    m_info->setWordWrap(true);
    m_info->setForegroundRole(QPalette::PlaceholderText);
    connect(search, &ImageSearchArea::dockerHubErrorChanged, this, &SearchView::updateLines);
    connect(search, &ImageSearchArea::dockerHubInfoChanged, this, &SearchView::updateLines);
    connect(search, &ImageSearchArea::isSearchingChanged, this, &SearchView::updateLines);
}

// Docker Hub's results (a double click pulls the row at the tag chosen).
void SearchView::buildResults()
{
    ImageSearchArea *search = &m_model->imageSearchArea();
    m_rows = new SearchResultsTableModel(this);
    m_rows->setResults(search->dockerHubResults());
    connect(search, &ImageSearchArea::dockerHubResultsChanged, this,
            [this, search] { m_rows->setResults(search->dockerHubResults()); });
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({220, 360, 90, 130});
    connect(m_table, &ResourceTable::selectionChanged, this, &SearchView::selectionMoved);
    // A click on the row that is selected already picks it too.
    connect(m_table->view(), &QAbstractItemView::pressed, this, [this] {
        m_pickedSinceSearch = true;
        updatePullButtons();
    });
}

// "Pull Selected" with the tag to pull the selected result at.
QLayout *SearchView::buildPullRow()
{
    m_pullSelected = symbolButton(tr("Pull Selected"), u"arrow.down.circle"_s);
    m_pullSelected->setObjectName(u"pullSelected"_s);
    m_tag = new QComboBox;
    m_tag->setObjectName(u"tag"_s);
    m_tag->setEditable(true);
    m_tag->setInsertPolicy(QComboBox::NoInsert);
    m_tag->setMinimumWidth(160);
    m_tag->lineEdit()->setPlaceholderText(u"latest"_s);
    m_tag->setToolTip(tr("The tag to pull: one of the repository's, or any tag typed"));
    auto *tagLabel = new QLabel(tr("Tag"));
    tagLabel->setBuddy(m_tag);
    connect(m_pullSelected, &QPushButton::clicked, this, &SearchView::pullSelected);
    connect(m_table, &ResourceTable::rowActivated, m_pullSelected, &QPushButton::click);
    auto *row = new QHBoxLayout;
    row->addWidget(tagLabel);
    row->addWidget(m_tag);
    row->addWidget(m_pullSelected);
    row->addStretch(1);
    return row;
}

std::optional<QString> SearchView::selectedResult() const
{
    const std::optional<SearchResultRow> row = m_rows->recordAt(m_table->selectedRow());
    if (!row)
        return std::nullopt;
    return row->id;
}

void SearchView::updateRegistry()
{
    const RegistryOption registry = m_model->imageSearchArea().selectedRegistry();
    m_registry->setCurrentIndex(int(registry));
    m_host->setVisible(registry == RegistryOption::Custom);
    m_query->setPlaceholderText(queryPlaceholder(registry));
}

void SearchView::updateLines()
{
    const ImageSearchArea &search = m_model->imageSearchArea();
    m_error->setText(search.dockerHubError());
    m_error->setVisible(!search.dockerHubError().isEmpty());
    const QString info = search.isSearching() ? tr("Searching\u2026") : search.dockerHubInfo();
    m_info->setText(info);
    m_info->setVisible(!info.isEmpty());
}

QString SearchView::selectedReference() const
{
    const std::optional<QString> id = selectedResult();
    if (!id)
        return {};
    const ImageSearchArea &search = m_model->imageSearchArea();
    const QString tag = m_tag->currentText().trimmed();
    return search.qualifiedReference(tag.isEmpty() ? *id : *id + u':' + tag, search.selectedRegistry(),
                                     search.customRegistryHost());
}

QString SearchView::referenceToPull() const
{
    if (m_pickedSinceSearch && selectedResult())
        return selectedReference();
    const ImageSearchArea &search = m_model->imageSearchArea();
    return search.qualifiedReference(m_query->text(), search.selectedRegistry(), search.customRegistryHost());
}

// A pull button is disabled while the pull it would start runs.
void SearchView::updatePullButtons()
{
    const ImagesArea &images = m_model->imageArea();
    const QString query = referenceToPull();
    setActionEnabled(m_pull, query.isEmpty() || !images.isPulling(query));
    const QString selected = selectedReference();
    setActionEnabled(m_pullSelected, !selected.isEmpty() && !images.isPulling(selected));
}

// The selected repository's tags in the picker once they have come; the typed tag stays.
void SearchView::updateTags()
{
    const ImageSearchArea &search = m_model->imageSearchArea();
    if (search.tagsRepository() != selectedResult().value_or(QString()))
        return;
    const QString typed = m_tag->currentText();
    const QSignalBlocker quiet(m_tag);
    m_tag->clear();
    m_tag->addItems(search.resultTags());
    m_tag->setEditText(typed);
}

void SearchView::selectionMoved()
{
    const std::optional<QString> id = selectedResult();
    m_pickedSinceSearch = m_pickedSinceSearch || (id && id != m_selectedAtSearch);
    ImageSearchArea &search = m_model->imageSearchArea();
    if (id && *id != search.tagsRepository()) {
        // Another repository: its own tags, and "latest" until one is chosen.
        const QSignalBlocker quiet(m_tag);
        m_tag->clear();
        m_tag->setEditText(QString());
        search.loadTags(*id);
    }
    updatePullButtons();
}

void SearchView::search()
{
    m_pickedSinceSearch = false;
    m_selectedAtSearch = selectedResult();
    m_model->imageSearchArea().searchImages();
    updatePullButtons();
}

void SearchView::pull()
{
    ImageSearchArea &search = m_model->imageSearchArea();
    const std::optional<QString> id = m_pickedSinceSearch ? selectedResult() : std::nullopt;
    if (id)
        search.pullSearchResult(*id, m_tag->currentText());
    else
        search.pullSearchQuery();
}

void SearchView::pullSelected()
{
    if (const std::optional<QString> id = selectedResult())
        m_model->imageSearchArea().pullSearchResult(*id, m_tag->currentText());
}

void SearchView::showRegistries(const QString &offered)
{
    if (m_registriesSheet) {
        m_registriesSheet->raiseShown();
        return;
    }
    const ImageSearchArea &search = m_model->imageSearchArea();
    const QString picked = search.selectedRegistry() == RegistryOption::Custom
                               ? search.customRegistryHost().trimmed()
                               : registryRawValue(search.selectedRegistry(), search.endpoints());
    const QString server = offered.isEmpty() ? picked : offered;
    auto *sheet = new RegistriesSheet(&m_model->registriesArea(), server, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_registriesSheet = sheet;
    sheet->open();
}

} // namespace moorline

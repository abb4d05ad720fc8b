#include "ui/images/SearchView.h"

#include "models/ResourceTableModels.h"
#include "state/window/ContainerViewModel.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/ConsolePanel.h"
#include "ui/widgets/ConsoleSplitter.h"
#include "ui/widgets/ResourceTable.h"
#include "ui/widgets/Widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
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
    auto *pullRow = new QHBoxLayout;
    pullRow->addWidget(m_pullSelected);
    pullRow->addStretch(1);
    resultsLayout->addLayout(pullRow);
    resultsLayout->addWidget(buildPullProgress());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(toolbar);
    layout->addWidget(new ConsoleSplitter(results, new ConsolePanel(&model->console())), 1);

    updateRegistry();
    updateLines();
    updatePullProgress();
    setActionEnabled(m_pullSelected, false);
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
    QPushButton *pullButton = symbolButton(tr("Pull"), u"arrow.down.circle"_s);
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
    connect(registriesButton, &QPushButton::clicked, this, &SearchView::showRegistries);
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
}

// Docker Hub's results and "Pull Selected" (a double click pulls too).
void SearchView::buildResults()
{
    ImageSearchArea *search = &m_model->imageSearchArea();
    m_rows = new SearchResultsTableModel(this);
    m_rows->setResults(search->dockerHubResults());
    connect(search, &ImageSearchArea::dockerHubResultsChanged, this,
            [this, search] { m_rows->setResults(search->dockerHubResults()); });
    m_table = new ResourceTable(m_rows);
    m_table->setColumnWidths({420, 100, 140});

    m_pullSelected = symbolButton(tr("Pull Selected"), u"arrow.down.circle"_s);
    m_pullSelected->setObjectName(u"pullSelected"_s);
    connect(m_pullSelected, &QPushButton::clicked, this, [this, search] {
        if (const std::optional<QString> id = selectedResult())
            search->pullSearchResult(*id);
    });
    connect(m_table, &ResourceTable::selectionChanged, this, [this] {
        const std::optional<QString> id = selectedResult();
        setActionEnabled(m_pullSelected, id.has_value());
        m_pickedSinceSearch = m_pickedSinceSearch || (id && id != m_selectedAtSearch);
    });
    // A click on the row that is selected already picks it too.
    connect(m_table->view(), &QAbstractItemView::pressed, this, [this] { m_pickedSinceSearch = true; });
    connect(m_table, &ResourceTable::rowActivated, m_pullSelected, &QPushButton::click);
}

// A bar and the pull's status line while an image is pulled.
QWidget *SearchView::buildPullProgress()
{
    ImagesArea *images = &m_model->imageArea();
    m_pullProgress = new QWidget;
    m_pullProgress->setObjectName(u"pullProgress"_s);
    auto *progress = new QHBoxLayout(m_pullProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 10);
    m_pullStatus = new QLabel;
    m_pullStatus->setObjectName(u"pullStatus"_s);
    m_pullStatus->setFont(captionFont());
    m_pullStatus->setForegroundRole(QPalette::PlaceholderText);
    progress->addWidget(bar);
    progress->addWidget(m_pullStatus, 1);
    connect(images, &ImagesArea::isPullingImageChanged, this, &SearchView::updatePullProgress);
    connect(images, &ImagesArea::pullStatusTextChanged, this, &SearchView::updatePullProgress);
    return m_pullProgress;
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
    m_info->setText(search.dockerHubInfo());
    m_info->setVisible(!search.dockerHubInfo().isEmpty());
}

void SearchView::updatePullProgress()
{
    const ImagesArea &images = m_model->imageArea();
    m_pullProgress->setVisible(images.isPullingImage());
    m_pullStatus->setText(images.pullStatusText());
}

void SearchView::search()
{
    m_pickedSinceSearch = false;
    m_selectedAtSearch = selectedResult();
    m_model->imageSearchArea().searchImages();
}

void SearchView::pull()
{
    ImageSearchArea &search = m_model->imageSearchArea();
    const std::optional<QString> id = m_pickedSinceSearch ? selectedResult() : std::nullopt;
    if (id)
        search.pullSearchResult(*id);
    else
        search.pullSearchQuery();
}

void SearchView::showRegistries()
{
    if (m_registriesSheet) {
        m_registriesSheet->raise();
        return;
    }
    const ImageSearchArea &search = m_model->imageSearchArea();
    const QString server = search.selectedRegistry() == RegistryOption::Custom
                               ? search.customRegistryHost().trimmed()
                               : registryRawValue(search.selectedRegistry(), search.endpoints());
    auto *sheet = new RegistriesSheet(&m_model->registriesArea(), server, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_registriesSheet = sheet;
    sheet->open();
}

} // namespace moorline

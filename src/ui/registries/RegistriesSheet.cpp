#include "ui/registries/RegistriesSheet.h"

#include "state/registries/RegistriesArea.h"
#include "ui/widgets/ButtonActions.h"
#include "ui/widgets/Widgets.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

namespace {

// An ISO 8601 date as the local date and time; the text as it is when it is no such date.
QString shownDate(const QString &iso)
{
    const QDateTime date = QDateTime::fromString(iso, Qt::ISODate);
    return date.isValid() ? QLocale().toString(date.toLocalTime(), QLocale::ShortFormat) : iso;
}

} // namespace

RegistriesSheet::RegistriesSheet(RegistriesArea *area, const QString &server, QWidget *parent)
    : QDialog(parent), m_area(area), m_server(server)
{
    setWindowTitle(tr("Registries"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(headlineLabel(tr("Registries")));
    auto *about = new QLabel(tr("The registries the container tool is signed in to. Pulls from them use "
                                "these credentials; the image update check asks registries anonymously."));
    about->setWordWrap(true);
    layout->addWidget(about);
    layout->addWidget(buildList(), 1);
    layout->addLayout(buildButtons());

    connect(area, &RegistriesArea::registriesChanged, this, &RegistriesSheet::showRegistries);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &RegistriesSheet::updateButtons);
    showRegistries();
    m_refresh->click();
}

QWidget *RegistriesSheet::buildList()
{
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QTreeWidget;
    m_list->setObjectName(u"registryList"_s);
    m_list->setHeaderLabels({tr("Server"), tr("User"), tr("Signed In")});
    m_list->setRootIsDecorated(false);
    m_list->setIndentation(0);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_list->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_list->header()->setStretchLastSection(false);
    m_list->setMinimumHeight(160);
    // A state, not a failure: the secondary colour, not the error colour.
    m_empty = new QLabel(tr("Not signed in to any registry. Sign in to pull private images."));
    m_empty->setObjectName(u"noRegistries"_s);
    m_empty->setWordWrap(true);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    m_empty->hide();
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty);
    return panel;
}

QLayout *RegistriesSheet::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    m_signIn = symbolButton(tr("Sign In…"), u"key.fill"_s);
    m_signIn->setObjectName(u"signIn"_s);
    m_signOut = symbolButton(tr("Sign Out"), u"minus.circle"_s);
    m_signOut->setObjectName(u"signOut"_s);
    m_refresh = symbolButton(tr("Refresh"), u"arrow.clockwise"_s);
    m_refresh->setObjectName(u"refresh"_s);
    auto *close = symbolButton(tr("Close"), u"xmark"_s);
    close->setObjectName(u"close"_s);
    buttons->addWidget(m_signIn);
    buttons->addWidget(m_signOut);
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    buttons->addWidget(close);
    connect(m_signIn, &QPushButton::clicked, this, &RegistriesSheet::openSignIn);
    connect(m_signOut, &QPushButton::clicked, this, &RegistriesSheet::signOut);
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        if (m_area)
            runFromButton(m_refresh, m_area->refreshRegistries(ReloadRecording::Silent), {});
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    return buttons;
}

void RegistriesSheet::showRegistries()
{
    const QString selected = m_list->currentItem() ? m_list->currentItem()->text(0) : QString();
    m_list->clear();
    const QList<RegistryLogin> registries = m_area ? m_area->registries() : QList<RegistryLogin>();
    for (const RegistryLogin &login : registries) {
        auto *row = new QTreeWidgetItem(m_list, {login.server, login.username, shownDate(login.created)});
        row->setData(0, Qt::UserRole, login.id);
        if (login.server == selected)
            m_list->setCurrentItem(row);
    }
    m_list->setVisible(!registries.isEmpty());
    m_empty->setVisible(registries.isEmpty());
    updateButtons();
}

void RegistriesSheet::updateButtons()
{
    setActionEnabled(m_signOut, !m_list->selectedItems().isEmpty());
}

void RegistriesSheet::openSignIn()
{
    if (!m_area || m_signInSheet)
        return;
    // Over the window, in this sheet's place: one sheet at a time.
    auto *sheet = new SignInSheet(m_area, m_server, parentWidget() ? parentWidget() : this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_signInSheet = sheet;
    connect(sheet, &QDialog::finished, this, &RegistriesSheet::signInClosed);
    hide();
    sheet->open();
}

void RegistriesSheet::signInClosed()
{
    show();
    raise();
    activateWindow();
    showRegistries();
}

void RegistriesSheet::raiseShown()
{
    QDialog *shown = m_signInSheet ? static_cast<QDialog *>(m_signInSheet.data()) : this;
    shown->raise();
    shown->activateWindow();
}

void RegistriesSheet::signOut()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty() || !m_area)
        return;
    const QString id = selected.first()->data(0, Qt::UserRole).toString();
    for (const RegistryLogin &login : m_area->registries()) {
        if (login.id == id) {
            runFromButton(m_signOut, m_area->signOut(login), [this] { updateButtons(); });
            return;
        }
    }
}

} // namespace moorline

#pragma once

#include "state/registries/RegistrySignIn.h"
#include "state/window/AreaContext.h"
#include "state/window/ListPreparation.h"
#include "state/window/ListStatus.h"
#include "state/window/ReloadOrder.h"

#include <QList>
#include <QObject>
#include <QProperty>
#include <QString>

#include <qcorotask.h>

#include <memory>

namespace moorline {

// The registries the tool is signed in to, and signing in and out. The password goes to the
// tool on its standard input only: never into an argument, the console, the log or a setting.
class RegistriesArea : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<moorline::RegistryLogin> registries READ registries NOTIFY registriesChanged)

  public:
    explicit RegistriesArea(AreaContext context, QObject *parent = nullptr);

    QList<RegistryLogin> registries() const { return m_registries; }
    ListStatus &listStatus() { return m_listStatus; }

    // Reloads the list (`registry list --format json`), recorded in the console when shown.
    QCoro::Task<> refreshRegistries(ReloadRecording recording);
    // Signs in with `registry login --username U --password-stdin SERVER`, then reloads the
    // list. Gives the one-line message of a failure (also shown in the console), or empty.
    QCoro::Task<QString> signIn(QString server, QString user, QString password);
    // Signs out of the registry, then reloads the list.
    QCoro::Task<> signOut(RegistryLogin login);

  Q_SIGNALS:
    void registriesChanged();

  private:
    AreaContext m_context;
    ReloadOrder m_reloads;
    ListStatus m_listStatus{this};
    // The sheet lists the registries without a table of its own rows, so nothing is prepared.
    ListPreparation<RegistryLogin> m_listPreparation{this};
    Q_OBJECT_BINDABLE_PROPERTY(RegistriesArea, QList<RegistryLogin>, m_registries,
                               &RegistriesArea::registriesChanged)
};

// Whether the tool is signed in to the registry host (Docker Hub under either name); asks
// `registry list` directly and records nothing. False when the list cannot be read.
QCoro::Task<bool> isSignedInTo(std::shared_ptr<ToolRunner> runner, QString host);

} // namespace moorline

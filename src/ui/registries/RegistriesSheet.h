#pragma once

#include "ui/registries/SignInSheet.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace moorline {

class RegistriesArea;

// "Registries": the registries the container tool is signed in to (`registry list`), with
// "Sign In…" (a SignInSheet over this one) and "Sign Out" for the selected registry. The list
// is read again when the sheet opens and after every sign-in and sign-out.
class RegistriesSheet : public QDialog {
    Q_OBJECT
  public:
    // `server` is offered in the sign-in's server field (the registry the user was looking at).
    RegistriesSheet(RegistriesArea *area, const QString &server, QWidget *parent = nullptr);

    QTreeWidget *registryList() const { return m_list; }
    QLabel *emptyLine() const { return m_empty; }
    QPushButton *signInButton() const { return m_signIn; }
    QPushButton *signOutButton() const { return m_signOut; }
    // The sign-in sheet while it is open. It takes this sheet's place rather than opening on
    // top of it: this one is hidden meanwhile and comes back when the sign-in closes.
    SignInSheet *signInSheet() const { return m_signInSheet; }
    // Brings the sheet to the front, or the sign-in while it is open.
    void raiseShown();

  private:
    QWidget *buildList();
    QLayout *buildButtons();
    void showRegistries();
    void updateButtons();
    void openSignIn();
    void signInClosed();
    void signOut();

    QPointer<RegistriesArea> m_area;
    QString m_server;
    QTreeWidget *m_list;
    QLabel *m_empty;
    QPushButton *m_signIn;
    QPushButton *m_signOut;
    QPushButton *m_refresh;
    QPointer<SignInSheet> m_signInSheet;
};

} // namespace moorline

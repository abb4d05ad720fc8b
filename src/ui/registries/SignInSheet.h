#pragma once

#include <QDialog>
#include <QPointer>

#include <qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;

namespace moorline {

class RegistriesArea;

// "Sign In": the registry's server, a user name and a password or token. The password is
// handed to the area, which gives it to the tool on its standard input; the field is emptied
// once the sign-in has succeeded, and the sheet closes. A failure stays on the sheet in one
// line, the fields kept for another try.
class SignInSheet : public QDialog {
    Q_OBJECT
  public:
    SignInSheet(RegistriesArea *area, const QString &server, QWidget *parent = nullptr);

    QLineEdit *serverField() const { return m_server; }
    QLineEdit *userField() const { return m_user; }
    QLineEdit *passwordField() const { return m_password; }
    QPushButton *signInButton() const { return m_signIn; }
    // The line that says what went wrong, or that the sign-in runs.
    QLabel *messageLine() const { return m_message; }

  private:
    QCoro::Task<> signIn();
    void updateButton();
    void setBusy(bool busy);

    QPointer<RegistriesArea> m_area;
    QLineEdit *m_server;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QLabel *m_message;
    QPushButton *m_signIn;
    QPushButton *m_cancel;
    bool m_busy = false;
};

} // namespace moorline

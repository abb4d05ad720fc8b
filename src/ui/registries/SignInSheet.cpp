#include "ui/registries/SignInSheet.h"

#include "state/registries/RegistriesArea.h"
#include "ui/widgets/Widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace moorline {

SignInSheet::SignInSheet(RegistriesArea *area, const QString &server, QWidget *parent)
    : QDialog(parent), m_area(area)
{
    setWindowTitle(tr("Sign In to a Registry"));
    auto *layout = new QVBoxLayout(this);
    // The sheet grows with the message line rather than squeezing the fields.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(480);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(headlineLabel(tr("Sign In to a Registry")));
    auto *about =
        new QLabel(tr("The container tool keeps the credentials in the keychain and uses them to "
                      "pull private images. The password is handed to it directly and is not stored "
                      "by Moorline."));
    about->setWordWrap(true);
    about->setMinimumWidth(420);
    layout->addWidget(about);

    m_server = new QLineEdit(server);
    m_server->setObjectName(u"server"_s);
    m_server->setPlaceholderText(tr("ghcr.io or registry.example.com:5000"));
    m_user = new QLineEdit;
    m_user->setObjectName(u"user"_s);
    m_password = new QLineEdit;
    m_password->setObjectName(u"password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Password or access token"));
    auto *form = new QFormLayout;
    form->addRow(tr("Server"), m_server);
    form->addRow(tr("User name"), m_user);
    form->addRow(tr("Password"), m_password);
    layout->addLayout(form);

    m_message = new QLabel;
    m_message->setObjectName(u"signInMessage"_s);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    layout->addWidget(m_message);

    auto *buttons = new QHBoxLayout;
    m_cancel = symbolButton(tr("Cancel"), u"xmark"_s);
    m_cancel->setObjectName(u"cancel"_s);
    m_signIn = symbolButton(tr("Sign In"), u"key.fill"_s);
    m_signIn->setObjectName(u"signIn"_s);
    m_signIn->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_signIn);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_signIn, &QPushButton::clicked, this, [this] { signIn(); });
    for (QLineEdit *field : {m_server, m_user, m_password})
        connect(field, &QLineEdit::textChanged, this, &SignInSheet::updateButton);
    (server.isEmpty() ? m_server : m_user)->setFocus();
    updateButton();
}

void SignInSheet::updateButton()
{
    m_signIn->setEnabled(!m_busy && !m_server->text().trimmed().isEmpty() &&
                         !m_user->text().trimmed().isEmpty() && !m_password->text().isEmpty());
}

void SignInSheet::setBusy(bool busy)
{
    m_busy = busy;
    for (QLineEdit *field : {m_server, m_user, m_password})
        field->setEnabled(!busy);
    updateButton();
}

QCoro::Task<> SignInSheet::signIn()
{
    if (m_busy || !m_area)
        co_return;
    QPointer<SignInSheet> self(this);
    const QPointer<RegistriesArea> area = m_area;
    setBusy(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    m_message->setText(tr("Signing in…"));
    m_message->show();
    const QString server = m_server->text();
    const QString user = m_user->text();
    const QString password = m_password->text();
    const QString failure = co_await area->signIn(server, user, password);
    if (!self)
        co_return;
    setBusy(false);
    if (failure.isEmpty()) {
        m_password->clear();
        accept();
        co_return;
    }
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, errorColor());
    m_message->setPalette(palette);
    m_message->setForegroundRole(QPalette::WindowText);
    m_message->setText(failure);
    adjustSize();
    m_password->setFocus();
    m_password->selectAll();
}

} // namespace moorline

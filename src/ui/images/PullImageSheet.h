#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace moorline {

class ImagesArea;

// "Pull Image": a reference typed as the tool takes it ("redis:7", "ghcr.io/owner/app:1").
// "Pull" starts the pull and closes the sheet at once; the Images tab shows its progress. It is
// disabled while the field is empty or the image it names is being pulled already.
class PullImageSheet : public QDialog {
    Q_OBJECT
  public:
    PullImageSheet(ImagesArea *images, QWidget *parent = nullptr);

    QLineEdit *referenceField() const { return m_reference; }
    QPushButton *pullButton() const { return m_pull; }
    // Says why "Pull" is disabled for a reference that is being pulled.
    QLabel *noteLine() const { return m_note; }

  private:
    void updateButton();
    void pull();

    ImagesArea *m_images;
    QLineEdit *m_reference;
    QLabel *m_note;
    QPushButton *m_pull;
};

} // namespace moorline

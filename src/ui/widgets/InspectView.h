#pragma once

#include <QDialog>

namespace moorline {

// A sheet that shows an inspect result's pretty-printed JSON under a title.
class InspectView : public QDialog {
    Q_OBJECT
  public:
    InspectView(const QString &title, const QString &json, QWidget *parent = nullptr);

    QString json() const { return m_json; }

  private:
    QString m_json;
};

} // namespace moorline

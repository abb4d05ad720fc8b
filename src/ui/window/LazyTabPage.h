#pragma once

#include <QWidget>

#include <functional>

namespace moorline {

// A tab's page that builds what it shows (its content) only when first shown or first asked
// for, so a window paints its first tab without building the others.
class LazyTabPage : public QWidget {
    Q_OBJECT
  public:
    // `type` is the class `build` makes, so a page can be found by type before it is built.
    LazyTabPage(const QMetaObject *type, std::function<QWidget *()> build, QWidget *parent = nullptr);

    // The content, built on the first call.
    QWidget *content();
    bool isBuilt() const { return m_content != nullptr; }
    const QMetaObject *contentType() const { return m_type; }

  Q_SIGNALS:
    // The content has just been built and laid out in the page.
    void built(QWidget *content);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    const QMetaObject *m_type;
    std::function<QWidget *()> m_build;
    QWidget *m_content = nullptr;
};

} // namespace moorline

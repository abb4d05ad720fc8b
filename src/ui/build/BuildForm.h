#pragma once

#include "state/build/BuildArea.h"
#include "state/build/DockerfileOutline.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace moorline {

class KeyValueTable;
class SecretsTable;

// The build sheet's options: the context folder and its Dockerfile, tags, build arguments (the
// Dockerfile's ARG lines offered with their defaults), target stage, platforms, cache and pull,
// labels, secrets and the builder's size.
class BuildForm : public QWidget {
    Q_OBJECT
  public:
    explicit BuildForm(QWidget *parent = nullptr);

    // Takes a folder (a chosen or dropped one): its Dockerfile is found as the tool finds it.
    void setContextFolder(const QString &folder);
    // Takes another Dockerfile than the one the tool would find.
    void setDockerfile(const QString &path);
    // Fills every field from a request (a build of the history run again).
    void setRequest(const BuildRequest &request);
    // The request as the form holds it; buildRequestProblem says whether it can run.
    BuildRequest request() const;
    // The Dockerfile the build reads (the chosen one or the one found).
    QString dockerfilePath() const;

    QLineEdit *tagsField() const { return m_tags; }
    QLabel *tagNote() const { return m_tagNote; }
    KeyValueTable *argumentsTable() const { return m_arguments; }
    QComboBox *targetList() const { return m_target; }
    SecretsTable *secretsTable() const { return m_secrets; }

  private:
    QWidget *buildSource();
    QWidget *buildOptions();
    void chooseFolder();
    void chooseDockerfile();
    void readDockerfile();
    void updateTagNote();
    QStringList changedArguments() const;

    QLineEdit *m_context;
    QLineEdit *m_dockerfile;
    bool m_dockerfileChosen = false;
    QLineEdit *m_tags;
    QLabel *m_tagNote;
    KeyValueTable *m_arguments;
    QList<DockerfileArgument> m_offered;
    QComboBox *m_target;
    QLineEdit *m_platforms;
    QCheckBox *m_noCache;
    QCheckBox *m_pull;
    KeyValueTable *m_labels;
    SecretsTable *m_secrets;
    QSpinBox *m_cpus;
    QLineEdit *m_memory;
};

} // namespace moorline

#include "BuildPlan.h"

#include "Catalog.h"
#include "Cli.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace sim {

namespace {

const QStringList stepInstructions{u"RUN"_s, u"COPY"_s, u"ADD"_s, u"WORKDIR"_s};

struct StageRef {
    int parent = -1; // index of the stage this one builds on, or -1
    QString image;   // normalised base image; empty for scratch or a stage
};

QHash<QString, QString> globalScope(const BuildInputs &in)
{
    QHash<QString, QString> scope;
    for (const Instruction &arg : in.dockerfile.globalArgs) {
        const auto [name, value] = splitAssignment(arg.argument);
        scope.insert(name, in.buildArgs.contains(name) ? in.buildArgs.value(name) : value);
    }
    return scope;
}

int stageIndex(const QList<Stage> &stages, const QString &name, int before)
{
    bool number = false;
    const int index = name.toInt(&number);
    if (number)
        return index >= 0 && index < before ? index : -1;
    for (int i = 0; i < before; ++i) {
        if (stages[i].name == name.toLower())
            return i;
    }
    return -1;
}

StageRef resolveStage(const BuildInputs &in, int index)
{
    const QList<Stage> &stages = in.dockerfile.stages;
    const QString base = expandVariables(stages[index].base, globalScope(in));
    StageRef ref;
    ref.parent = stageIndex(stages, base, index);
    if (ref.parent < 0 && base.toLower() != u"scratch"_s)
        ref.image = normalizeReference(base);
    return ref;
}

QString copyFrom(const QString &argument)
{
    for (const QString &word : argument.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(u"--from="_s))
            return word.mid(7);
    }
    return {};
}

// The stages the target needs, in Dockerfile order; -1 in *target when it does not exist.
QList<int> neededStages(const BuildInputs &in, int *target)
{
    const QList<Stage> &stages = in.dockerfile.stages;
    *target = in.target.isEmpty() ? static_cast<int>(stages.size()) - 1
                                  : stageIndex(stages, in.target, static_cast<int>(stages.size()));
    QList<int> needed;
    QList<int> pending;
    if (*target >= 0)
        pending.append(*target);
    while (!pending.isEmpty()) {
        const int i = pending.takeLast();
        if (needed.contains(i))
            continue;
        needed.append(i);
        const int parent = resolveStage(in, i).parent;
        if (parent >= 0)
            pending.append(parent);
        for (const Instruction &ins : stages[i].body) {
            const int from = ins.keyword == u"COPY"_s ? stageIndex(stages, copyFrom(ins.argument), i) : -1;
            if (from >= 0)
                pending.append(from);
        }
    }
    std::sort(needed.begin(), needed.end());
    return needed;
}

QString keyOf(const QString &previous, const QString &text)
{
    return sha256Hex((previous + u'\n' + text).toUtf8());
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', seconds < 10 ? 3 : seconds < 100 ? 2 : 1);
}

// What the stand-in's RUN does: `echo` prints, `false` and `exit N` fail, anything else succeeds.
void simulateRun(const QString &command, BuildStep *step)
{
    static const QRegularExpression separators(u"\\s*(?:&&|;)\\s*"_s);
    double at = 0.1;
    for (const QString &part : command.split(separators, Qt::SkipEmptyParts)) {
        const QString word = part.section(u' ', 0, 0);
        const QString rest = part.section(u' ', 1).trimmed();
        if (word == u"echo"_s) {
            QString text = rest;
            if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') &&
                text.back() == text.front())
                text = text.mid(1, text.size() - 2);
            step->output.append(secondsText(at) + u' ' + text);
            at += 0.05;
        } else if (word == u"false"_s || word == u"exit"_s) {
            step->exitCode = word == u"false"_s ? 1 : rest.toInt();
            if (step->exitCode != 0)
                break;
        }
    }
    if (step->exitCode != 0)
        step->error =
            u"process \"/bin/sh -c %1\" did not complete successfully: exit code: %2"_s.arg(command).arg(
                step->exitCode);
}

// A text standing for the contents of the sources in the context (for the cache key), or an
// error when one is missing.
QString contextDigest(const QString &contextDir, const QStringList &sources, QString *missing)
{
    QByteArray all;
    for (const QString &source : sources) {
        const QString path = QDir(contextDir).filePath(source);
        if (source.contains(u'*') || source.startsWith(u"http"_s))
            continue;
        if (!QFileInfo::exists(path)) {
            *missing = source;
            return {};
        }
        QStringList files{path};
        if (QFileInfo(path).isDir()) {
            files.clear();
            for (QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                files.append(it.next());
            std::sort(files.begin(), files.end());
        }
        for (const QString &file : files) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                all += file.toUtf8() + '\0' + f.read(1 << 20);
        }
    }
    return sha256Hex(all);
}

} // namespace

QStringList neededBaseImages(const BuildInputs &inputs, QString *failure)
{
    int target = -1;
    const QList<int> stages = neededStages(inputs, &target);
    if (target < 0) {
        *failure = u"target stage \"%1\" could not be found"_s.arg(inputs.target);
        return {};
    }
    QStringList images;
    for (const int i : stages) {
        const StageRef ref = resolveStage(inputs, i);
        if (!ref.image.isEmpty() && !images.contains(ref.image))
            images.append(ref.image);
        if (ref.parent < 0 && ref.image.isEmpty() &&
            expandVariables(inputs.dockerfile.stages[i].base, globalScope(inputs)).toLower() != u"scratch"_s)
            *failure = u"invalid reference format: %1"_s.arg(inputs.dockerfile.stages[i].base);
    }
    return images;
}

namespace {

// What a stage has made so far: the image configuration, the cache key of its last step and
// the history entries.
struct StageState {
    QJsonObject config;
    QString key;
    QStringList history;
    QHash<QString, QString> scope; // build arguments and environment in effect
};

void setEnv(QJsonObject &config, const QString &name, const QString &value)
{
    QStringList env = config.value(u"Env"_s).toVariant().toStringList();
    env.erase(
        std::remove_if(env.begin(), env.end(), [&](const QString &e) { return e.startsWith(name + u'='); }),
        env.end());
    env.append(name + u'=' + value);
    config.insert(u"Env"_s, QJsonArray::fromStringList(env));
}

QJsonObject addPairs(QJsonObject object, const QList<QPair<QString, QString>> &pairs)
{
    for (const auto &[key, value] : pairs)
        object.insert(key, value);
    return object;
}

// ENV, ARG, LABEL, CMD, ENTRYPOINT, EXPOSE, USER and the others that only change the configuration.
void applyMetadata(const Instruction &ins, const BuildInputs &in, const QHash<QString, QString> &globals,
                   StageState &state)
{
    const QString text = expandVariables(ins.argument, state.scope);
    QJsonObject &config = state.config;
    if (ins.keyword == u"ENV"_s) {
        for (const auto &[key, value] : keyValuePairs(text)) {
            setEnv(config, key, value);
            state.scope.insert(key, value);
        }
    } else if (ins.keyword == u"ARG"_s) {
        const auto [name, value] = splitAssignment(ins.argument);
        state.scope.insert(name, in.buildArgs.contains(name) ? in.buildArgs.value(name)
                                 : !value.isNull()           ? expandVariables(value, state.scope)
                                                             : globals.value(name));
    } else if (ins.keyword == u"LABEL"_s) {
        config.insert(u"Labels"_s, addPairs(config.value(u"Labels"_s).toObject(), keyValuePairs(text)));
    } else if (ins.keyword == u"CMD"_s) {
        config.insert(u"Cmd"_s, QJsonArray::fromStringList(commandWords(text)));
    } else if (ins.keyword == u"ENTRYPOINT"_s) {
        config.insert(u"Entrypoint"_s, QJsonArray::fromStringList(commandWords(text)));
        config.remove(u"Cmd"_s); // a new entrypoint drops the base image's command
    } else if (ins.keyword == u"EXPOSE"_s) {
        QJsonObject ports = config.value(u"ExposedPorts"_s).toObject();
        for (const QString &port : text.split(u' ', Qt::SkipEmptyParts))
            ports.insert(port.contains(u'/') ? port.toLower() : port + u"/tcp"_s, QJsonObject{});
        config.insert(u"ExposedPorts"_s, ports);
    } else if (ins.keyword == u"USER"_s) {
        config.insert(u"User"_s, text);
    }
    if (ins.keyword != u"ARG"_s)
        state.history.append(ins.keyword + u' ' + text);
}

QString runCommandText(const QString &argument)
{
    QStringList words = argument.split(u' ', Qt::SkipEmptyParts);
    while (!words.isEmpty() && words.first().startsWith(u"--"_s))
        words.removeFirst();
    return words.join(u' ');
}

// A RUN, COPY, ADD or WORKDIR step.
BuildStep instructionStep(const Instruction &ins, const BuildInputs &in, const QHash<int, StageState> &done,
                          int stage, StageState &state, bool *needsContext)
{
    BuildStep step;
    const QString text = expandVariables(ins.argument, state.scope);
    QString extra;
    if (ins.keyword == u"RUN"_s) {
        simulateRun(runCommandText(text), &step);
        QStringList scope;
        for (auto it = state.scope.cbegin(); it != state.scope.cend(); ++it)
            scope.append(it.key() + u'=' + it.value());
        scope.sort();
        extra = scope.join(u'\n');
        state.history.append(u"RUN /bin/sh -c "_s + runCommandText(text) + u" # buildkit"_s);
    } else if (ins.keyword == u"WORKDIR"_s) {
        const QString current = state.config.value(u"WorkingDir"_s).toString();
        state.config.insert(u"WorkingDir"_s,
                            text.startsWith(u'/') ? text : QDir::cleanPath(current + u'/' + text));
        state.history.append(u"WORKDIR "_s + text);
    } else {
        const QString from = copyFrom(text);
        QStringList words;
        for (const QString &w : text.split(u' ', Qt::SkipEmptyParts)) {
            if (!w.startsWith(u"--"_s))
                words.append(w);
        }
        words.removeLast();
        if (from.isEmpty()) {
            *needsContext = true;
            QString missing;
            extra = contextDigest(in.contextDir, words, &missing);
            if (!missing.isEmpty()) {
                step.exitCode = 1;
                step.error = u"failed to calculate checksum of ref %1::%2: \"/%3\": not found"_s.arg(
                    sha256Hex(in.contextDir.toUtf8()).left(25), sha256Hex(text.toUtf8()).left(25), missing);
            }
        } else {
            extra = done.value(stageIndex(in.dockerfile.stages, from, stage)).key;
        }
        state.history.append(ins.keyword + u' ' + text + u" # buildkit"_s);
    }
    state.key = keyOf(state.key, ins.keyword + u' ' + text + u'\n' + extra);
    step.cacheKey = state.key;
    return step;
}

int countSteps(const BuildInputs &in, const QList<int> &stages)
{
    int total = 0;
    for (const int i : stages) {
        total += resolveStage(in, i).image.isEmpty() ? 0 : 1;
        for (const Instruction &ins : in.dockerfile.stages[i].body)
            total += stepInstructions.contains(ins.keyword) ? 1 : 0;
    }
    return total;
}

BuildStep exportStep(const QString &key)
{
    return BuildStep{
        u"exporting to oci image format"_s,
        {u"exporting layers 0.1s done"_s, u"exporting manifest sha256:%1 0.0s done"_s.arg(keyOf(key, u"m"_s)),
         u"exporting config sha256:%1 0.0s done"_s.arg(keyOf(key, u"c"_s)), u"sending tarball 0.1s done"_s},
        {}};
}

} // namespace

BuildPlan planBuild(const BuildInputs &in)
{
    BuildPlan plan;
    plan.baseImages = neededBaseImages(in, &plan.failure);
    for (const QString &image : plan.baseImages)
        plan.steps.append(BuildStep{u"[resolver] fetching image..."_s + image, {}, {}});
    plan.steps.append(BuildStep{u"[internal] load build definition from Dockerfile"_s,
                                {u"transferring dockerfile: %1B done"_s.arg(in.dockerfileBytes)},
                                {}});
    if (!plan.failure.isEmpty())
        return plan;
    int target = -1;
    const QList<int> stages = neededStages(in, &target);
    const int total = countSteps(in, stages);
    const QHash<QString, QString> globals = globalScope(in);
    int position = 0;
    bool contextLoaded = false;
    QHash<int, StageState> done;
    for (const int i : stages) {
        const Stage &stage = in.dockerfile.stages[i];
        const StageRef ref = resolveStage(in, i);
        StageState state = ref.parent >= 0 ? done.value(ref.parent) : StageState{};
        if (!ref.image.isEmpty()) {
            state.config = in.baseConfig(ref.image);
            state.key = keyOf(QString(), ref.image);
            for (const QString &env : state.config.value(u"Env"_s).toVariant().toStringList())
                state.scope.insert(env.section(u'=', 0, 0), env.section(u'=', 1));
        }
        const QString prefix = in.dockerfile.stages.size() < 2 ? QString()
                               : stage.name.isEmpty()          ? u"stage-%1 "_s.arg(i)
                                                               : stage.name + u' ';
        const auto label = [&](const QString &text) {
            return u"[%1%2/%3] %4"_s.arg(prefix).arg(++position).arg(total).arg(text);
        };
        if (!ref.image.isEmpty())
            plan.steps.append(BuildStep{label(u"FROM "_s + ref.image), {}, {}, state.key});
        for (const Instruction &ins : stage.body) {
            if (!stepInstructions.contains(ins.keyword)) {
                applyMetadata(ins, in, globals, state);
                state.key = keyOf(state.key, ins.keyword + u' ' + expandVariables(ins.argument, state.scope));
                continue;
            }
            bool needsContext = false;
            BuildStep step = instructionStep(ins, in, done, i, state, &needsContext);
            step.name = label(ins.keyword + u' ' + ins.argument);
            if (needsContext && !contextLoaded) {
                plan.steps.append(BuildStep{
                    u"[internal] load build context"_s, {u"transferring context: 2.05kB done"_s}, {}});
                contextLoaded = true;
            }
            plan.steps.append(step);
            if (!step.error.isEmpty())
                return plan;
        }
        done.insert(i, state);
    }
    const StageState &result = done.value(target);
    plan.config = result.config;
    for (auto it = in.extraLabels.begin(); it != in.extraLabels.end(); ++it)
        plan.config.insert(u"Labels"_s, addPairs(plan.config.value(u"Labels"_s).toObject(),
                                                 {{it.key(), it.value().toString()}}));
    plan.history = result.history;
    plan.steps.append(exportStep(result.key));
    return plan;
}

} // namespace sim

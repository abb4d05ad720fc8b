// The option tables of run, create and exec, as the tool declares them.

#include "ContainerConfig.h"

using namespace Qt::StringLiterals;

namespace sim {

namespace {

OptionSpec repeated(const QString &key, const QStringList &names)
{
    return option(key, names);
}

QList<OptionSpec> resourceOptions()
{
    return {integerOption(u"cpus"_s, {u"-c"_s, u"--cpus"_s}, int64Min, int64Max),
            option(u"memory"_s, {u"-m"_s, u"--memory"_s})};
}

QList<OptionSpec> managementOptions()
{
    QList<OptionSpec> options{option(u"arch"_s, {u"-a"_s, u"--arch"_s}),
                              repeated(u"cap-add"_s, {u"--cap-add"_s}),
                              repeated(u"cap-drop"_s, {u"--cap-drop"_s}),
                              option(u"cidfile"_s, {u"--cidfile"_s}),
                              flag(u"detach"_s, {u"-d"_s, u"--detach"_s}),
                              named(repeated(u"dns"_s, {u"--dns"_s}), u"ip"_s),
                              option(u"dns-domain"_s, {u"--dns-domain"_s}),
                              repeated(u"dns-option"_s, {u"--dns-option"_s}),
                              repeated(u"dns-search"_s, {u"--dns-search"_s}),
                              flag(u"no-dns"_s, {u"--no-dns"_s}),
                              option(u"entrypoint"_s, {u"--entrypoint"_s}),
                              flag(u"init"_s, {u"--init"_s}),
                              option(u"init-image"_s, {u"--init-image"_s}),
                              option(u"kernel"_s, {u"-k"_s, u"--kernel"_s}),
                              repeated(u"kernel-arg"_s, {u"--kernel-arg"_s}),
                              repeated(u"label"_s, {u"-l"_s, u"--label"_s}),
                              repeated(u"masked-path"_s, {u"--masked-path"_s}),
                              repeated(u"mount"_s, {u"--mount"_s}),
                              option(u"name"_s, {u"--name"_s}),
                              repeated(u"network"_s, {u"--network"_s}),
                              option(u"os"_s, {u"--os"_s}),
                              option(u"platform"_s, {u"--platform"_s}),
                              repeated(u"publish"_s, {u"-p"_s, u"--publish"_s}),
                              repeated(u"publish-socket"_s, {u"--publish-socket"_s}),
                              flag(u"read-only"_s, {u"--read-only"_s}),
                              repeated(u"read-only-path"_s, {u"--read-only-path"_s}),
                              flag(u"rm"_s, {u"--rm"_s, u"--remove"_s}),
                              flag(u"rosetta"_s, {u"--rosetta"_s}),
                              option(u"runtime"_s, {u"--runtime"_s}),
                              flag(u"ssh"_s, {u"--ssh"_s}),
                              option(u"shm-size"_s, {u"--shm-size"_s}),
                              repeated(u"tmpfs"_s, {u"--tmpfs"_s}),
                              flag(u"virtualization"_s, {u"--virtualization"_s}),
                              repeated(u"volume"_s, {u"-v"_s, u"--volume"_s})};
    return options;
}

} // namespace

QList<OptionSpec> processOptions()
{
    return {repeated(u"env"_s, {u"-e"_s, u"--env"_s}),
            repeated(u"env-file"_s, {u"--env-file"_s}),
            integerOption(u"gid"_s, {u"--gid"_s}, 0, uint32Max),
            flag(u"interactive"_s, {u"-i"_s, u"--interactive"_s}),
            flag(u"tty"_s, {u"-t"_s, u"--tty"_s}),
            option(u"user"_s, {u"-u"_s, u"--user"_s}),
            integerOption(u"uid"_s, {u"--uid"_s}, 0, uint32Max),
            named(option(u"workdir"_s, {u"-w"_s, u"--workdir"_s, u"--cwd"_s}), u"dir"_s),
            repeated(u"ulimit"_s, {u"--ulimit"_s})};
}

CommandSpec runSpec(const QString &verb)
{
    QList<OptionSpec> options = processOptions() + resourceOptions() + managementOptions();
    options.append(option(u"scheme"_s, {u"--scheme"_s}));
    if (verb == u"run"_s) // create draws no progress and has no option for it
        options.append(choiceOption(u"progress"_s, {u"--progress"_s},
                                    {u"auto"_s, u"none"_s, u"ansi"_s, u"plain"_s, u"color"_s}));
    options.append(
        integerOption(u"max-concurrent-downloads"_s, {u"--max-concurrent-downloads"_s}, int64Min, int64Max));
    return CommandSpec{u"container "_s + verb,
                       u"container "_s + verb + u" [<options>] <image> [<arguments> ...]"_s,
                       options,
                       {{u"image"_s}},
                       1};
}

} // namespace sim

// Replays inputs through the fuzz targets without a fuzzer: replay <target> <file or folder>...
// The test build links every target into this one program, each under its own entry point, and
// runs each target's seeds and regression cases under the sanitizers as a test.
#include "ReplayTargets.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> fileBytes(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int replay(int (*target)(const uint8_t *, size_t), const std::filesystem::path &path)
{
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path)) {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    } else {
        files.push_back(path);
    }
    for (const auto &file : files) {
        const std::vector<uint8_t> bytes = fileBytes(file);
        target(bytes.data(), bytes.size());
    }
    return int(files.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    for (const moorline::fuzz::ReplayTarget &target : moorline::fuzz::replayTargets) {
        if (std::strcmp(target.name, argv[1]) != 0)
            continue;
        int inputs = 0;
        for (int i = 2; i < argc; ++i)
            inputs += replay(target.run, argv[i]);
        std::printf("%s: %d inputs replayed, no crash\n", target.name, inputs);
        return 0;
    }
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
}

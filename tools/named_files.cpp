// SPDX-License-Identifier: BSD-2-Clause
// named_files.cpp: which named files of a run are one file, and the refusal that names both.
#include "named_files.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tool {
namespace {

// What a name stands for: a regular file (device and inode), a file still to be created (its
// resolved path), or neither (a device, a pipe, a name that cannot be looked at).
struct Identity {
    enum class Kind { kNone, kRegular, kToCreate } kind = Kind::kNone;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;

    bool same_as(const Identity& other) const {
        if (kind != other.kind || kind == Kind::kNone) return false;
        return kind == Kind::kRegular ? device == other.device && inode == other.inode
                                      : path == other.path;
    }
};

// The directory part of a name ("." when none) and its last component.
std::pair<std::string, std::string> split(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// The absolute path a file that does not exist yet would be created at: its directory resolved
// and, for a dangling symbolic link, the link followed (creating through it makes its target).
std::optional<std::string> path_to_create(std::string name) {
    for (int links = 0; links < 40; ++links) {
        auto [directory, last] = split(name);
        char resolved[PATH_MAX];
        if (last.empty() || last == "." || last == ".." || !realpath(directory.c_str(), resolved))
            return std::nullopt;
        std::string path = std::string(resolved) + (resolved[1] ? "/" : "") + last;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) return path;
        target[length] = '\0';
        name = target[0] == '/' ? std::string(target) : std::string(resolved) + "/" + target;
    }
    return std::nullopt;
}

// `name` as the run opens it; `standard` is the descriptor '-' stands for (-1: a plain name).
Identity identify(const std::string& name, int standard) {
    Identity id;
    struct stat info {};
    const bool is_standard = name == "-" && standard >= 0;
    const int got = is_standard ? fstat(standard, &info) : stat(name.c_str(), &info);
    if (got == 0) {
        if (S_ISREG(info.st_mode)) {
            id.kind = Identity::Kind::kRegular;
            id.device = info.st_dev;
            id.inode = info.st_ino;
        }
        return id;
    }
    if (is_standard || errno != ENOENT) return id;
    if (std::optional<std::string> path = path_to_create(name)) {
        id.kind = Identity::Kind::kToCreate;
        id.path = std::move(*path);
    }
    return id;
}

struct Named {
    std::string option;  // "INPUT", "--psnr", ...
    std::string name;
    int standard;  // the descriptor of '-', or -1
    bool written;
    Identity id;

    std::string describe() const {
        if (name == "-" && standard >= 0)
            return (standard == STDIN_FILENO ? "standard input (" : "standard output (") + option +
                   " -)";
        return option + " " + name;
    }
};

}  // namespace

Outcome check_distinct_files(const Options& options) {
    std::vector<Named> files = {{"INPUT", options.input, STDIN_FILENO, false, {}},
                                {"--psnr", options.psnr_reference, -1, false, {}},
                                {"OUTPUT", options.output, STDOUT_FILENO, true, {}},
                                {"--stats", options.stats, STDOUT_FILENO, true, {}},
                                {"--png", options.png, -1, true, {}},
                                {"--map", options.map, -1, true, {}}};
    std::erase_if(files, [](const Named& f) { return f.name.empty(); });
    for (Named& f : files) f.id = identify(f.name, f.standard);
    for (size_t j = 1; j < files.size(); ++j)
        for (size_t i = 0; i < j; ++i) {
            const Named &a = files[i], &b = files[j];
            if (!b.written || !a.id.same_as(b.id)) continue;
            if (a.option == "INPUT")
                return failure(kExitUsage,
                               b.describe() + " is the input file (" + a.describe() + ")");
            return failure(kExitUsage, b.describe() + " is the file of " + a.describe());
        }
    return {};
}

}  // namespace tool

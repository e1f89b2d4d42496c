// SPDX-License-Identifier: BSD-2-Clause
// stats.cpp: the rows and the summary of --stats.
#include "stats.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "analysis.h"

namespace tool {

// Closes the file only on a path that never reached close(), which nulls file_; standard output is
// left open.
FrameStats::~FrameStats() {
    if (owned_ && file_) std::fclose(file_);
}

Outcome FrameStats::open(const std::string& path) {
    name_ = path == "-" ? "standard output" : path;
    owned_ = path != "-";
    file_ = owned_ ? std::fopen(path.c_str(), "w") : stdout;
    if (!file_) return failure(kExitWrite, "cannot create " + path + ": " + std::strerror(errno));
    struct stat info {};
    // Only a file opened here can be cut back: whole_ counts from offset 0, which holds after mode
    // "w" but need not for a redirected standard output.
    regular_ = owned_ && fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
    start_ = std::chrono::steady_clock::now();
    return write_row(std::string(kStatsColumns) + "\n");
}

Outcome FrameStats::write_row(const std::string& row) {
    // Each row goes out whole or is cut off again: a full disk leaves whole rows behind.
    if (std::fwrite(row.data(), 1, row.size(), file_) != row.size() || std::fflush(file_) != 0) {
        // The message is built first, while errno still holds the write's error; ftruncate could
        // overwrite it.
        Outcome failed = write_failure();
        if (regular_ && ftruncate(fileno(file_), whole_) != 0)
            failed.message += " (cannot cut it back to its last whole row)";
        return failed;
    }
    // Advances only once the row is flushed, so it marks the end of the last whole row, column
    // names included.
    whole_ += static_cast<off_t>(row.size());
    return {};
}

Outcome FrameStats::add(size_t output_number, const OutputFrame& out) {
    size_t rebuilt = 0, blocks = 0;
    // A frame passed through leaves both counts at 0, so it adds a row but does not dilute the
    // summary's share.
    if (out.kept) {
        const BlockMap map =
            map_rebuilt_blocks(out.input->plane(0), out.output.plane(0), *out.kept);
        rebuilt = map.rebuilt_count();
        blocks = map.rebuilt.size();
    }
    const char* field = !out.kept ? "none" : *out.kept == Field::kTop ? "top" : "bottom";
    const double percent =
        blocks ? 100.0 * static_cast<double>(rebuilt) / static_cast<double>(blocks) : 0.0;
    char row[160];
    std::snprintf(row, sizeof row, "%zu,%lld,%s,%zu,%zu,%.2f,%s\n", output_number,
                  static_cast<long long>(out.output.index), field, rebuilt, blocks, percent,
                  out.kept ? "no" : "yes");
    // The totals change only after the row is written, so the summary never counts a row that
    // failed.
    if (Outcome written = write_row(row); !written.ok()) return written;
    ++rows_;
    // Consecutive outputs from one input count once: indexes 0, 0, 1, 1 give two inputs. The
    // initial -1 lets frame 0 count.
    if (out.output.index != last_input_) ++inputs_;
    last_input_ = out.output.index;
    rebuilt_ += rebuilt;
    blocks_ += blocks;
    return {};
}

Outcome FrameStats::close() {
    if (!file_) return {};
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    // Kept because fclose may change errno before the message is built.
    const int error = errno;
    bool closed = true;
    if (owned_) closed = std::fclose(file_) == 0;
    // Makes a second close() and the destructor do nothing.
    file_ = nullptr;
    if (!flushed || !closed)
        return failure(kExitWrite,
                       "cannot write " + name_ + ": " + std::strerror(flushed ? errno : error));
    return {};
}

Outcome FrameStats::write_failure() const {
    return failure(kExitWrite, "cannot write " + name_ + ": " + std::strerror(errno));
}

std::string FrameStats::summary() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // A share of the summed blocks, not a mean of the rows' percentages: 10 of 100 and 0 of 300
    // give 2.50%, not 5.00%.
    const double percent =
        blocks_ ? 100.0 * static_cast<double>(rebuilt_) / static_cast<double>(blocks_) : 0.0;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu output frames from %zu input frames in %.2f s (%.1f frames/s); 16x8 luma "
                  "blocks rebuilt: %llu of %llu (%.2f%%)",
                  rows_, inputs_, seconds, seconds > 0 ? static_cast<double>(rows_) / seconds : 0.0,
                  static_cast<unsigned long long>(rebuilt_),
                  static_cast<unsigned long long>(blocks_), percent);
    return text;
}

}  // namespace tool

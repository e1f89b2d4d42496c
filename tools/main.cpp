// SPDX-License-Identifier: BSD-2-Clause
// main.cpp: the deinterlace command-line tool: parses the options and runs what they ask for.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "cli.h"
#include "deinterlace.h"
#include "demo.h"
#include "methods.h"
#include "named_files.h"
#include "options.h"
#include "pipeline.h"
#include "signals.h"
#include "stream_job.h"

namespace tool {
namespace {

// The header and the rows use the same field widths, 6 and 16; change them together.
void list_methods_table() {
    std::printf("%-6s %-16s %s\n", "id", "name", "catalogue name");
    for (const MethodEntry& m : list_methods())
        std::printf("%-6d %-16s %s\n", static_cast<int>(m.id), m.short_name.c_str(),
                    m.display_name.c_str());
}

int run(int argc, char** argv) {
    Options options;
    if (Outcome parsed = parse_options(argc, argv, options); !parsed.ok()) return exit_with(parsed);
    if (options.help) {
        std::fputs(help_text().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("deinterlace %s\n%s\n", DEINT_TOOL_VERSION, GetDeinterlaceVersionInfo());
        return kExitOk;
    }
    if (options.list) {
        list_methods_table();
        return kExitOk;
    }
    if (options.demo) {
        DemoOptions demo;
        demo.png = options.png.empty() ? "deinterlace-demo.png" : options.png;
        demo.picture_method = options.method;
        return run_demo(demo);
    }
    // Nothing is opened for writing before the files of the run are known to be apart.
    if (Outcome apart = check_distinct_files(options); !apart.ok()) return exit_with(apart);
    StreamJob job(options);
    return exit_with(job.run());
}

}  // namespace
}  // namespace tool

int main(int argc, char** argv) {
    tool::install_signal_handlers();
    tool::limit_thread_memory();
    // Texts for standard output are kept whole until the end, where one flush tells whether
    // they arrived (and why not). A stream run makes it unbuffered for the video.
    // (glibc takes a size only with a buffer.)
    static char text_buffer[1 << 16];
    std::setvbuf(stdout, text_buffer, _IOFBF, sizeof text_buffer);
    try {
        const int code = tool::run(argc, argv);
        // What went to standard output (help, lists, counts, the PSNR line, the demo's table)
        // must have arrived whole: a full disk or a closed file is a write error, not success.
        errno = 0;
        if (code == tool::kExitOk && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
            tool::print_error(std::string("cannot write standard output: ") +
                              (errno != 0 ? std::strerror(errno) : "write error"));
            return tool::kExitWrite;
        }
        return code;
    } catch (const std::bad_alloc&) {
        tool::print_error("out of memory");
    } catch (const std::exception& e) {
        tool::print_error(std::string("internal error: ") + e.what());
    }
    return tool::kExitInternal;
}

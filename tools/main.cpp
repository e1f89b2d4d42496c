// SPDX-License-Identifier: BSD-2-Clause
// main.cpp: the deinterlace command-line tool: parses the options and runs what they ask for.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "cli.h"
#include "deinterlace.h"
#include "demo.h"
#include "methods.h"
#include "options.h"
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

// Parsing and its checks come first, so --help beside a bad option still fails with the usage
// code. Of several requests the first tested here wins: help, version, list, demo, then the stream
// job.
int run(int argc, char** argv) {
    Options options;
    if (Outcome parsed = parse_options(argc, argv, options); !parsed.ok()) return exit_with(parsed);
    if (options.help) {
        std::fputs(help_text().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("%s\n", GetDeinterlaceVersionInfo());
        return kExitOk;
    }
    if (options.list) {
        list_methods_table();
        return kExitOk;
    }
    if (options.demo) {
        DemoOptions demo;
        // Passed on by name, so --png changes only where the picture goes.
        demo.png = options.png.empty() ? "deinterlace-demo.png" : options.png;
        demo.picture_method = options.method;
        return run_demo(demo);
    }
    StreamJob job(options);
    return exit_with(job.run());
}

}  // namespace
}  // namespace tool

// The handlers are in place before any work starts. std::bad_alloc derives from std::exception, so
// its handler must stay first or it would be reported as an internal error.
int main(int argc, char** argv) {
    tool::install_signal_handlers();
    try {
        return tool::run(argc, argv);
    } catch (const std::bad_alloc&) {
        tool::print_error("out of memory");
    } catch (const std::exception& e) {
        tool::print_error(std::string("internal error: ") + e.what());
    }
    return tool::kExitInternal;
}

// SPDX-License-Identifier: BSD-2-Clause
// options.cpp: the table of long and short options, the parser that walks it, the checks
// between options and the help text, all in one place.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string_view>
#include <vector>

#include "methods.h"
#include "option_texts.h"

namespace tool {
namespace {

// The upper limit of --threads, also written out in that option's details in option_texts.h.
constexpr long kMaxThreads = 256;

Outcome usage(std::string message) { return failure(kExitUsage, std::move(message)); }

bool parse_number(std::string_view text, long& value) {
    // from_chars takes a minus sign but no plus sign or leading space, and reports a number too
    // large for long as an error. Callers therefore test their own lower bound: -5 parses.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: 12x stops at the x and fails, though value then already
    // holds 12. Empty text fails too.
    return error == std::errc() && end == text.data() + text.size();
}

Outcome parse_raw_format(const std::string& size, const std::string& chroma, y4m::Format& format) {
    const size_t x = size.find('x');
    long w = 0, h = 0;
    // The test for a missing x has to come first: npos + 1 wraps to 0, so a plain 720 would
    // otherwise be read as both width and height. Only the first x splits, so 720x576x2 fails on
    // its second part, 576x2. The range is tested on long, before the narrowing to int below.
    if (x == std::string::npos || !parse_number(std::string_view(size).substr(0, x), w) ||
        !parse_number(std::string_view(size).substr(x + 1), h) || w < 1 || h < 1 ||
        w > y4m::kMaxDimension || h > y4m::kMaxDimension)
        return usage("bad --size '" + size + "' (WxH, each 1 to " +
                     std::to_string(y4m::kMaxDimension) + ")");
    format.width = static_cast<int>(w);
    format.height = static_cast<int>(h);
    if (chroma == "420")
        format.chroma = y4m::Chroma::k420;
    else if (chroma == "422")
        format.chroma = y4m::Chroma::k422;
    else if (chroma == "444")
        format.chroma = y4m::Chroma::k444;
    else if (chroma == "mono")
        format.chroma = y4m::Chroma::kMono;
    else
        return usage("bad --chroma '" + chroma + "' (420, 422, 444 or mono)");
    return {};
}

// One option: its texts (names, value, help) and what it does to the options (the value is
// empty for a flag).
struct OptionSpec {
    // Points into kOptionTexts, so the texts are shared and not copied.
    const OptionText* text;
    // A plain function pointer, so the lambdas below cannot capture anything and work only on
    // their two arguments. A result that is not ok ends the parse.
    Outcome (*apply)(Options& options, const std::string& value);
};

// The row of kOptionTexts of a long name; a name that is not there does not compile.
consteval const OptionText* text_of(std::string_view long_name) {
    for (const OptionText& text : kOptionTexts)
        if (text.long_name == long_name) return &text;
    // Reaching a throw while the compiler evaluates the call is not a constant expression, which
    // is what turns a misspelt name into a compile error.
    throw "no such option in kOptionTexts";
}

// What each option does. To add one: its texts in option_texts.h, a row here and, if it keeps a
// value, a field of Options; checks between options go in check_combinations.
constexpr OptionSpec kOptions[] = {
    {text_of("method"),
     [](Options& o, const std::string& v) -> Outcome {
         const std::optional<int32_t> id = find_method(v);
         if (!id) return usage("unknown method '" + v + "' (see --list-methods)");
         o.method = *id;
         return {};
     }},
    {text_of("keep"),
     [](Options& o, const std::string& v) -> Outcome {
         if (v == "top")
             o.keep = DEINT_HOST_KEEP_TOP;
         else if (v == "bottom")
             o.keep = DEINT_HOST_KEEP_BOTTOM;
         else if (v == "auto")
             o.keep = DEINT_HOST_KEEP_AUTO;
         else if (v == "per-frame")
             o.keep = DEINT_HOST_KEEP_PER_FRAME;
         else
             return usage("bad --keep '" + v + "' (auto, top, bottom or per-frame)");
         return {};
     }},
    {text_of("rate"),
     [](Options& o, const std::string& v) -> Outcome {
         if (v == "frame")
             o.rate = Rate::kFrame;
         else if (v == "field")
             o.rate = Rate::kField;
         else
             return usage("bad --rate '" + v + "' (frame or field)");
         return {};
     }},
    {text_of("size"),
     [](Options& o, const std::string& v) -> Outcome {
         // Only stored here: --chroma may come before or after --size, so both are read together
         // in check_combinations once all arguments are seen.
         o.size = v;
         return {};
     }},
    {text_of("chroma"),
     [](Options& o, const std::string& v) -> Outcome {
         o.chroma = v;
         return {};
     }},
    {text_of("psnr"),
     [](Options& o, const std::string& v) -> Outcome {
         // An empty string in Options means that no file was named, so an empty value is refused
         // here; otherwise it would pass as if the option had not been given. The same goes for
         // --png, --map and --stats.
         if (v.empty()) return usage("empty --psnr file");
         o.psnr_reference = v;
         return {};
     }},
    {text_of("snapshot"),
     [](Options& o, const std::string& v) -> Outcome {
         // Parsed straight into the option, where 0 stands for no snapshot; that is why frames
         // count from 1 and 0 is refused.
         if (!parse_number(v, o.snapshot) || o.snapshot < 1)
             return usage("bad --snapshot '" + v + "' (a frame number from 1)");
         return {};
     }},
    {text_of("png"),
     [](Options& o, const std::string& v) -> Outcome {
         if (v.empty()) return usage("empty --png file");
         o.png = v;
         return {};
     }},
    {text_of("map"),
     [](Options& o, const std::string& v) -> Outcome {
         if (v.empty()) return usage("empty --map file");
         o.map = v;
         return {};
     }},
    {text_of("start"),
     [](Options& o, const std::string& v) -> Outcome {
         long n = 0;
         if (!parse_number(v, n) || n < 0)
             return usage("bad --start '" + v + "' (an input frame number from 0)");
         o.start = n;
         return {};
     }},
    {text_of("frames"),
     [](Options& o, const std::string& v) -> Outcome {
         long n = 0;
         if (!parse_number(v, n) || n < 1)
             return usage("bad --frames '" + v + "' (a number of input frames from 1)");
         o.frames = n;
         return {};
     }},
    {text_of("no-header"),
     [](Options& o, const std::string&) -> Outcome {
         o.no_header = true;
         return {};
     }},
    {text_of("count-frames"),
     [](Options& o, const std::string&) -> Outcome {
         o.count_frames = true;
         return {};
     }},
    {text_of("stats"),
     [](Options& o, const std::string& v) -> Outcome {
         if (v.empty()) return usage("empty --stats file");
         o.stats = v;
         return {};
     }},
    {text_of("threads"),
     [](Options& o, const std::string& v) -> Outcome {
         long n = 0;
         if (!parse_number(v, n) || n < 1 || n > kMaxThreads)
             return usage("bad --threads '" + v + "' (1 to " + std::to_string(kMaxThreads) + ")");
         o.threads = static_cast<int>(n);
         return {};
     }},
    {text_of("demo"),
     [](Options& o, const std::string&) -> Outcome {
         o.demo = true;
         return {};
     }},
    {text_of("quiet"),
     [](Options& o, const std::string&) -> Outcome {
         o.quiet = true;
         return {};
     }},
    {text_of("list-methods"),
     [](Options& o, const std::string&) -> Outcome {
         o.list = true;
         return {};
     }},
    {text_of("version"),
     [](Options& o, const std::string&) -> Outcome {
         o.version = true;
         return {};
     }},
    {text_of("help"),
     [](Options& o, const std::string&) -> Outcome {
         o.help = true;
         return {};
     }},
};

// text_of catches a row above without texts; equal counts catch texts without a row, as long as no
// option has two rows above.
static_assert(std::size(kOptions) == std::size(kOptionTexts), "an option without its texts");

// Ends right after the Options heading, because help_text appends the option lines directly to it.
constexpr std::string_view kUsage = R"(Usage: deinterlace [OPTIONS] [INPUT [OUTPUT]]
       deinterlace --count-frames [--size WxH [--chroma C]] INPUT
       deinterlace --demo [--png FILE] [-m METHOD]
Deinterlaces a YUV4MPEG2 stream (raw planar YUV with --size); no name or '-' is
standard input or output. Every option, default and rule: man deinterlace.

Options:
)";

const OptionSpec* find_long(std::string_view name) {
    for (const OptionSpec& spec : kOptions)
        if (spec.text->long_name == name) return &spec;
    return nullptr;
}

const OptionSpec* find_short(char name) {
    // The test against 0 keeps rows without a short name out of the search.
    for (const OptionSpec& spec : kOptions)
        if (spec.text->short_name != 0 && spec.text->short_name == name) return &spec;
    return nullptr;
}

// What no single option can check: options that need or exclude one another.
Outcome check_combinations(const std::vector<std::string>& positional, Options& options) {
    if (positional.size() > 2)
        return usage("too many file names: '" + positional[2] + "' (at most INPUT OUTPUT)");
    // Names are stored before any check below, since the test on --stats needs the final output
    // name. A name not given leaves its field as it was.
    if (!positional.empty()) options.input = positional[0];
    if (positional.size() > 1) options.output = positional[1];
    // The demo is settled here and returns early, so that --demo --png FILE is not stopped by the
    // rule further down that --png needs --snapshot.
    if (options.demo) {
        if (!positional.empty()) return usage("--demo reads no input");
        if (options.snapshot || !options.map.empty() || !options.psnr_reference.empty() ||
            options.size || options.start || options.frames || options.no_header ||
            options.count_frames || !options.stats.empty() || options.quiet)
            return usage("--demo takes only --png and --method");
        return {};
    }
    if (options.count_frames && positional.size() > 1)
        return usage("--count-frames reads INPUT only: '" + positional[1] +
                     "' is one name too many");
    // CSV rows and video frames in one stream could not be told apart.
    if (options.stats == "-" && options.output == "-")
        return usage("--stats - and the video would both go to standard output: give OUTPUT");
    if (options.chroma && !options.size) return usage("--chroma needs --size");
    if (options.size) {
        // Parsed into a local, so raw_format is set only when both size and chroma are good. The
        // default of 420 is applied here and not earlier, which lets the line above tell a given
        // --chroma from none.
        y4m::Format format;
        if (Outcome o = parse_raw_format(*options.size, options.chroma.value_or("420"), format);
            !o.ok())
            return o;
        options.raw_format = format;
    }
    // This test and the next make the two sides need each other: a picture needs a frame number,
    // and a frame number needs a picture to go to.
    if ((!options.png.empty() || !options.map.empty()) && !options.snapshot)
        return usage("--png and --map need --snapshot N");
    if (options.snapshot && options.png.empty() && options.map.empty())
        return usage("--snapshot needs --png FILE or --map FILE");
    return {};
}

}  // namespace

// Walks the arguments once: names are collected, and each option is looked up, given its value and
// applied at once. Rules between options wait until the end, so their order on the command line
// does not matter. The first error is returned, with options possibly filled in part.
Outcome parse_options(int argc, char** argv, Options& options) {
    // Skips the program name; an argc of 0 or 1 gives an empty span.
    const std::span<char*> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    std::vector<std::string> positional;
    std::vector<const OptionSpec*> given;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone hyphen is a name, for standard input or output, and so is an empty argument. The
        // empty test comes before arg[0] is looked at.
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        // Everything after the first -- is a name, which allows files that begin with a hyphen; a
        // second -- is then a name too.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // "--name=value", "--name value", "-xvalue" or "-x value".
        std::optional<std::string> inline_value;
        const OptionSpec* spec = nullptr;
        if (arg.rfind("--", 0) == 0) {
            // Only the first equals sign splits: --png=a=b.png gives the value a=b.png. The
            // argument is then cut to its name for the lookup and the messages.
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
            }
            spec = find_long(std::string_view(arg).substr(2));
        } else {
            // Whatever follows the letter is its value: -m2004 gives 2004. Short flags therefore
            // cannot be grouped: -qh is -q with the value h, and is refused.
            if (arg.size() > 2) {
                inline_value = arg.substr(2);
                arg.resize(2);
            }
            spec = find_short(arg[1]);
        }
        if (!spec) return usage("unknown option '" + arg + "' (see --help)");
        // A second value would silently win over the first: which one was meant is unclear.
        if (std::find(given.begin(), given.end(), spec) != given.end())
            return usage("option --" + std::string(spec->text->long_name) + " given twice");
        given.push_back(spec);
        std::string value;
        if (spec->text->value_name.empty()) {
            if (inline_value) return usage("option " + arg + " takes no value");
        } else if (inline_value) {
            // An inline value counts even when empty: --png= passes an empty string to the action
            // and does not take the next argument.
            value = *inline_value;
        } else if (i + 1 < args.size()) {
            // The next argument is taken even if it begins with a hyphen, which --stats - relies
            // on. The increment keeps the loop from reading it again as an option or name.
            value = args[++i];
        } else {
            return usage("option " + arg + " needs a value");
        }
        if (Outcome o = spec->apply(options, value); !o.ok()) return o;
    }
    return check_combinations(positional, options);
}

std::string help_text() {
    // Names in a column of 25 (a longer name pushes its summary right), one line an option.
    constexpr size_t kColumn = 25;
    std::string text(kUsage);
    for (const OptionText& option : kOptionTexts) {
        std::string names =
            option.short_name ? std::string("  -") + option.short_name + ", " : "      ";
        names += "--" + std::string(option.long_name);
        if (!option.value_name.empty()) names += " " + std::string(option.value_name);
        // At least two spaces follow the names. For method they take 22 columns, so 24 is raised
        // to 25; a longer row keeps its own width plus two.
        names.resize(std::max(kColumn, names.size() + 2), ' ');
        text += names + std::string(option.summary) + "\n";
    }
    text += "\nExit codes:\n";
    for (const ExitText& exit : kExitTexts) {
        std::string code = "  " + std::to_string(exit.code);
        code.resize(7, ' ');
        text += code + std::string(exit.summary) + "\n";
    }
    return text;
}

}  // namespace tool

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

namespace tool {
namespace {

// Upper bound of --threads; it also keeps the later cast from long to int within range.
constexpr long kMaxThreads = 256;

Outcome usage(std::string message) { return failure(kExitUsage, std::move(message)); }

// True only if the whole text is one decimal number in the range of long: "", "+5", " 5" and "12x"
// fail, "-5" passes, so callers check the sign. After "12x" the value already holds 12, so it must
// not be used when the result is false.
bool parse_number(std::string_view text, long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits at the first 'x': "720x576" gives "720" and "576", while in "720x576x2" the second part
// "576x2" is no number and fails. The test for npos must come first, since npos + 1 wraps to 0.
Outcome parse_raw_format(const std::string& size, const std::string& chroma, y4m::Format& format) {
    const size_t x = size.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parse_number(std::string_view(size).substr(0, x), w) ||
        !parse_number(std::string_view(size).substr(x + 1), h) || w < 1 || h < 1 ||
        w > y4m::kMaxDimension || h > y4m::kMaxDimension)
        return usage("bad --size '" + size + "' (WxH, each 1 to " +
                     std::to_string(y4m::kMaxDimension) + ")");
    // The limits were checked on the long values, so the narrowing is exact. The size is stored
    // before chroma is judged; on failure the caller must discard the format.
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

// One option: its names, the name of its value in the help (empty for a flag), its help
// lines, and what it does to the options (the value is empty for a flag).
struct OptionSpec {
    char short_name;  // 0: none
    std::string_view long_name;
    // Drives two things at once: the parser takes a value only if this is not empty, and the help
    // prints it after the name.
    std::string_view value_name;
    std::string_view help;  // lines separated by '\n'
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they may
    // change is the Options they are given. That also lets the table be constexpr.
    Outcome (*apply)(Options& options, const std::string& value);
};

// The options in the order of the help text. To add one: a row here and, if it keeps a value,
// a field of Options; checks between options go in check_combinations.
constexpr OptionSpec kOptions[] = {
    {'m', "method", "ID|NAME",
     "method by identifier or short name (default frame-sad-bob);\nsee --list-methods",
     [](Options& o, const std::string& v) -> Outcome {
         // Resolved to an identifier here, so the rest of the tool sees only methods that the host
         // layer lists.
         const std::optional<int32_t> id = find_method(v);
         if (!id) return usage("unknown method '" + v + "' (see --list-methods)");
         o.method = *id;
         return {};
     }},
    {0, "keep", "auto|top|bottom|per-frame",
     "field to keep. auto (default): It keeps top, Ib bottom, Im\neach frame's tag; Ip frames "
     "pass through unchanged; no tag\nkeeps top. top, bottom: that field in every frame. "
     "per-frame:\nevery frame is deinterlaced, keeping the field its own tag\nnames (It top, "
     "Ib bottom); an Ip or untagged frame keeps the\nstream's field order (Ib bottom, else top). "
     "With 2006/2007\nthe second frame of a pair keeps the field of the first (one\ndecision "
     "per block for both), whatever its own tag",
     [](Options& o, const std::string& v) -> Outcome {
         // Matched exactly, in lower case and without abbreviations, as the other word values are.
         if (v == "top")
             o.keep = KeepChoice::kTop;
         else if (v == "bottom")
             o.keep = KeepChoice::kBottom;
         else if (v == "auto")
             o.keep = KeepChoice::kAuto;
         else if (v == "per-frame")
             o.keep = KeepChoice::kPerFrame;
         else
             return usage("bad --keep '" + v + "' (auto, top, bottom or per-frame)");
         return {};
     }},
    {0, "rate", "frame|field",
     "frame: one output frame per input frame (default);\nfield: two, keeping each field in "
     "turn in the stream's field\norder, at twice the frame rate",
     [](Options& o, const std::string& v) -> Outcome {
         if (v == "frame")
             o.rate = Rate::kFrame;
         else if (v == "field")
             o.rate = Rate::kField;
         else
             return usage("bad --rate '" + v + "' (frame or field)");
         return {};
     }},
    {0, "size", "WxH", "raw input of this size",
     [](Options& o, const std::string& v) -> Outcome {
         // Kept as text and checked in check_combinations, since the raw format also needs
         // --chroma, which may come before or after it.
         o.size = v;
         return {};
     }},
    {0, "chroma", "420|422|444|mono", "chroma sampling of raw input (default 420)",
     [](Options& o, const std::string& v) -> Outcome {
         o.chroma = v;
         return {};
     }},
    {0, "psnr", "REF.y4m",
     "print per-plane PSNR of the output against REF (progressive):\nMSE over all samples of "
     "all frames, PSNR = 10 log10(255^2 / MSE)\ndB, \"inf\" when identical; REF has as many "
     "frames\nas the output",
     [](Options& o, const std::string& v) -> Outcome {
         // An empty string stands for "not given" in the later checks, so "--psnr=" is refused
         // here, where it would otherwise be ignored. The other file options do the same.
         if (v.empty()) return usage("empty --psnr file");
         o.psnr_reference = v;
         return {};
     }},
    {0, "snapshot", "N", "with --png and/or --map: picture output frame N (from 1)",
     [](Options& o, const std::string& v) -> Outcome {
         // Counted from 1 because 0 means that no snapshot was asked for.
         if (!parse_number(v, o.snapshot) || o.snapshot < 1)
             return usage("bad --snapshot '" + v + "' (a frame number from 1)");
         return {};
     }},
    {0, "png", "FILE", "write input and output of frame N side by side (BT.601 colour)",
     [](Options& o, const std::string& v) -> Outcome {
         if (v.empty()) return usage("empty --png file");
         o.png = v;
         return {};
     }},
    {0, "map", "FILE",
     "write frame N's luma with the 16x8 blocks whose missing-field\nsamples the method "
     "rewrote painted red",
     [](Options& o, const std::string& v) -> Outcome {
         if (v.empty()) return usage("empty --map file");
         o.map = v;
         return {};
     }},
    {0, "start", "N",
     "write only the outputs of input frames from N on (counted\nfrom 0), exactly as the whole "
     "run writes them; the frames\nbefore are skipped unread, but for the reference of frame N\n"
     "(2002-2005). With 2006/2007 a start inside a pair is refused",
     [](Options& o, const std::string& v) -> Outcome {
         // Zero is valid here, unlike for --snapshot: input frames are counted from 0, output
         // frames from 1.
         long n = 0;
         if (!parse_number(v, n) || n < 0)
             return usage("bad --start '" + v + "' (an input frame number from 0)");
         o.start = n;
         return {};
     }},
    {0, "frames", "K",
     "write only the outputs of K input frames (from --start);\nfewer when the input ends "
     "first, with a note",
     [](Options& o, const std::string& v) -> Outcome {
         long n = 0;
         if (!parse_number(v, n) || n < 1)
             return usage("bad --frames '" + v + "' (a number of input frames from 1)");
         o.frames = n;
         return {};
     }},
    {0, "no-header", "",
     "leave out the YUV4MPEG2 stream header: FRAME records only,\nto append to a segment that "
     "has it (raw output has none anyway)",
     [](Options& o, const std::string&) -> Outcome {
         // The value is unnamed because the parser hands a flag an empty string.
         o.no_header = true;
         return {};
     }},
    {0, "count-frames", "",
     "print the number of frames of INPUT and exit (samples are\nskipped, not read, in a "
     "regular file)",
     [](Options& o, const std::string&) -> Outcome {
         o.count_frames = true;
         return {};
     }},
    {0, "stats", "FILE",
     "write a CSV row per output frame ('-': standard output):\noutput (from 1), input (from 0), "
     "field (top, bottom, none),\nrebuilt_blocks, blocks, rebuilt_percent, passed_through "
     "(yes,\nno). A 16x8 luma block of the block walk counts as rebuilt\nwhen any of its "
     "missing-field samples changed. A summary line\non stderr at the end (not with -q)",
     [](Options& o, const std::string& v) -> Outcome {
         // "-" is accepted here. Whether it clashes with the video on standard output is known
         // only once OUTPUT has been read, so check_combinations decides that.
         if (v.empty()) return usage("empty --stats file");
         o.stats = v;
         return {};
     }},
    {0, "threads", "N",
     "deinterlace on N threads, with one more reading and one more\nwriting (default: the "
     "processors available; 1: all in one\nthread); the output is the same for every N",
     [](Options& o, const std::string& v) -> Outcome {
         long n = 0;
         // The bounds are tested on the long before it is narrowed to int.
         if (!parse_number(v, n) || n < 1 || n > kMaxThreads)
             return usage("bad --threads '" + v + "' (1 to " + std::to_string(kMaxThreads) + ")");
         o.threads = static_cast<int>(n);
         return {};
     }},
    {0, "demo", "",
     "synthesise an interlaced test sequence, run every method, print\na table and write a PNG "
     "comparison (deinterlace-demo.png or --png)",
     [](Options& o, const std::string&) -> Outcome {
         o.demo = true;
         return {};
     }},
    {'q', "quiet", "", "no notes and no progress line",
     [](Options& o, const std::string&) -> Outcome {
         o.quiet = true;
         return {};
     }},
    {0, "list-methods", "", "list the methods and exit",
     [](Options& o, const std::string&) -> Outcome {
         o.list = true;
         return {};
     }},
    {0, "version", "", "print the library's version and exit",
     [](Options& o, const std::string&) -> Outcome {
         o.version = true;
         return {};
     }},
    {'h', "help", "", "print this help and exit",
     [](Options& o, const std::string&) -> Outcome {
         o.help = true;
         return {};
     }},
};

// Raw text, printed with its spaces and line breaks as they stand. It ends in a newline, so the
// first option starts on a line of its own.
constexpr std::string_view kUsage = R"(Usage: deinterlace [OPTIONS] [INPUT [OUTPUT]]
       deinterlace --count-frames [--size WxH [--chroma C]] INPUT
       deinterlace --demo [--png FILE] [-m METHOD]

Deinterlaces a video stream: keeps the rows of one field and rebuilds the other.
INPUT and OUTPUT are YUV4MPEG2 streams (.y4m); a missing name or '-' means standard
input or output. With --size the input is raw planar YUV and so is the output.

  ffmpeg -i in.ts -f yuv4mpegpipe - | deinterlace -m 2004 | ffmpeg -f yuv4mpegpipe -i - out.mp4

Options:
)";

// The leading newline makes the blank line after the option list. The codes below repeat enum
// ExitCode in cli.h, and the two must be changed together.
constexpr std::string_view kEpilogue = R"(
Methods 2002 to 2005 compare each frame with the previous input frame (the first frame
with the second); 2006 and 2007 deinterlace frames in pairs (0 with 1, 2 with 3, ...).
Messages count input frames from 0, as --start does. An option given twice is refused.

Splitting: runs over --start N --frames K segments, the first with its header and the
others with --no-header, joined by cat, give the whole run's output byte for byte:
  deinterlace --start 0 --frames 500 in.y4m a.y4m
  deinterlace --start 500 --no-header in.y4m b.y4m; cat a.y4m b.y4m > out.y4m
A --start past the end writes no frame (with a note) and exits 0.

Exit codes:
  0  success
  1  internal error (out of memory)
  2  bad arguments: unknown option or method, bad --size, a --start inside a pair, ...
  3  an input or reference file cannot be opened or read
  4  malformed, truncated or empty input (every whole frame before the fault is written),
     or input whose output header this tool could not read back (a doubled frame rate
     beyond 2147483647, a header line too long)
  5  the output or a PNG cannot be created or written (a regular output file is cut back
     to its last whole frame)
  6  the --psnr reference (other size, fewer or more frames) or the --snapshot frame does
     not fit the stream
  130  SIGINT: reading stops and the frames read are written whole (a regular output file
       holds only whole frames), with one line on stderr; a second signal ends it at once
  141  SIGPIPE: the reader of standard output closed it; the tool ends silently
  143  SIGTERM: as SIGINT
)";

// Takes the name without its dashes and wants an exact match: "thread" does not find "threads".
// Returns a pointer into the table, which also serves as the option's identity, or null.
const OptionSpec* find_long(std::string_view name) {
    for (const OptionSpec& spec : kOptions)
        if (spec.long_name == name) return &spec;
    return nullptr;
}

// Options without a short name hold 0 there, and the first test keeps them from ever matching.
const OptionSpec* find_short(char name) {
    for (const OptionSpec& spec : kOptions)
        if (spec.short_name != 0 && spec.short_name == name) return &spec;
    return nullptr;
}

// What no single option can check: options that need or exclude one another.
Outcome check_combinations(const std::vector<std::string>& positional, Options& options) {
    // Runs once after all arguments are applied, so the order of options on the command line does
    // not matter. File names are stored first because the checks on standard output below depend
    // on them.
    if (positional.size() > 2)
        return usage("too many file names: '" + positional[2] + "' (at most INPUT OUTPUT)");
    if (!positional.empty()) options.input = positional[0];
    if (positional.size() > 1) options.output = positional[1];
    // Handled before the other rules and returned from early: --demo --png FILE is valid without
    // the --snapshot that --png needs elsewhere.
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
    // Rows of text mixed into the video would spoil both, so one of the two has to go to a file.
    if (options.stats == "-" && options.output == "-")
        return usage("--stats - and the video would both go to standard output: give OUTPUT");
    if (options.chroma && !options.size) return usage("--chroma needs --size");
    // The format becomes part of the options only once both texts have parsed; without --chroma it
    // is 4:2:0.
    if (options.size) {
        y4m::Format format;
        if (Outcome o = parse_raw_format(*options.size, options.chroma.value_or("420"), format);
            !o.ok())
            return o;
        options.raw_format = format;
    }
    // This test and the next make the need mutual: a picture needs a frame number, and a frame
    // number needs a picture to go into.
    if ((!options.png.empty() || !options.map.empty()) && !options.snapshot)
        return usage("--png and --map need --snapshot N");
    if (options.snapshot && options.png.empty() && options.map.empty())
        return usage("--snapshot needs --png FILE or --map FILE");
    return {};
}

}  // namespace

// Walks the arguments once, applying each option as it is met, and stops at the first failure.
// Options may then be partly filled, so the caller must not use them unless the outcome is ok.
Outcome parse_options(int argc, char** argv, Options& options) {
    // Skips the program name. With argc of 0 or 1 the span is empty and the defaults go straight
    // to the final checks.
    const std::span<char*> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    std::vector<std::string> positional;
    // Holds table entries, not spellings, so "-m 2004 --method 2005" is caught as the same option
    // given twice.
    std::vector<const OptionSpec*> given;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" is a file name, standing for standard input or output. The test for an empty
        // argument must come before arg[0] is looked at. After "--" even "-x.y4m" is a name.
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // "--name=value", "--name value", "-xvalue" or "-x value".
        std::optional<std::string> inline_value;
        const OptionSpec* spec = nullptr;
        if (arg.rfind("--", 0) == 0) {
            // Cuts at the first '=', so "--png=a=b.png" gives the value "a=b.png". The value is
            // copied out before the resize drops it; what remains is the bare name for lookup and
            // messages.
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
            }
            spec = find_long(std::string_view(arg).substr(2));
        } else {
            // All that follows the letter is its value: "-m2004" gives "2004". Flags therefore
            // cannot be joined: "-qh" is read as -q with the value "h" and refused.
            if (arg.size() > 2) {
                inline_value = arg.substr(2);
                arg.resize(2);
            }
            // At least two characters are left here, as a lone "-" was taken as a file name above.
            spec = find_short(arg[1]);
        }
        if (!spec) return usage("unknown option '" + arg + "' (see --help)");
        // A second value would silently win over the first: which one was meant is unclear.
        if (std::find(given.begin(), given.end(), spec) != given.end())
            return usage("option --" + std::string(spec->long_name) + " given twice");
        given.push_back(spec);
        std::string value;
        // An inline value is kept as an optional so that "--quiet=" is still refused: an empty
        // value differs from none.
        if (spec->value_name.empty()) {
            if (inline_value) return usage("option " + arg + " takes no value");
        } else if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like, which is what lets "--stats -" work,
            // and advances i so that it is not read again as a name or option. "--threads -1" thus
            // reaches the range check.
            value = args[++i];
        } else {
            return usage("option " + arg + " needs a value");
        }
        if (Outcome o = spec->apply(options, value); !o.ok()) return o;
    }
    return check_combinations(positional, options);
}

// Built from the same table that the parser walks, so an option added there appears here without
// further work.
std::string help_text() {
    // Names in a column of 25; a longer name puts its help on the next line.
    constexpr size_t kColumn = 25;
    std::string text(kUsage);
    for (const OptionSpec& spec : kOptions) {
        // Both forms are six characters wide, so the long names line up whether or not there is a
        // short one.
        std::string names =
            spec.short_name ? std::string("  -") + spec.short_name + ", " : "      ";
        names += "--" + std::string(spec.long_name);
        if (!spec.value_name.empty()) names += " " + std::string(spec.value_name);
        text += names;
        // "  -m, --method ID|NAME" has 22 characters and gets 3 spaces. The names of --keep take
        // 38, so its help starts on the next line; exactly 25 does too, as no space would be left
        // between them.
        if (names.size() < kColumn)
            text.append(kColumn - names.size(), ' ');
        else
            text += "\n" + std::string(kColumn, ' ');
        std::string_view help = spec.help;
        for (size_t start = 0;;) {
            const size_t end = help.find('\n', start);
            // On the last line end is npos and the length far too large, but substr stops at the
            // end of the text.
            text += help.substr(start, end - start);
            text += '\n';
            // Leaves before the indent is added, so the next option's names start at the left
            // edge.
            if (end == std::string_view::npos) break;
            start = end + 1;
            text.append(kColumn, ' ');
        }
    }
    text += kEpilogue;
    return text;
}

}  // namespace tool

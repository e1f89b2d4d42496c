// main.cpp: the deinterlace command-line tool: options, the stream pipeline and its reports.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "cli.h"
#include "deinterlace.h"
#include "demo.h"
#include "methods.h"
#include "sequencer.h"
#include "y4m.h"

namespace tool {

namespace {

constexpr const char* kHelp = R"(Usage: deinterlace [OPTIONS] [INPUT [OUTPUT]]
       deinterlace --demo [--png FILE] [-m METHOD]

Deinterlaces a video stream: keeps the rows of one field and rebuilds the other.
INPUT and OUTPUT are YUV4MPEG2 streams (.y4m); a missing name or '-' means standard
input or output. With --size the input is raw planar YUV and so is the output.

  ffmpeg -i in.ts -f yuv4mpegpipe - | deinterlace -m 2004 | ffmpeg -f yuv4mpegpipe -i - out.mp4

Options:
  -m, --method ID|NAME   method by identifier or short name (default field-sad-4tap);
                         see --list-methods
      --keep top|bottom|auto
                         field to keep (default auto: It keeps top, Ib bottom, Im per
                         frame; Ip passes frames through unchanged; no tag keeps top)
      --rate frame|field frame: one output frame per input frame (default);
                         field: two, keeping each field in turn in the stream's field
                         order, at twice the frame rate
      --size WxH         raw input of this size
      --chroma 420|422|444|mono
                         chroma sampling of raw input (default 420)
      --psnr REF.y4m     print per-plane PSNR of the output against REF (progressive):
                         MSE over all samples of all frames, PSNR = 10 log10(255^2 / MSE)
                         dB, "inf" when identical
      --snapshot N       with --png and/or --map: picture output frame N (from 1)
      --png FILE         write input and output of frame N side by side (BT.601 colour)
      --map FILE         write frame N's luma with the 16x8 blocks whose missing-field
                         samples the method rewrote painted red
      --demo             synthesise an interlaced test sequence, run every method, print
                         a table and write a PNG comparison (deinterlace-demo.png or --png)
  -q, --quiet            no notes and no progress line
      --list-methods     list the methods and exit
      --version          print the library's version and exit
  -h, --help             print this help and exit

Methods 2002 to 2005 compare each frame with the previous input frame (the first frame
with the second); 2006 and 2007 deinterlace frames in pairs (1 with 2, 3 with 4, ...).

Exit codes:
  0  success
  1  internal error (out of memory)
  2  bad arguments: unknown option or method, bad --size, ...
  3  an input or reference file cannot be opened or read
  4  malformed or truncated input: every whole frame before it was written
  5  the output or a PNG cannot be created or written
  6  the --psnr reference or the --snapshot frame does not fit the stream
)";

struct Options {
    std::string input = "-";
    std::string output = "-";
    int32_t method = DEINT_BLOCK_FIELD_SAD_4TAP;
    KeepChoice keep = KeepChoice::kAuto;
    Rate rate = Rate::kFrame;
    std::optional<std::string> size;
    std::optional<std::string> chroma;
    std::string psnr_reference;
    long snapshot = 0;  // 0: none
    std::string png;
    std::string map;
    bool quiet = false;
    bool demo = false;
    bool help = false;
    bool version = false;
    bool list = false;
    std::optional<y4m::Format> raw_format;  // from --size and --chroma
};

struct UsageError {
    std::string message;
};

bool parse_number(std::string_view text, long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::optional<y4m::Format> parse_raw_format(const std::string& size, const std::string& chroma,
                                            std::string& error) {
    y4m::Format format;
    const size_t x = size.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !parse_number(std::string_view(size).substr(0, x), w) ||
        !parse_number(std::string_view(size).substr(x + 1), h) || w < 1 || h < 1 ||
        w > y4m::kMaxDimension || h > y4m::kMaxDimension) {
        error =
            "bad --size '" + size + "' (WxH, each 1 to " + std::to_string(y4m::kMaxDimension) + ")";
        return std::nullopt;
    }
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
    else {
        error = "bad --chroma '" + chroma + "' (420, 422, 444 or mono)";
        return std::nullopt;
    }
    return format;
}

// Parses the command line; returns a message for the first thing wrong.
std::optional<UsageError> parse_options(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
            }
        } else if (arg.size() > 2) {  // -m2004
            inline_value = arg.substr(2);
            arg.resize(2);
        }
        auto value = [&](std::string& out) -> std::optional<UsageError> {
            if (inline_value) {
                out = *inline_value;
            } else if (i + 1 < argc) {
                out = argv[++i];
            } else {
                return UsageError{"option " + arg + " needs a value"};
            }
            return std::nullopt;
        };
        auto flag = [&](bool& out) -> std::optional<UsageError> {
            if (inline_value) return UsageError{"option " + arg + " takes no value"};
            out = true;
            return std::nullopt;
        };
        std::optional<UsageError> error;
        std::string text;
        if (arg == "-h" || arg == "--help") {
            error = flag(options.help);
        } else if (arg == "--version") {
            error = flag(options.version);
        } else if (arg == "--list-methods") {
            error = flag(options.list);
        } else if (arg == "-q" || arg == "--quiet") {
            error = flag(options.quiet);
        } else if (arg == "--demo") {
            error = flag(options.demo);
        } else if (arg == "-m" || arg == "--method") {
            if (!(error = value(text))) {
                const std::optional<int32_t> id = find_method(text);
                if (!id) return UsageError{"unknown method '" + text + "' (see --list-methods)"};
                options.method = *id;
            }
        } else if (arg == "--keep") {
            if (!(error = value(text))) {
                if (text == "top")
                    options.keep = KeepChoice::kTop;
                else if (text == "bottom")
                    options.keep = KeepChoice::kBottom;
                else if (text == "auto")
                    options.keep = KeepChoice::kAuto;
                else
                    return UsageError{"bad --keep '" + text + "' (top, bottom or auto)"};
            }
        } else if (arg == "--rate") {
            if (!(error = value(text))) {
                if (text == "frame")
                    options.rate = Rate::kFrame;
                else if (text == "field")
                    options.rate = Rate::kField;
                else
                    return UsageError{"bad --rate '" + text + "' (frame or field)"};
            }
        } else if (arg == "--size") {
            if (!(error = value(text))) options.size = text;
        } else if (arg == "--chroma") {
            if (!(error = value(text))) options.chroma = text;
        } else if (arg == "--psnr") {
            error = value(options.psnr_reference);
            if (!error && options.psnr_reference.empty()) return UsageError{"empty --psnr file"};
        } else if (arg == "--snapshot") {
            if (!(error = value(text)) &&
                (!parse_number(text, options.snapshot) || options.snapshot < 1))
                return UsageError{"bad --snapshot '" + text + "' (a frame number from 1)"};
        } else if (arg == "--png") {
            error = value(options.png);
            if (!error && options.png.empty()) return UsageError{"empty --png file"};
        } else if (arg == "--map") {
            error = value(options.map);
            if (!error && options.map.empty()) return UsageError{"empty --map file"};
        } else {
            return UsageError{"unknown option '" + arg + "' (see --help)"};
        }
        if (error) return error;
    }
    if (positional.size() > 2)
        return UsageError{"too many file names: '" + positional[2] + "' (at most INPUT OUTPUT)"};
    if (!positional.empty()) options.input = positional[0];
    if (positional.size() > 1) options.output = positional[1];
    if (options.demo) {
        if (!positional.empty()) return UsageError{"--demo reads no input"};
        if (options.snapshot || !options.map.empty() || !options.psnr_reference.empty() ||
            options.size)
            return UsageError{"--demo takes only --png, --method and --quiet"};
        return std::nullopt;
    }
    if (options.chroma && !options.size) return UsageError{"--chroma needs --size"};
    if (options.size) {
        std::string error;
        options.raw_format = parse_raw_format(*options.size, options.chroma.value_or("420"), error);
        if (!options.raw_format) return UsageError{error};
    }
    if ((!options.png.empty() || !options.map.empty()) && !options.snapshot)
        return UsageError{"--png and --map need --snapshot N"};
    if (options.snapshot && options.png.empty() && options.map.empty())
        return UsageError{"--snapshot needs --png FILE or --map FILE"};
    return std::nullopt;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != stdin && f != stdout) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The exit code and message of a failure inside the pipeline.
struct Failure {
    ExitCode code = kExitOk;
    std::string message;
};

std::string describe(const y4m::Format& f) {
    static constexpr const char* kChroma[] = {"4:2:0", "4:2:2", "4:4:4", "mono"};
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " +
           kChroma[static_cast<int>(f.chroma)];
}

bool same_format(const y4m::Format& a, const y4m::Format& b) {
    return a.width == b.width && a.height == b.height && a.chroma == b.chroma;
}

// A progress line on stderr, only when stderr is a terminal: frames, frames per second and,
// when the input's length is known, how much of it was read. Redrawn four times a second and
// once more at the end.
class Progress {
public:
    Progress(bool enabled, std::FILE* input, long long input_size)
        : enabled_(enabled && isatty(STDERR_FILENO)), input_(input), input_size_(input_size) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { finish(); }
    // Draws the last state and ends the line; later calls do nothing.
    void finish() {
        if (!enabled_ || frames_ == 0) return;
        draw(std::chrono::steady_clock::now());
        std::fputc('\n', stderr);
        enabled_ = false;
    }
    void frame_done() {
        ++frames_;
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(250)) return;
        draw(now);
    }

private:
    void draw(std::chrono::steady_clock::time_point now) {
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rframe %zu  %.1f fps", frames_,
                     seconds > 0 ? static_cast<double>(frames_) / seconds : 0.0);
        if (input_size_ > 0) {
            const long long at = ftello(input_);
            if (at >= 0)
                std::fprintf(stderr, "  %3.0f%%",
                             100.0 * static_cast<double>(at) / static_cast<double>(input_size_));
        }
        std::fflush(stderr);
    }

    bool enabled_;
    std::FILE* input_;
    long long input_size_;
    size_t frames_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

int fail(const Failure& failure) {
    print_error(failure.message);
    return failure.code;
}

int run_stream(const Options& options) {
    const bool from_stdin = options.input == "-";
    const std::string input_name = from_stdin ? "standard input" : options.input;
    if (from_stdin && isatty(STDIN_FILENO))
        return fail({kExitUsage, "no input: give INPUT or pipe a stream in (see --help)"});
    File input(from_stdin ? stdin : std::fopen(options.input.c_str(), "rb"));
    if (!input)
        return fail({kExitOpen, "cannot open " + options.input + ": " + std::strerror(errno)});
    struct stat info {};
    const long long input_size =
        fstat(fileno(input.get()), &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;

    y4m::FileSource source(input.get());
    std::unique_ptr<y4m::FrameReader> reader;
    y4m::StreamHeader header;
    const bool raw = options.raw_format.has_value();
    if (raw) {
        const std::optional<y4m::Format>& format = options.raw_format;
        const auto frame_bytes = static_cast<long long>(format->frame_bytes());
        if (input_size >= 0 && input_size % frame_bytes != 0)
            return fail({kExitBadInput, input_name + ": " + std::to_string(input_size) +
                                            " bytes are not a whole number of " +
                                            describe(*format) + " frames (" +
                                            std::to_string(frame_bytes) + " bytes each)"});
        header = y4m::make_header(*format, y4m::Interlace::kUnknown, {});
        reader = std::make_unique<y4m::RawReader>(source, *format);
    } else {
        auto y4m_reader = std::make_unique<y4m::Y4mReader>(source);
        if (y4m::Status status = y4m_reader->read_header(header); !status.ok())
            return fail(
                {source.failed() ? kExitOpen : kExitBadInput, input_name + ": " + status.error});
        reader = std::move(y4m_reader);
    }

    if (!options.quiet && !raw && options.keep == KeepChoice::kAuto) {
        if (header.interlace == y4m::Interlace::kProgressive)
            print_note(
                "input is progressive (Ip): frames pass through unchanged (force a "
                "field with --keep top|bottom)");
        else if (header.interlace == y4m::Interlace::kUnknown)
            print_note(
                "the input does not say its field order: keeping the top field "
                "(choose with --keep)");
    }

    // The reference for --psnr must have the output's geometry.
    File reference_file;
    std::unique_ptr<y4m::FileSource> reference_source;
    std::unique_ptr<y4m::Y4mReader> reference_reader;
    std::unique_ptr<Frame> reference_frame;
    if (!options.psnr_reference.empty()) {
        reference_file.reset(std::fopen(options.psnr_reference.c_str(), "rb"));
        if (!reference_file)
            return fail(
                {kExitOpen, "cannot open " + options.psnr_reference + ": " + std::strerror(errno)});
        reference_source = std::make_unique<y4m::FileSource>(reference_file.get());
        reference_reader = std::make_unique<y4m::Y4mReader>(*reference_source);
        y4m::StreamHeader reference_header;
        if (y4m::Status status = reference_reader->read_header(reference_header); !status.ok())
            return fail({kExitBadInput, options.psnr_reference + ": " + status.error});
        if (!same_format(reference_header.format, header.format))
            return fail({kExitMismatch, options.psnr_reference + " is " +
                                            describe(reference_header.format) + ", the output is " +
                                            describe(header.format)});
        reference_frame = std::make_unique<Frame>(header.format);
    }

    // The output header: the input's, progressive, at twice the rate for field rate.
    y4m::StreamHeader output_header = header;
    y4m::set_param(output_header.params, 'I', "p");
    output_header.interlace = y4m::Interlace::kProgressive;
    if (options.rate == Rate::kField && header.rate.known()) {
        int64_t num = header.rate.num * 2, den = header.rate.den;
        if (den % 2 == 0) {
            num /= 2;
            den /= 2;
        }
        y4m::set_param(output_header.params, 'F', std::to_string(num) + ":" + std::to_string(den));
        output_header.rate = {num, den};
    }

    const bool to_stdout = options.output == "-";
    if (to_stdout && isatty(STDOUT_FILENO))
        return fail({kExitUsage, "not writing video to a terminal: give OUTPUT or a pipe"});
    // Opening the input for writing would truncate it before it is read.
    struct stat output_info {};
    if (!to_stdout && input_size >= 0 && stat(options.output.c_str(), &output_info) == 0 &&
        output_info.st_dev == info.st_dev && output_info.st_ino == info.st_ino)
        return fail({kExitUsage, "OUTPUT " + options.output + " is the input file"});
    File output(to_stdout ? stdout : std::fopen(options.output.c_str(), "wb"));
    if (!output)
        return fail({kExitWrite, "cannot create " + options.output + ": " + std::strerror(errno)});
    const std::string output_name = to_stdout ? "standard output" : options.output;
    y4m::FileSink sink(output.get());
    std::unique_ptr<y4m::FrameWriter> writer;
    if (raw) {
        writer = std::make_unique<y4m::RawWriter>(sink, header.format);
    } else {
        auto y4m_writer = std::make_unique<y4m::Y4mWriter>(sink, output_header);
        if (!y4m_writer->write_header().ok())
            return fail({kExitWrite, "cannot write " + output_name + ": " + std::strerror(errno)});
        writer = std::move(y4m_writer);
    }

    Failure failure;
    std::optional<Failure> reference_failure;
    size_t written = 0;
    PsnrMeter psnr;
    bool snapshot_done = false;
    Progress progress(!options.quiet, input.get(), input_size);
    SequencerSettings settings;
    settings.method = options.method;
    settings.keep = options.keep;
    settings.rate = options.rate;
    settings.interlace = raw ? y4m::Interlace::kUnknown : header.interlace;

    auto snapshot_labels = [&](const OutputFrame& out) -> std::vector<std::string> {
        const std::string kept = !out.kept                  ? "passed through"
                                 : *out.kept == Field::kTop ? "top kept"
                                                            : "bottom kept";
        return {"input", "output " + std::to_string(written) + " " + short_name(options.method) +
                             " " + kept};
    };
    auto emit = [&](const OutputFrame& out) -> y4m::Status {
        // The output is progressive, so a mixed stream's per-frame field order is dropped.
        y4m::FrameHeader frame_header = out.output.header;
        std::erase_if(frame_header.params, [](const y4m::Param& p) { return p.tag == 'I'; });
        const auto planes = out.output.const_refs();
        if (!writer->write_frame(frame_header, planes).ok()) {
            failure = {kExitWrite, "cannot write " + output_name + ": " + std::strerror(errno)};
            return y4m::Status::failure(failure.message);
        }
        ++written;
        if (reference_reader && !reference_failure) {
            y4m::FrameHeader ignored;
            const y4m::ReadResult got =
                reference_reader->read_frame(reference_frame->refs(), ignored);
            if (got == y4m::ReadResult::kFrame) {
                psnr.add(out.output, *reference_frame);
            } else {
                // The output is still written whole; the failure is reported at the end.
                reference_failure =
                    Failure{got == y4m::ReadResult::kEnd ? kExitMismatch : kExitBadInput,
                            options.psnr_reference + ": " +
                                (got == y4m::ReadResult::kEnd
                                     ? "ends before output frame " + std::to_string(written)
                                     : reference_reader->error())};
            }
        }
        if (options.snapshot > 0 && written == static_cast<size_t>(options.snapshot)) {
            snapshot_done = true;
            if (!options.png.empty())
                if (y4m::Status status = write_png(
                        options.png, side_by_side({&out.input, &out.output}, snapshot_labels(out)));
                    !status.ok()) {
                    failure = {kExitWrite, status.error};
                    return status;
                }
            if (!options.map.empty()) {
                const BlockMap map = out.kept ? map_rebuilt_blocks(out.input.plane(0),
                                                                   out.output.plane(0), *out.kept)
                                              : BlockMap{};
                if (y4m::Status status = write_png(options.map, block_map_picture(out.output, map));
                    !status.ok()) {
                    failure = {kExitWrite, status.error};
                    return status;
                }
            }
        }
        progress.frame_done();
        return {};
    };

    Sequencer sequencer(settings, header.format, emit);
    std::optional<Failure> input_failure;
    while (true) {
        std::unique_ptr<Frame> frame = sequencer.acquire();
        auto planes = frame->refs();
        const y4m::ReadResult got = reader->read_frame(planes, frame->header);
        if (got == y4m::ReadResult::kEnd) break;
        if (got == y4m::ReadResult::kError) {
            input_failure = Failure{source.failed() ? kExitOpen : kExitBadInput,
                                    input_name + ": " + reader->error()};
            break;
        }
        if (!sequencer.push(std::move(frame)).ok()) return fail(failure);
    }
    // Frames held back for a reference or a partner are written before any error is reported.
    const bool finished = sequencer.finish().ok();
    progress.finish();
    if (!finished) return fail(failure);
    if (std::fflush(output.get()) != 0)
        return fail({kExitWrite, "cannot write " + output_name + ": " + std::strerror(errno)});
    if (input_failure) return fail(*input_failure);

    if (options.snapshot > 0 && !snapshot_done)
        return fail({kExitMismatch, "--snapshot " + std::to_string(options.snapshot) +
                                        ": the output has only " + std::to_string(written) +
                                        " frames"});
    if (reference_failure) return fail(*reference_failure);
    if (reference_reader) {
        // Reports go to standard output unless the video does.
        std::FILE* report = to_stdout ? stderr : stdout;
        std::fprintf(report, "PSNR %s over %zu frames\n", psnr.summary().c_str(), psnr.frames());
    }
    if (!to_stdout) {
        std::FILE* f = output.release();
        if (std::fclose(f) != 0)
            return fail({kExitWrite, "cannot write " + output_name + ": " + std::strerror(errno)});
    }
    return kExitOk;
}

void list_methods_table() {
    std::printf("%-6s %-16s %s\n", "id", "name", "catalogue name");
    for (const MethodEntry& m : list_methods())
        std::printf("%-6d %-16s %s\n", static_cast<int>(m.id), m.short_name.c_str(),
                    m.display_name.c_str());
}

int run(int argc, char** argv) {
    Options options;
    if (std::optional<UsageError> error = parse_options(argc, argv, options)) {
        print_error(error->message);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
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
        demo.png = options.png.empty() ? "deinterlace-demo.png" : options.png;
        demo.picture_method = options.method;
        demo.quiet = options.quiet;
        return run_demo(demo);
    }
    return run_stream(options);
}

}  // namespace
}  // namespace tool

int main(int argc, char** argv) {
    try {
        return tool::run(argc, argv);
    } catch (const std::bad_alloc&) {
        tool::print_error("out of memory");
    } catch (const std::exception& e) {
        tool::print_error(std::string("internal error: ") + e.what());
    }
    return tool::kExitInternal;
}

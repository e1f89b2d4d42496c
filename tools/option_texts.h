// SPDX-License-Identifier: BSD-2-Clause
// option_texts.h: what the tool's options and exit codes are called and what they say, in one
// table read by --help (the summaries) and by the man page generator (everything). Plain data:
// the generator is built for the build machine, without the library.
#pragma once

#include <string_view>

namespace tool {

// One row describes an option for three readers: the parser (names, and whether a value follows),
// help_text (summary) and the man page generator (details). Rows are filled by position and four
// of the fields share a type, so two swapped texts still compile. A new row also needs one in
// kOptions of options.cpp, where a static_assert compares the two counts.
struct OptionText {
    // Written without its hyphen. With 0, help_text prints six spaces, the width of "  -m, ", so
    // that the long names stay in line; the man page leaves the short form out, and find_short
    // passes over the row.
    char short_name;  // 0: none
    // Written without the two hyphens and matched whole: --meth does not find method. It is the
    // key by which text_of ties a row to its action, and the first match wins, so names must be
    // unique. It cannot hold an equals sign, since the parser cuts the argument at the first one.
    std::string_view long_name;
    // This steers parsing as well as display. When it is not empty, the parser takes a value from
    // after the equals sign, from the rest of a short option or from the next argument; when it is
    // empty, an attached value is refused. Emptying it for an option such as size would hand its
    // action an empty string.
    std::string_view value_name;  // empty for a flag
    // With the names in 25 columns, 54 more end at column 79, inside an 80-column terminal. A
    // longer name moves its summary right and leaves less room: --keep with its value list takes
    // 38 columns and two spaces, so its summary starts after column 40.
    std::string_view summary;     // one line of --help, at most 54 columns
    // Plain text, escaped by the generator, so no troff belongs here. Limits are written out by
    // hand: the 1 to 256 of --threads repeats kMaxThreads in options.cpp, and both must change
    // together. Rows that only print something and exit, such as version, have no default to end
    // with.
    std::string_view details;     // the man page's paragraph; ends with the default
};

// The options in the order of --help and the man page.
inline constexpr OptionText kOptionTexts[] = {
    {'m', "method", "ID|NAME", "method by number or name (default frame-sad-bob)",
     "The method, by its number or its short name (see METHODS and --list-methods). "
     "Default: 2003 (frame-sad-bob)."},
    {0, "keep", "auto|top|bottom|per-frame", "field to keep",
     "The field whose rows are kept. auto: It keeps top, Ib bottom, Im each frame's tag; Ip frames "
     "pass through unchanged (with a note); no tag keeps top (with a note). top, bottom: that "
     "field in every frame, none passes through. per-frame: every frame is deinterlaced, keeping "
     "the field its own tag names (It top, Ib bottom); an Ip or untagged frame keeps the stream's "
     "field order (Ib bottom, else top). With the pair methods the second frame of a pair keeps "
     "the field of the first (one decision per block for both), whatever its own tag. "
     "Default: auto."},
    {0, "rate", "frame|field", "outputs per input frame: one, or one per field",
     "frame: one output frame per input frame. field: two, keeping each field in turn in the "
     "stream's field order, at twice the frame rate (the output header's rate is doubled). "
     "Default: frame."},
    {0, "size", "WxH", "raw planar input (and output) of this size",
     "The input is raw planar YUV of this size (each side 1 to 16384), and so is the output. "
     "Default: none (the input is YUV4MPEG2)."},
    {0, "chroma", "420|422|444|mono", "chroma sampling of raw input",
     "The chroma sampling of raw input; needs --size. Default: 420."},
    {0, "psnr", "REF.y4m", "print PSNR against a progressive reference",
     "Prints the PSNR of the output against REF, a progressive stream of the output's size with "
     "as many frames: per plane, the mean squared error over all samples of all frames, PSNR = 10 "
     "log10(255^2 / MSE) dB, inf when identical. The line goes to standard output, or to standard "
     "error when the video or the --stats rows go there. Default: none."},
    {0, "snapshot", "N", "with --png/--map: picture output frame N (from 1)",
     "The output frame (counted from 1) that --png and --map picture; needs one of them. "
     "Default: none."},
    {0, "png", "FILE", "input and output of frame N side by side",
     "Writes a PNG of input and output frame N side by side (BT.601 colour). With --demo, the "
     "demo's comparison picture. Default: none (with --demo, deinterlace-demo.png)."},
    {0, "map", "FILE", "frame N's luma, rebuilt 16x8 blocks in red",
     "Writes a PNG of output frame N's luma with the 16x8 blocks whose missing-field samples the "
     "method rewrote painted red. Default: none."},
    {0, "start", "N", "write the outputs of input frames from N on",
     "Writes only the outputs of input frames from N on (counted from 0), exactly as the whole run "
     "writes them. The frames before are skipped unread, but for the reference of frame N "
     "(with the methods that read a reference). With the pair methods a start on the second frame "
     "of a pair is refused. "
     "A start past the end writes no frame, with a note. Default: 0."},
    {0, "frames", "K", "write the outputs of K input frames only",
     "Writes only the outputs of K input frames from --start; fewer, with a note, when the input "
     "ends first. Default: to the end of the input."},
    {0, "no-header", "", "leave out the stream header",
     "Leaves out the YUV4MPEG2 stream header (FRAME records only), to append a segment to one that "
     "has it: segments of --start and --frames joined by cat give the whole run's bytes. Raw "
     "output has no header anyway. Default: off."},
    {0, "count-frames", "", "print the number of frames of INPUT",
     "Prints the number of frames of INPUT and exits; in a regular file the samples are skipped, "
     "not read. Default: off."},
    {0, "stats", "FILE", "a CSV row per output frame ('-': standard output)",
     "Writes a CSV row per output frame: output (from 1), input (from 0), field (top, bottom, "
     "none), rebuilt_blocks, blocks, rebuilt_percent, passed_through (yes, no). A 16x8 luma block "
     "of the block walk counts as rebuilt when any of its missing-field samples changed. A summary "
     "line goes to standard error at the end (not with -q). '-' is standard output, when the "
     "video goes to a file. Default: none."},
    {0, "threads", "N", "deinterlace on N threads (output the same for any N)",
     "Deinterlaces on N worker threads (1 to 256), with one more reading and one more writing, at "
     "most N + 7 frames in memory; 1 does everything in one thread. The output is the same bytes "
     "for every N. Default: the processors available."},
    {0, "demo", "", "compare every method on a synthetic sequence",
     "Synthesises one interlaced sequence (720x576, moving objects on a still texture), runs every "
     "method over it, prints a table (luma PSNR against the progressive truth, blocks rebuilt, "
     "library speed on one thread with the frames in cache) and writes a PNG comparison. Its "
     "figures are for that one content only; measured figures on real footage and on the target "
     "CPUs are in the project's docs/performance.md. Default: off."},
    {'q', "quiet", "", "no notes and no progress line",
     "No notes, no progress line and no --stats summary; errors are still told. Default: off."},
    {0, "list-methods", "", "list the methods and exit",
     "Lists the methods (number, short name, catalogue name) and exits."},
    {0, "version", "", "print the tool's and the library's versions",
     "Prints deinterlace and the tool's version on one line, the library's version string on the "
     "next, and exits."},
    {'h', "help", "", "print this summary and exit",
     "Prints a summary of the options and exit codes and exits."},
};

// One row describes an exit code for --help and for the man page. The rows only document: the code
// a run ends with is set elsewhere, as by kExitUsage for bad arguments, so a changed code or
// meaning has to be carried over here by hand.
struct ExitText {
    // The help text pads two spaces and the number to seven columns: 2 is followed by four spaces
    // and 130 by two. A code of five digits would touch its summary.
    int code;
    std::string_view summary;  // one line of --help
    // Goes through the same escaping as an option's details and becomes the body under the bold
    // code.
    std::string_view details;  // the man page's paragraph
};

// Both outputs print the rows in this order, so they are kept ascending. The last three are 128
// plus the signal's number, the shell's convention: SIGINT is 2, SIGPIPE 13 and SIGTERM 15, giving
// 130, 141 and 143.
inline constexpr ExitText kExitTexts[] = {
    {0, "success", "Success."},
    {1, "internal error (out of memory)", "An internal error: out of memory for a frame."},
    {2, "bad arguments, or two files of the run are one",
     "Bad arguments: an unknown option or method, a bad value, an option given twice, a --start "
     "on the second frame of a pair, or two files of the run that are one (a file written is the "
     "input, the reference or another file written), refused before anything is written."},
    {3, "an input or reference cannot be opened or read",
     "INPUT or the --psnr reference cannot be opened or read."},
    {4, "malformed, truncated or empty input",
     "Malformed, truncated or empty input (every whole frame before the fault is written), an "
     "input cut short under the running tool, or one whose output header could not be read back "
     "(a doubled frame rate beyond 2147483647, a header line too long)."},
    {5, "a write failed (output, side file, standard output)",
     "The output, a --stats or PNG file, or standard output cannot be created or written: a "
     "regular output file is cut back to its last whole frame, the CSV to its last whole row, a "
     "torn PNG is removed."},
    {6, "the reference or --snapshot does not fit",
     "The --psnr reference (another size, fewer or more frames) or the --snapshot frame does not "
     "fit the output."},
    {130, "SIGINT: stopped at a whole frame",
     "SIGINT: reading stops, the frames read are written whole (a regular output file holds only "
     "whole frames) and one line tells how many were kept; a second signal ends the tool at once. "
     "What was kept is what the whole run begins with: a frame whose output needs one not read "
     "yet (frame 0 of a reference method, the first of a pair) is left out and named. --start at "
     "the first input frame not written, with --no-header, resumes the run. A pipe whose reader "
     "stopped reading ends the run a second after the signal, the frame being written cut."},
    {141, "SIGPIPE: the reader of standard output left",
     "SIGPIPE: the reader of standard output closed it; the tool ends silently."},
    {143, "SIGTERM: as SIGINT", "SIGTERM: as SIGINT."},
};

}  // namespace tool

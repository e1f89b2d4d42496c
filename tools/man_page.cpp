// SPDX-License-Identifier: BSD-2-Clause
// man_page.cpp: writes deinterlace(1) in troff from the tool's option and exit-code texts; built
// for the build machine and run at build time (man_page VERSION > deinterlace.1).
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "option_texts.h"

namespace {

// Text as troff reads it: backslashes and hyphens escaped, no line taken for a request.
std::string roff(std::string_view text) {
    // The copy is built one character at a time. A bare backslash would start a troff escape, and
    // a bare hyphen may be set as a typographic one, which spoils copying an option from the page:
    // --size comes out as \-\-size.
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // The character after a newline opens a line, where a dot or an apostrophe would start a
        // request. The zero-width \& put there takes that place whatever follows.
        if (c == '\n') out += "\\&";
    }
    // The loop guards only what follows a newline, so the first line is guarded here. Testing the
    // escaped text is enough, as neither escape begins with a dot or an apostrophe. Empty text
    // stays empty; out[0] is read only after that test.
    return (out.empty() || (out[0] != '.' && out[0] != '\'') ? "" : "\\&") + out;
}

// Each element becomes one paragraph. Neighbouring literals are joined without a space, so a piece
// carries its own, and a comma starts a new paragraph. The text is plain, as roff() adds the
// escapes. The last paragraph describes check_distinct_files and has to change with it.
constexpr std::string_view kDescription[] = {
    "deinterlace keeps the rows of one field of each interlaced frame and rebuilds the rows of "
    "the other, frame by frame. INPUT and OUTPUT are YUV4MPEG2 streams; with --size they are raw "
    "planar YUV. No name, or '-', is standard input or output.",
    "The output header is the input's with Ip (progressive), at twice the rate with --rate "
    "field; frame parameters are passed on. Frames are written whole: on a malformed or "
    "truncated input every whole frame before the fault is written, and the message names the "
    "bad frame. Messages count input frames from 0, as --start does. An option given twice is "
    "refused.",
    "The files of a run are kept apart: a file written (OUTPUT, --stats, --png, --map) may be "
    "neither a file read (INPUT, --psnr) nor another file written, compared by device and inode, "
    "and by resolved path for files not there yet; devices and pipes are exempt.",
};

constexpr std::string_view kMethods[] = {
    "A method is named by its number or its short name; --list-methods prints both with the "
    "library's catalogue name. 0 (bob, \"Line averaging\") rebuilds each missing row as the "
    "average of the kept rows above and below it.",
    "The block methods (\"Block VT\" in the catalogue) walk luma in blocks 16 samples wide that "
    "cover eight rows of the missing field, measure how much each block differs from a reference "
    "frame, and leave a static block as delivered (the two fields woven) or rebuild a moving one "
    "from the kept field; chroma is line-averaged. \"Field SAD\" (2002, 2004) measures the "
    "missing field's rows, \"Frame SAD\" (2003, 2005) the rows of both fields, each against the "
    "previous input frame (the first frame against the second). \"Bob\" in a catalogue name is "
    "the 2-tap rebuild (short names ...-bob), \"4 tap\" the 4-tap one (...-4tap). \"New Block "
    "VT\" names the methods of one frame and its reference; \"Frame Group SAD\" (2006, 2007, "
    "pair-4tap and pair-bob) deinterlaces frames in pairs (0 with 1, 2 with 3, ...), one decision "
    "per block for both.",
    "2008 (try) leaves luma unchanged: the weave baseline. 3003 (frame-sad-clamp) takes 2003's "
    "blocks, keeps a static one as the average with the previous frame and rebuilds a moving one "
    "clamped around it, each chroma plane in blocks of its own. 2003 is the default.",
};

// The last two belong together: --start 0 --frames 500 covers input frames 0 to 499, so the second
// run starts at 500 and leaves out the header a.y4m already has.
constexpr std::string_view kExamples[] = {
    "ffmpeg -i in.ts -f yuv4mpegpipe - | deinterlace -m 2004 | ffmpeg -f yuv4mpegpipe -i - "
    "out.mp4",
    "deinterlace --rate field -m pair-4tap in.y4m out.y4m",
    "deinterlace --size 720x576 --chroma 422 --keep bottom in.yuv out.yuv",
    "deinterlace --psnr truth.y4m --snapshot 10 --png snap.png in.y4m out.y4m",
    "deinterlace --start 0 --frames 500 in.y4m a.y4m",
    "deinterlace --start 500 --no-header in.y4m b.y4m; cat a.y4m b.y4m > out.y4m",
};

void paragraphs(std::FILE* out, std::span<const std::string_view> texts) {
    for (const std::string_view text : texts) std::fprintf(out, ".PP\n%s\n", roff(text).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: man_page VERSION > deinterlace.1\n");
        return 2;
    }
    std::FILE* out = stdout;
    std::fprintf(out, ".TH DEINTERLACE 1 \"\" \"deinterlace %s\" \"User Commands\"\n", argv[1]);
    std::fprintf(out, ".SH NAME\ndeinterlace \\- deinterlace YUV4MPEG2 and raw video streams\n");
    // These literals are troff already and bypass roff(), which would turn the backslash of \fI
    // into \e and print the font change as text.
    std::fprintf(out,
                 ".SH SYNOPSIS\n.B deinterlace\n[\\fIOPTIONS\\fR] [\\fIINPUT\\fR "
                 "[\\fIOUTPUT\\fR]]\n.br\n.B deinterlace \\-\\-count\\-frames\n[\\fB\\-\\-size\\fR "
                 "\\fIWxH\\fR [\\fB\\-\\-chroma\\fR \\fIC\\fR]] \\fIINPUT\\fR\n.br\n.B "
                 "deinterlace \\-\\-demo\n[\\fB\\-\\-png\\fR \\fIFILE\\fR] [\\fB\\-m\\fR "
                 "\\fIMETHOD\\fR]\n");
    std::fprintf(out, ".SH DESCRIPTION\n");
    paragraphs(out, kDescription);
    std::fprintf(out, ".SH OPTIONS\n");
    // After .TP the next line is the tag and what follows is its indented body, so the tag is put
    // together by several prints without a newline. The newline that opens the last print ends it.
    for (const tool::OptionText& option : tool::kOptionTexts) {
        std::fprintf(out, ".TP\n");
        if (option.short_name) std::fprintf(out, "\\fB\\-%c\\fR, ", option.short_name);
        std::fprintf(out, "\\fB\\-\\-%s\\fR", roff(option.long_name).c_str());
        if (!option.value_name.empty())
            std::fprintf(out, " \\fI%s\\fR", roff(option.value_name).c_str());
        std::fprintf(out, "\n%s\n", roff(option.details).c_str());
    }
    std::fprintf(out, ".SH METHODS\n");
    paragraphs(out, kMethods);
    std::fprintf(out, ".SH EXIT STATUS\n");
    for (const tool::ExitText& exit : tool::kExitTexts)
        std::fprintf(out, ".TP\n.B %d\n%s\n", exit.code, roff(exit.details).c_str());
    std::fprintf(out, ".SH EXAMPLES\n");
    // Filling is off between .nf and .fi, so a command keeps its line as typed.
    for (const std::string_view example : kExamples)
        std::fprintf(out, ".PP\n.nf\n%s\n.fi\n", roff(example).c_str());
    std::fprintf(out, ".SH SEE ALSO\n.BR ffmpeg (1)\n");
    // A failed print sets the stream's error flag, tested here once for all of them; fflush brings
    // out errors of bytes still buffered, as on a full disk. Exit code 1 lets the build notice a
    // cut page.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

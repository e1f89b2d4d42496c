// SPDX-License-Identifier: BSD-2-Clause
// analysis.cpp: PSNR, the rebuilt-block map and PNG output (libpng).
#include "analysis.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace tool {

// Measures how far one frame is from another and turns the result into pictures. PsnrMeter sums
// squared differences over every frame given to add and converts them to decibels only when asked;
// map_rebuilt_blocks marks the 16-pixel-wide blocks in which two planes differ on the rows of the
// missing field. The drawing functions put frames, labels and that map into an RGB Picture of
// three bytes a pixel, which write_png then stores through libpng, reporting failure as a
// y4m::Status.
void PsnrMeter::add(const Frame& output, const Frame& reference) {
    planes_ = output.plane_count();
    for (int p = 0; p < planes_; ++p) {
        // Sizes are taken from the output plane alone, so the reference has to have at least as
        // many planes, rows and columns.
        const Plane& a = output.plane(p);
        const Plane& b = reference.plane(p);
        uint64_t sum = 0;
        for (int r = 0; r < a.height(); ++r) {
            const uint8_t* x = a.row(r);
            const uint8_t* y = b.row(r);
            for (int c = 0; c < a.width(); ++c) {
                const int d = int{x[c]} - int{y[c]};
                // The difference lies in -255..255 and its square is at most 65025, which fits an
                // int; the 64-bit sum is what lets many frames add up.
                sum += static_cast<uint64_t>(d * d);
            }
        }
        squared_error_[static_cast<size_t>(p)] += sum;
        // Errors and samples are pooled over the frames, so the result is the PSNR of the mean
        // error, not the mean of each frame's PSNR.
        samples_[static_cast<size_t>(p)] += static_cast<uint64_t>(a.width()) * a.height();
    }
    ++frames_;
}

double PsnrMeter::psnr(int plane) const {
    const auto p = static_cast<size_t>(plane);
    // No samples would divide 0 by 0 and no error would divide by 0; both are reported as
    // infinity.
    if (samples_[p] == 0 || squared_error_[p] == 0) return std::numeric_limits<double>::infinity();
    const double mse = static_cast<double>(squared_error_[p]) / static_cast<double>(samples_[p]);
    // If every sample is off by one, the mean squared error is 1 and the result is 10 *
    // log10(65025), about 48.13 dB.
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Gives text such as "Y 48.13 U inf V inf dB", or "Y 48.13 dB" for a single plane. The name table
// limits this to three planes.
std::string PsnrMeter::summary() const {
    static constexpr const char* kNames[] = {"Y", "U", "V"};
    std::string out;
    for (int p = 0; p < planes_; ++p) {
        char value[32];
        const double db = psnr(p);
        if (std::isinf(db))
            std::snprintf(value, sizeof value, "inf");
        else
            std::snprintf(value, sizeof value, "%.2f", db);
        out += std::string(p ? " " : "") + kNames[p] + " " + value;
    }
    return out + " dB";
}

// Relies on map_rebuilt_blocks storing exactly 1 for a marked block, as other nonzero values would
// not be counted.
size_t BlockMap::rebuilt_count() const {
    return static_cast<size_t>(std::count(rebuilt.begin(), rebuilt.end(), 1));
}

// Compares before and after on the missing rows only and marks a block as soon as one sample
// differs. A block that was rebuilt to the very same values therefore stays unmarked. Both planes
// need the same size.
BlockMap map_rebuilt_blocks(const Plane& before, const Plane& after, Field field) {
    // The walk of the block methods: (h / 2) - 1 missing lines in bands of eight, line j at
    // frame row 2j + 1 (top field kept) or 2j + 2; the one remaining missing row is an edge copy
    // and belongs to no block.
    const int lines = before.work_height() / 2 - 1;
    const int first_missing = field == Field::kTop ? 1 : 2;
    BlockMap map;
    map.columns = (before.width() + 15) / 16;
    // A work height of 576 gives 287 lines and (287 + 7) / 8 = 36 bands, the last one a line
    // short. A work height below 4 leaves no lines and so no bands.
    map.bands = lines > 0 ? (lines + 7) / 8 : 0;
    // Eight missing lines span 16 frame rows. With the top field kept, band 0 has its lines at
    // rows 1, 3 to 15 and so covers rows 0 to 15; otherwise everything lies one row lower.
    map.first_row = first_missing - 1;
    map.rebuilt.assign(static_cast<size_t>(map.columns) * map.bands, 0);
    for (int line = 0; line < lines; ++line) {
        const int row = first_missing + 2 * line;
        // The line count comes from the work height, which may exceed the visible height; rows
        // beyond the picture are not compared.
        if (row >= before.height()) break;
        const uint8_t* a = before.row(row);
        const uint8_t* b = after.row(row);
        for (int c = 0; c < before.width(); ++c)
            if (a[c] != b[c]) map.rebuilt[static_cast<size_t>(line / 8 * map.columns + c / 16)] = 1;
    }
    return map;
}

namespace {

// Rounds before limiting, so 255.6 becomes 256 and then 255; a bare cast would wrap 256 to 0. The
// bounds are long because std::lround returns long and std::clamp needs a single type.
uint8_t clamp_byte(double value) {
    return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

namespace {

// A 5x7 bitmap font for labels: bit 4 of each row is the leftmost column.
struct Glyph {
    char c;
    uint8_t rows[7];
};
// Holds capitals, digits and a few signs only. draw_text folds small letters to capitals before
// the lookup, and a space has no entry, so it takes the path of unknown characters.
constexpr Glyph kFont[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {'-', {0b00000, 0b00000, 0b00000, 0b11111, 0b00000, 0b00000, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
};

}  // namespace

// Draws white pixels only and leaves the background as it is, with (x0, y0) as the top left
// corner. Each character advances 6 * scale pixels, five font columns and one of spacing, so three
// characters at scale 2 take 36.
void draw_text(Picture& picture, int x0, int y0, std::string_view text, int scale) {
    for (char raw : text) {
        const char c = raw >= 'a' && raw <= 'z' ? static_cast<char>(raw - 'a' + 'A') : raw;
        const auto* glyph = std::find_if(std::begin(kFont), std::end(kFont),
                                         [c](const Glyph& g) { return g.c == c; });
        if (glyph != std::end(kFont))
            for (int r = 0; r < 7 * scale; ++r)
                for (int col = 0; col < 5 * scale; ++col) {
                    // Dividing by scale repeats each font dot scale times both ways. At scale 2,
                    // col 3 is font column 1, which is bit 3 of the row.
                    if (!(glyph->rows[r / scale] >> (4 - col / scale) & 1)) continue;
                    const int x = x0 + col, y = y0 + r;
                    // Clipping is done per pixel on all four sides, so text may start or end
                    // outside the picture.
                    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
                    uint8_t* px = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
                    px[0] = px[1] = px[2] = 255;
                }
        x0 += 6 * scale;  // unknown characters leave a space
    }
}

// Converts a frame to RGB at (x0, y0), cutting off what passes the right or bottom edge. Only
// those edges are checked, so x0 and y0 must not be negative.
void draw_frame(Picture& picture, int x0, int y0, const Frame& frame) {
    const Plane& luma = frame.plane(0);
    const bool colour = frame.plane_count() == 3;
    // The shifts turn a luma position into a chroma one: 4:2:0 halves both directions, 4:2:2 only
    // the columns, 4:4:4 neither. With 4:2:0, the pixel at row 3, column 5 takes the chroma sample
    // at row 1, column 2, without interpolation.
    const int x_shift = colour && frame.format().chroma != y4m::Chroma::k444 ? 1 : 0;
    const int y_shift = colour && frame.format().chroma == y4m::Chroma::k420 ? 1 : 0;
    for (int r = 0; r < luma.height() && y0 + r < picture.height; ++r)
        for (int c = 0; c < luma.width() && x0 + c < picture.width; ++c) {
            uint8_t* px = &picture.rgb[(static_cast<size_t>(y0 + r) * picture.width + x0 + c) * 3];
            const double y = luma.row(r)[c];
            if (!colour) {
                px[0] = px[1] = px[2] = static_cast<uint8_t>(y);
                continue;
            }
            // BT.601, studio range: Y 16..235, Cb and Cr 16..240 around 128.
            const double cb = frame.plane(1).row(r >> y_shift)[c >> x_shift] - 128.0;
            const double cr = frame.plane(2).row(r >> y_shift)[c >> x_shift] - 128.0;
            // Stretches 16..235 to the full range: 235 gives 1.164 * 219 = 254.9, stored as 255,
            // and 16 gives 0. Samples outside the studio range overshoot, which clamp_byte
            // catches.
            const double yy = 1.164 * (y - 16.0);
            px[0] = clamp_byte(yy + 1.596 * cr);
            px[1] = clamp_byte(yy - 0.392 * cb - 0.813 * cr);
            px[2] = clamp_byte(yy + 2.017 * cb);
        }
}

Picture side_by_side(const std::vector<const Frame*>& frames,
                     const std::vector<std::string>& labels) {
    constexpr int kGap = 8, kScale = 2;
    // With labels the strip is 14 + 8 = 22 rows. Text starts at row 4 and ends at row 17, so it
    // stays clear of the frames below.
    const int strip = labels.empty() ? 0 : 7 * kScale + 8;  // a black strip for the labels
    int width = 0, height = 0;
    for (const Frame* f : frames) {
        // The gap is added only once there is a frame to its left, so two frames of 720 make 720 +
        // 8 + 720 = 1448.
        width += f->format().width + (width ? kGap : 0);
        height = std::max(height, f->format().height);
    }
    Picture picture(width, height + strip);
    int x = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        draw_frame(picture, x, strip, *frames[i]);
        // There may be fewer labels than frames; the remaining frames go without.
        if (i < labels.size()) draw_text(picture, x + 4, 4, labels[i], kScale);
        x += frames[i]->format().width + kGap;
    }
    return picture;
}

// Shows luma as grey and tints the marked blocks. The map has to come from planes of this frame's
// width, because its column count is used to index it.
Picture block_map_picture(const Frame& frame, const BlockMap& map) {
    const Plane& luma = frame.plane(0);
    Picture picture(luma.width(), luma.height());
    for (int r = 0; r < luma.height(); ++r)
        for (int c = 0; c < luma.width(); ++c) {
            uint8_t* px = &picture.rgb[(static_cast<size_t>(r) * picture.width + c) * 3];
            const uint8_t y = luma.row(r)[c];
            px[0] = px[1] = px[2] = y;
            const int band = (r - map.first_row) / 16;
            // The first test is needed because division rounds towards zero: with first_row 1, row
            // 0 gives -1 / 16 = 0 and would pass for band 0. Rows below the last band stay grey.
            if (r < map.first_row || band >= map.bands) continue;
            if (!map.rebuilt[static_cast<size_t>(band * map.columns + c / 16)]) continue;
            // Half-transparent red over the block; its outline fully red.
            const bool edge = (r - map.first_row) % 16 == 0 || c % 16 == 0;
            // A grey of 100 becomes (177, 50, 50) inside a block. The outline is only the block's
            // top row and left column, so neighbouring blocks share a one-pixel line.
            px[0] = edge ? 255 : static_cast<uint8_t>((y + 255) / 2);
            px[1] = edge ? 0 : static_cast<uint8_t>(y / 2);
            px[2] = edge ? 0 : static_cast<uint8_t>(y / 2);
        }
    return picture;
}

namespace {

// What stopped libpng: the system's reason when a write failed, else libpng's own.
struct PngError {
    int error_number = 0;
    char message[128] = {};
};

// libpng requires that an error handler does not return, so this one jumps back to the setjmp in
// write_png_to. errno is copied first, before snprintf could change it.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    error->error_number = errno;
    std::snprintf(error->message, sizeof error->message, "%s", message);
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

namespace {

// The PNG of `picture` into an open file, flushed.
y4m::Status write_png_to(std::FILE* file, const std::string& path, const Picture& picture) {
    PngError error;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both failures, since info is also null when png could not be made.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return y4m::Status::failure("cannot write " + path + ": out of memory");
    }
    // The rows point into the picture's own pixels, so nothing is copied; the const_cast is there
    // for libpng's parameter type. The vector is made before setjmp, so a jump does not skip its
    // destructor.
    std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
    for (int r = 0; r < picture.height; ++r)
        rows[static_cast<size_t>(r)] = const_cast<png_bytep>(
            &picture.rgb[static_cast<size_t>(r) * static_cast<size_t>(picture.width) * 3]);
    // libpng reports errors by longjmp; nothing with a destructor is created past this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return y4m::Status::failure(
            "cannot write " + path + ": " +
            (error.error_number != 0 ? std::strerror(error.error_number) : error.message));
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // stdio may hold back the last bytes, so a full disk can show up only at this flush, after
    // libpng has finished without complaint.
    if (std::fflush(file) != 0 || std::ferror(file))
        return y4m::Status::failure("cannot write " + path + ": " + std::strerror(errno));
    return {};
}

}  // namespace

y4m::Status write_png(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return y4m::Status::failure("cannot create " + path + ": " + std::strerror(errno));
    struct stat info {};
    // Asked of the open descriptor while it still exists. It keeps a failed write to something
    // like /dev/null or a named pipe from deleting that path.
    const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    y4m::Status status = write_png_to(file, path, picture);
    // Closing can fail too, and that counts as a failed write; an earlier error is kept because it
    // is nearer the cause.
    if (std::fclose(file) != 0 && status.ok())
        status = y4m::Status::failure("cannot write " + path + ": " + std::strerror(errno));
    // A torn picture is no picture: a regular file that failed is removed.
    if (!status.ok() && regular) std::remove(path.c_str());
    return status;
}

}  // namespace tool

// SPDX-License-Identifier: BSD-2-Clause
// clamp_forms.cpp: forms of method 3003 measured on footage, beside bwdif and 2003, at both rates.
//
// A measurement model, not the library: integer per-sample loops, each form a set of switches
// over method 3003 as the library computes it (truncating averages, the same clamps, the same
// blocks, mirrors and edge rows), so that a chosen form can be written byte for byte. The form
// "3003" is the library's method itself: --check compares it sample by sample with the tool's
// output that bench/lab/quality.py --keep-files leaves (3003-frame.y4m, 3003-field.y4m).
//
// Each content is such a folder: interlaced.y4m (4:2:0, top field first), truth.y4m,
// progressive.y4m, and the outputs of the tool (2003-RATE.y4m) and of bwdif (bwdif-RATE.y4m) at
// both rates, whose PSNR is printed beside the forms'. A folder name's first word before "@"
// may name its kind: camera@street_576 (camera, rendered, screencast; camera when not told).
//
// Usage: clamp_forms [--check] [--forms NAME,...] [--form SPEC]... [--per-clip] [--cost] [--list]
//                    FOLDER...
//   --check     the exactness check of the library's form: differing samples per clip, rate
//               and plane (exit 1 when any differs)
//   --forms     the forms to measure (default: all), --list prints them
//   --form      one more form from switches (see parse_form), measured alone unless --forms
//   --per-clip  per-clip tables (luma and chroma at both rates) after the summary
//   --cost      the estimated ARMv6 cost per rebuilt sample of each form (see CostModel)
// Exit codes: 0 figures printed, 1 an unreadable or mismatched file or a check that failed,
// 2 bad usage.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "y4m.h"

namespace {

struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> s;
    // Columns past the width read as 0, as the tool's padding is.
    int at(int x, int y) const { return x < w ? s[static_cast<size_t>(y) * w + x] : 0; }
    uint8_t& ref(int x, int y) { return s[static_cast<size_t>(y) * w + x]; }
};
struct Frame {
    std::array<Plane, 3> p;
};

// Calls frame(f) for each frame of a 4:2:0 stream read through the tool's reader; false when
// it is not one, is empty or frame() returns false.
template <class F>
bool for_each_frame(const std::string& path, F&& frame) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    y4m::FileSource source(file);
    y4m::Y4mReader reader(source);
    y4m::StreamHeader header;
    bool ok = reader.read_header(header).ok() && header.format.chroma == y4m::Chroma::k420 &&
              header.format.width % 2 == 0 && header.format.height % 4 == 0;
    size_t count = 0;
    while (ok) {
        Frame f;
        std::array<y4m::PlaneRef, 3> planes;
        for (int k = 0; k < 3; ++k) {
            const y4m::PlaneSize size = header.format.plane(k);
            f.p[k].w = size.width;
            f.p[k].h = size.height;
            f.p[k].s.resize(static_cast<size_t>(size.width) * size.height);
            planes[static_cast<size_t>(k)] = {f.p[k].s.data(), size.width};
        }
        y4m::FrameHeader frame_header;
        const y4m::ReadResult result = reader.read_frame(planes, frame_header);
        if (result != y4m::ReadResult::kFrame) {
            ok = result == y4m::ReadResult::kEnd;
            break;
        }
        ok = frame(std::move(f));
        ++count;
    }
    std::fclose(file);
    return ok && count > 0;
}

bool read_y4m(const std::string& path, std::vector<Frame>& frames) {
    return for_each_frame(path, [&](Frame&& f) {
        frames.push_back(std::move(f));
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// The forms.

enum class Kind : uint8_t { still, moving, fast };
enum class Still { temporal, clamped };  // still blocks: t, or as moving ones
// Quiet blocks, moving ones whose sum is at most quiet_sum: the moving rules (none), the 2-tap in
// the moving band, the average of the temporal average and the 2-tap, or the 2-tap within the
// temporal term of the band alone.
enum class Quiet { none, band, blend, temporal_band };
enum class Fast {
    fourtap,          // the plain 4-tap (the library)
    clamped_fourtap,  // the 4-tap clamped to the moving band
    moving,           // as a moving block
    chosen,           // per block: moving where the temporal rebuild fits the kept rows better
    chosen_clamped,   // the same, the clamped 4-tap elsewhere
};
enum class Centre { high_frequency, fourtap, twotap, temporal };
// Moving blocks that fail the fit test (see Fast::chosen): the rule they take instead.
enum class Spatial { none, fourtap, clamped_fourtap, twotap, clamped_twotap };
enum class Band { full, narrow };
enum class Edge { copy, clamped };

struct PlaneForm {
    int still_sum = 512;
    int fast_sum = 0;  // 0: no fast kind
    Still still = Still::temporal;
    int quiet_sum = 0;
    Quiet quiet = Quiet::none;
    Fast fast = Fast::fourtap;
    Centre centre = Centre::high_frequency;
    Band band = Band::full;
    Edge edge = Edge::copy;
    Spatial moving_spatial = Spatial::none;
    int fit_t = 3, fit_s = 2;  // the fit test: fit_t * eT <= fit_s * eS keeps the temporal rebuild
    int fast_widen = 0;        // the fast blocks' clamped 4-tap: the band shifted left this much
    int narrow_shift = 0;      // narrow where (|n - p| << narrow_shift) < |c - e|
    bool chroma = false;       // the chroma walk: its rows, extent and unmeasured last block
};
struct Form {
    std::string name;
    PlaneForm luma, chroma;
    bool next_reference = false;  // field rate: the later field's reference is the next frame
};

PlaneForm luma_today() {
    PlaneForm f;
    f.fast_sum = 4096;
    return f;
}
PlaneForm chroma_today() {
    PlaneForm f;
    f.centre = Centre::twotap;
    f.chroma = true;
    return f;
}

// One plane of one output: cur rebuilt in place from the frame as delivered (`in`) and its
// reference, keeping the top field (top) or the bottom one.
struct Rebuild {
    const Plane& in;
    const Plane& p;
    const PlaneForm& form;
    int h, first, last;

    int mirror(int r) const {
        while (r < 0 || r > h - 1) r = r < 0 ? -r : 2 * (h - 1) - r;
        return r;
    }
    int mirror_missing(int r) const {
        while (r < first || r > last) r = r < first ? 2 * (first - 1) - r : 2 * (last + 1) - r;
        return r;
    }
    int c(int r, int x) const { return in.at(x, mirror(r)); }
    int pr(int r, int x) const { return p.at(x, mirror(r)); }
    int t(int r, int x) const {
        const int m = mirror_missing(r);
        return (p.at(x, m) + in.at(x, m)) >> 1;
    }
    int fourtap(int y, int x) const {
        const int m = (c(y - 1, x) + c(y + 1, x)) >> 1;
        const int o = (c(y - 3, x) + c(y + 3, x)) >> 1;
        return std::clamp(5 * m - o, 0, 1023) >> 2;
    }
    int high_frequency(int y, int x) const {
        const int s = 34 * (c(y - 1, x) + c(y + 1, x)) - 2 * (c(y - 3, x) + c(y + 3, x)) +
                      22 * t(y, x) - 15 * (t(y - 2, x) + t(y + 2, x)) +
                      4 * (t(y - 4, x) + t(y + 4, x));
        return std::clamp(s, 0, 255 * 64) >> 6;
    }
    int centre(int y, int x) const {
        switch (form.centre) {
            case Centre::high_frequency:
                return high_frequency(y, x);
            case Centre::fourtap:
                return fourtap(y, x);
            case Centre::twotap:
                return (c(y - 1, x) + c(y + 1, x)) >> 1;
            case Centre::temporal:
                return t(y, x);
        }
        return 0;
    }
    // The band around the temporal average: the library's (full), or without the kept rows'
    // term where the temporal change is below the vertical gradient (narrow).
    int clamped(int y, int x, int value, int widen = 0) const {
        const int above = c(y - 1, x), below = c(y + 1, x);
        const int n = c(y, x), prev = pr(y, x);
        const int d = (prev + n) >> 1;
        const int temporal = std::abs(prev - n) >> 1;
        const int kept = (std::abs(pr(y - 1, x) - above) + std::abs(pr(y + 1, x) - below)) >> 1;
        const int b = t(y - 2, x) - above, f = t(y + 2, x) - below;
        const int mx = std::max({d - above, d - below, std::min(b, f)});
        const int mn = std::min({d - above, d - below, std::max(b, f)});
        const int spatial = std::max(mn, -mx);
        int diff = std::max({temporal, kept, spatial});
        if (form.band == Band::narrow &&
            (std::abs(n - prev) << form.narrow_shift) < std::abs(above - below))
            diff = std::max(temporal, spatial);
        diff <<= widen;
        return std::clamp(value, d - diff, d + diff);
    }
    // An edge missing row: its kept neighbour k, clamped around the row's temporal average as a
    // moving row is, with the kept row beyond the edge read as k again.
    int edge(int y, int x, int k_row) const {
        const int k = c(k_row, x), pk = pr(k_row, x);
        const int n = in.at(x, y), prev = p.at(x, y);
        const int d = (prev + n) >> 1;
        const int two = y < k_row ? k_row + 1 : k_row - 1;  // the missing row past k
        const int b = (p.at(x, two) + in.at(x, two)) >> 1;
        const int tb = b - k;
        const int mx = std::max(d - k, tb), mn = std::min(d - k, tb);
        const int diff = std::max({std::abs(prev - n) >> 1, std::abs(pk - k), mn, -mx});
        return std::clamp(k, d - diff, d + diff);
    }
};

struct Counts {
    std::array<size_t, 3> kind{};  // rebuilt samples in still, moving, fast blocks
    size_t fast_moving = 0;        // of the fast ones, those that took the moving rule
    size_t moving_spatial = 0;     // of the moving ones, those that took the spatial rule
    size_t tested = 0;             // samples of blocks that ran the fit test
    size_t quiet = 0;              // of the moving ones, those of quiet blocks
};

void rebuild_plane(Plane& out, const Plane& in, const Plane& ref, const PlaneForm& form, bool top,
                   Counts& counts) {
    const int w = in.w, h = in.h;
    out = in;
    const int missing = top ? 1 : 0;
    int first = top ? 1 : 2, last, count;
    int span;
    if (form.chroma) {
        last = h - 2;
        if ((last & 1) != missing) --last;
        count = last >= first ? (last - first) / 2 + 1 : 0;
        const int w16 = w & ~15, rest = w & 15;
        span = std::max(16, w16 + ((rest + 7) & ~7));
    } else {
        count = (h >> 1) - 1;
        last = first + 2 * (count - 1);
        span = (w + 15) & ~15;
    }
    const Rebuild r{in, ref, form, h, first, last};
    for (int i = 0; i < count; i += 8) {
        for (int x0 = 0; x0 < span; x0 += 16) {
            const int x1 = std::min(x0 + 16, span);
            Kind kind = Kind::moving;  // the last band (and a last block of 8) never measured
            int sum = 0;
            if (i + 8 < count && x1 - x0 == 16) {
                for (int y = first + 2 * i - 1; y < first + 2 * i + 15; ++y)
                    for (int x = x0; x < x1; ++x) sum += std::abs(r.c(y, x) - r.pr(y, x));
                kind = sum <= form.still_sum                  ? Kind::still
                       : form.fast_sum && sum > form.fast_sum ? Kind::fast
                                                              : Kind::moving;
            }
            bool fast_as_moving = false, moving_as_spatial = false;
            const bool quiet = kind == Kind::moving && form.quiet != Quiet::none && x1 - x0 == 16 &&
                               i + 8 < count && sum <= form.quiet_sum;
            const bool fit =
                !quiet && ((kind == Kind::fast &&
                            (form.fast == Fast::chosen || form.fast == Fast::chosen_clamped)) ||
                           (kind == Kind::moving && form.moving_spatial != Spatial::none));
            if (fit) {
                // The temporal rebuild's fit to the kept row above each line against the
                // spatial one's, over the block's lines and columns.
                long e_t = 0, e_s = 0;
                for (int j = i; j < std::min(i + 8, count); ++j) {
                    const int y = first + 2 * j;
                    for (int x = x0; x < std::min(x1, w); ++x) {
                        const int above = r.c(y - 1, x);
                        e_t += std::abs(above - ((r.t(y - 2, x) + r.t(y, x)) >> 1));
                        e_s += std::abs(above - ((r.c(y - 3, x) + r.c(y + 1, x)) >> 1));
                    }
                }
                const bool temporal_fits = form.fit_t * e_t <= form.fit_s * e_s;
                counts.tested += static_cast<size_t>(std::min(i + 8, count) - i) *
                                 static_cast<size_t>(std::max(0, std::min(x1, w) - x0));
                if (kind == Kind::fast)
                    fast_as_moving = temporal_fits;
                else
                    moving_as_spatial = !temporal_fits;
            }
            if (kind == Kind::fast && form.fast == Fast::moving) fast_as_moving = true;
            for (int j = i; j < std::min(i + 8, count); ++j) {
                const int y = first + 2 * j;
                for (int x = x0; x < std::min(x1, w); ++x) {
                    int v;
                    ++counts.kind[static_cast<size_t>(kind)];
                    if (kind == Kind::still && form.still == Still::temporal) {
                        v = r.t(y, x);
                    } else if (quiet) {
                        ++counts.quiet;
                        const int two = (r.c(y - 1, x) + r.c(y + 1, x)) >> 1, d = r.t(y, x);
                        if (form.quiet == Quiet::band) {
                            v = r.clamped(y, x, two);
                        } else if (form.quiet == Quiet::blend) {
                            v = (two + d) >> 1;
                        } else {
                            const int q = std::abs(r.c(y, x) - r.pr(y, x)) >> 1;
                            v = std::clamp(two, d - q, d + q);
                        }
                    } else if (kind == Kind::fast && !fast_as_moving) {
                        v = r.fourtap(y, x);
                        if (form.fast == Fast::clamped_fourtap || form.fast == Fast::chosen_clamped)
                            v = r.clamped(y, x, v, form.fast_widen);
                    } else if (moving_as_spatial) {
                        ++counts.moving_spatial;
                        const Spatial sp = form.moving_spatial;
                        v = sp == Spatial::fourtap || sp == Spatial::clamped_fourtap
                                ? r.fourtap(y, x)
                                : (r.c(y - 1, x) + r.c(y + 1, x)) >> 1;
                        if (sp == Spatial::clamped_fourtap || sp == Spatial::clamped_twotap)
                            v = r.clamped(y, x, v);
                    } else {
                        if (kind == Kind::fast) ++counts.fast_moving;
                        v = r.clamped(y, x, r.centre(y, x));
                    }
                    out.ref(x, y) = static_cast<uint8_t>(v);
                }
            }
        }
    }
    // The edge missing rows: the row 0 when the bottom field is kept, the last row when the top
    // one is (a plane of even height).
    auto edge_row = [&](int y, int k_row) {
        for (int x = 0; x < w; ++x)
            out.ref(x, y) = static_cast<uint8_t>(form.edge == Edge::copy ? in.at(x, k_row)
                                                                         : r.edge(y, x, k_row));
    };
    if (missing == 0) edge_row(0, 1);
    if (((h - 1) & 1) == missing) edge_row(h - 1, h - 2);
}

// ---------------------------------------------------------------------------------------------
// Contents, outputs and PSNR.

struct Content {
    std::string name, kind;
    std::vector<Frame> in, truth, progressive;
    std::string folder;
};

struct Output {
    size_t frame, ref;  // the interlaced frame rebuilt and its reference
    bool top;           // the field kept
    const Frame* truth;
};

std::vector<Output> outputs_of(const Content& c, bool field, bool next_reference) {
    std::vector<Output> out;
    const size_t n = c.in.size();
    for (size_t k = 0; k < n; ++k) {
        const size_t prev = k == 0 ? (n > 1 ? 1 : 0) : k - 1;
        if (!field) {
            out.push_back({k, prev, true, &c.truth[k]});
            continue;
        }
        out.push_back({k, prev, true, &c.progressive[2 * k]});
        const size_t later = next_reference ? (k + 1 < n ? k + 1 : prev) : prev;
        out.push_back({k, later, false, &c.progressive[2 * k + 1]});
    }
    return out;
}

Frame rebuild(const Content& c, const Form& form, const Output& o, Counts& luma, Counts& chroma) {
    Frame out;
    const Frame& in = c.in[o.frame];
    const Frame& ref = c.in[o.ref];
    rebuild_plane(out.p[0], in.p[0], ref.p[0], form.luma, o.top, luma);
    for (int k = 1; k < 3; ++k)
        rebuild_plane(out.p[k], in.p[k], ref.p[k], form.chroma, o.top, chroma);
    return out;
}

struct Sse {
    std::array<double, 3> sse{};
    std::array<size_t, 3> samples{};
    void add(const Frame& out, const Frame& truth) {
        for (int k = 0; k < 3; ++k) {
            const auto& a = out.p[k].s;
            const auto& b = truth.p[k].s;
            double e2 = 0;
            for (size_t s = 0; s < a.size(); ++s) {
                const double e = static_cast<double>(a[s]) - b[s];
                e2 += e * e;
            }
            sse[k] += e2;
            samples[k] += a.size();
        }
    }
    static double db(double e, size_t n) {
        const double mse = e / static_cast<double>(n);
        return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
    }
    double luma() const { return db(sse[0], samples[0]); }
    // The mean of U's and V's PSNR.
    double chroma() const { return (db(sse[1], samples[1]) + db(sse[2], samples[2])) / 2; }
};

struct Figures {
    double luma = 0, chroma = 0;
    Counts luma_counts, chroma_counts;
};

Figures measure_form(const Content& c, const Form& form, bool field) {
    Sse sse;
    Figures f;
    for (const Output& o : outputs_of(c, field, form.next_reference))
        sse.add(rebuild(c, form, o, f.luma_counts, f.chroma_counts), *o.truth);
    f.luma = sse.luma();
    f.chroma = sse.chroma();
    return f;
}

// The PSNR of a stream of outputs beside the content (a peer's or the tool's: "bwdif-frame",
// "2003-field", ...), read frame by frame; luma -1 when there is no such file.
Figures measure_file(const Content& c, const std::string& key, bool field, bool& ok) {
    const std::string path = c.folder + "/" + key + ".y4m";
    Figures f{-1, -1, {}, {}};
    if (std::FILE* probe = std::fopen(path.c_str(), "rb"))
        std::fclose(probe);
    else
        return f;
    Sse sse;
    const auto& truths = field ? c.progressive : c.truth;
    size_t k = 0;
    ok = for_each_frame(path,
                        [&](Frame&& out) {
                            if (k >= truths.size() || out.p[0].s.size() != truths[k].p[0].s.size())
                                return false;
                            sse.add(out, truths[k++]);
                            return true;
                        }) &&
         k == truths.size() && ok;
    f.luma = sse.luma();
    f.chroma = sse.chroma();
    return f;
}

// A form from switches over the library's: "NAME=key:value,..." with keys next (0, 1) and, for
// the luma (l.) or chroma (c.) plane, still (sum), fast (sum), stillrule (temporal, clamped),
// fastrule (fourtap, clamped_fourtap, moving, chosen, chosen_clamped), centre (hf, fourtap, twotap,
// temporal), band (full, narrow), edge (copy, clamped), spatial (none, 4, 4c, 2, 2c), fit (T/S),
// widen (the fast blocks' clamped 4-tap band shifted left by this).
bool parse_form(const std::string& spec, Form& form) {
    const size_t eq = spec.find('=');
    if (eq == std::string::npos) return false;
    form = Form{spec.substr(0, eq), luma_today(), chroma_today(), false};
    std::stringstream items(spec.substr(eq + 1));
    for (std::string item; std::getline(items, item, ',');) {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) return false;
        std::string key = item.substr(0, colon);
        const std::string value = item.substr(colon + 1);
        if (key == "next") {
            form.next_reference = value == "1";
            continue;
        }
        if (key.size() < 3 || key[1] != '.' || (key[0] != 'l' && key[0] != 'c')) return false;
        PlaneForm& p = key[0] == 'l' ? form.luma : form.chroma;
        key = key.substr(2);
        if (key == "still") {
            p.still_sum = std::atoi(value.c_str());
        } else if (key == "fast") {
            p.fast_sum = std::atoi(value.c_str());
        } else if (key == "stillrule") {
            p.still = value == "clamped" ? Still::clamped : Still::temporal;
        } else if (key == "fastrule") {
            p.fast = value == "clamped_fourtap"  ? Fast::clamped_fourtap
                     : value == "moving"         ? Fast::moving
                     : value == "chosen"         ? Fast::chosen
                     : value == "chosen_clamped" ? Fast::chosen_clamped
                                                 : Fast::fourtap;
        } else if (key == "centre") {
            p.centre = value == "fourtap"    ? Centre::fourtap
                       : value == "twotap"   ? Centre::twotap
                       : value == "temporal" ? Centre::temporal
                                             : Centre::high_frequency;
        } else if (key == "band") {
            p.band = value == "narrow" ? Band::narrow : Band::full;
        } else if (key == "edge") {
            p.edge = value == "clamped" ? Edge::clamped : Edge::copy;
        } else if (key == "spatial") {
            p.moving_spatial = value == "4"    ? Spatial::fourtap
                               : value == "4c" ? Spatial::clamped_fourtap
                               : value == "2"  ? Spatial::twotap
                               : value == "2c" ? Spatial::clamped_twotap
                                               : Spatial::none;
        } else if (key == "quiet") {
            p.quiet_sum = std::atoi(value.c_str());
        } else if (key == "quietrule") {
            p.quiet = value == "band"            ? Quiet::band
                      : value == "blend"         ? Quiet::blend
                      : value == "temporal_band" ? Quiet::temporal_band
                                                 : Quiet::none;
        } else if (key == "narrowshift") {
            p.narrow_shift = std::atoi(value.c_str());
        } else if (key == "widen") {
            p.fast_widen = std::atoi(value.c_str());
        } else if (key == "fit") {
            const size_t slash = value.find('/');
            if (slash == std::string::npos) return false;
            p.fit_t = std::atoi(value.substr(0, slash).c_str());
            p.fit_s = std::atoi(value.substr(slash + 1).c_str());
        } else {
            return false;
        }
    }
    return true;
}

// The forms measured, in the order they were tried on the tuning set: each adds to or changes
// one before it. "S" was chosen there first, "SQ" (S with a cheaper rule for quiet blocks) in the
// end; "previous": the previous frame as every output's reference.
#define EDGES "l.edge:clamped,c.edge:clamped"
#define CHROMA64 "c.still:64,c.centre:fourtap"
#define FIT "l.fastrule:chosen_clamped,l.widen:1,l.still:128,l.spatial:2c,l.fit:4/3"
constexpr const char* kForms[] = {
    "3003=",
    "E=l.edge:clamped",
    "E C64=l.edge:clamped,c.still:64",
    "E C64-4=l.edge:clamped," CHROMA64,
    "EC=" EDGES "," CHROMA64,
    "EC N=next:1," EDGES "," CHROMA64,
    "EC N F4c=next:1," EDGES "," CHROMA64 ",l.fastrule:clamped_fourtap",
    "EC N FM=next:1," EDGES "," CHROMA64 ",l.fastrule:moving",
    "EC N Fch=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen",
    "EC N Fch narrow=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.band:narrow",
    "EC N Fch still 256=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:256",
    "EC N Fch still 128=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:128",
    "EC N Fch still 0=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:0",
    "EC N Fch still clamped=next:1," EDGES "," CHROMA64
    ",l.fastrule:chosen,l.still:128,l.stillrule:clamped",
    "L=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:128,l.spatial:2c",
    "L Mch2=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:128,l.spatial:2",
    "L Mch4c=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen,l.still:128,l.spatial:4c",
    "L Fcc=next:1," EDGES "," CHROMA64 ",l.fastrule:chosen_clamped,l.still:128,l.spatial:2c",
    "L Fcc w1=next:1," EDGES "," CHROMA64
    ",l.fastrule:chosen_clamped,l.widen:1,l.still:128,l.spatial:2c",
    "L Fcc w2=next:1," EDGES "," CHROMA64
    ",l.fastrule:chosen_clamped,l.widen:2,l.still:128,l.spatial:2c",
    "L Fcc w1 fit 1:1=next:1," EDGES "," CHROMA64
    ",l.fastrule:chosen_clamped,l.widen:1,l.still:128,l.spatial:2c,l.fit:1/1",
    "LF=next:1," EDGES "," CHROMA64 "," FIT,
    "LF C2n=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap,c.band:narrow",
    "LF C2n2=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap,c.band:narrow,c.narrowshift:2",
    "LF C2 C128=next:1," EDGES "," FIT ",c.still:128,c.centre:twotap",
    "LF C2 Cch2=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap,c.spatial:2",
    "S=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap",
    "S previous=" EDGES "," FIT ",c.still:64,c.centre:twotap",
    // S at 3003's luma still threshold: fewer moving samples, the cheaper form.
    "S still 512=next:1," EDGES
    ",l.fastrule:chosen_clamped,l.widen:1,l.spatial:2c,l.fit:4/3,"
    "c.still:64,c.centre:twotap",
    // Quiet blocks (sums 129 to 512, which S sends to the moving rules): cheaper rules for them.
    "S quiet band=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap,l.quiet:512,l.quietrule:band",
    "S quiet blend=next:1," EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:512,l.quietrule:blend",
    "S quiet 256=next:1," EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:256,l.quietrule:temporal_band",
    "SQ=next:1," EDGES "," FIT ",c.still:64,c.centre:twotap,l.quiet:512,l.quietrule:temporal_band",
    "SQ quiet 768=next:1," EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:768,l.quietrule:temporal_band",
    "SQ quiet 1024=next:1," EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:1024,l.quietrule:temporal_band",
    "SQ still 64=next:1," EDGES "," FIT
    ",l.still:64,c.still:64,c.centre:twotap,l.quiet:512,l.quietrule:temporal_band",
    "SQ chroma quiet=next:1," EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:512,"
    "l.quietrule:temporal_band,c.quiet:512,c.quietrule:temporal_band",
    "SQ previous=" EDGES "," FIT
    ",c.still:64,c.centre:twotap,l.quiet:512,l.quietrule:temporal_band",
};
#undef EDGES
#undef CHROMA64
#undef FIT

std::vector<Form> all_forms() {
    std::vector<Form> v;
    for (const char* spec : kForms) {
        Form f;
        if (parse_form(spec, f)) v.push_back(f);
    }
    return v;
}

// ARMv6 guest instructions per rebuilt sample of each rule, estimated from the media
// instructions' words of four samples: the measurement and each moving run's set-up for every
// sample; a still sample's average; the moving clamp around the high-frequency centre
// (moving_run: 108 instructions a word) and around the 2-tap (the centre's 40 replaced by one
// uhadd8); the fast 4-tap, and clamped; the fit test (two averages and two usada8 a word, with
// the loads of five rows).
struct CostModel {
    double measure = 1.6, setup = 0.6, still = 1.5, moving = 27, moving_twotap = 17, fourtap = 6.3,
           fourtap_clamped = 23.5, fit = 2.75;
    double luma(const Counts& n, const PlaneForm& f) const {
        const double all = static_cast<double>(n.kind[0] + n.kind[1] + n.kind[2]);
        const double fast_spatial = static_cast<double>(n.kind[2] - n.fast_moving);
        const double moving_temporal = static_cast<double>(n.kind[1] - n.moving_spatial - n.quiet);
        double cost = (measure + setup) * all;
        cost += (f.still == Still::temporal ? still : moving) * static_cast<double>(n.kind[0]);
        cost += moving * (moving_temporal + static_cast<double>(n.fast_moving));
        cost += moving_twotap * static_cast<double>(n.moving_spatial);
        cost += (f.fast == Fast::fourtap || f.fast == Fast::chosen ? fourtap : fourtap_clamped) *
                fast_spatial;
        cost += fit * static_cast<double>(n.tested);
        // Quiet blocks: the 2-tap in the band as a spatial moving sample; the blend two uhadd8 a
        // word with its loads; the temporal band's |p - n| (two usub8 and a sel), the halving and
        // the clamp (usub8 and sel twice), about 12 a word.
        cost += (f.quiet == Quiet::band    ? moving_twotap
                 : f.quiet == Quiet::blend ? 2.0
                                           : 3.5) *
                static_cast<double>(n.quiet);
        return cost / all;
    }
    // Chroma: the measurement, still averages, the clamp around the 2-tap (about 80 operations
    // a word) or the 4-tap (the 4-tap's 6 more).
    double chroma(const Counts& n, const PlaneForm& f) const {
        const double all = static_cast<double>(n.kind[0] + n.kind[1] + n.kind[2]);
        const double clamp = f.centre == Centre::twotap ? 20 : 26;
        return (measure * all + still * static_cast<double>(n.kind[0]) +
                clamp * static_cast<double>(n.kind[1] + n.kind[2])) /
               all;
    }
};

// ---------------------------------------------------------------------------------------------

bool load(const std::string& folder_in, Content& c) {
    std::string folder = folder_in;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string base = folder.substr(folder.find_last_of('/') + 1);
    const size_t at = base.find('@');
    c.kind = at == std::string::npos ? "camera" : base.substr(0, at);
    c.name = at == std::string::npos ? base : base.substr(at + 1);
    if (!read_y4m(folder + "/interlaced.y4m", c.in) || !read_y4m(folder + "/truth.y4m", c.truth) ||
        !read_y4m(folder + "/progressive.y4m", c.progressive) || c.truth.size() != c.in.size() ||
        c.progressive.size() != 2 * c.in.size())
        return false;
    c.folder = folder;
    return true;
}

// The library's form against the tool on one content: differing samples per rate and plane.
bool check(const Content& c) {
    const Form today{"3003", luma_today(), chroma_today(), false};
    bool all = true;
    for (bool field : {false, true}) {
        const std::string key = field ? "3003-field" : "3003-frame";
        const auto outs = outputs_of(c, field, false);
        std::array<size_t, 3> differ{};
        size_t k = 0;
        Counts l, ch;
        const bool read = for_each_frame(c.folder + "/" + key + ".y4m", [&](Frame&& tool) {
            if (k >= outs.size()) return false;
            const Frame f = rebuild(c, today, outs[k++], l, ch);
            for (int p = 0; p < 3; ++p) {
                if (f.p[p].s.size() != tool.p[p].s.size()) return false;
                for (size_t s = 0; s < f.p[p].s.size(); ++s)
                    differ[p] += f.p[p].s[s] != tool.p[p].s[s];
            }
            return true;
        });
        if (!read || k != outs.size()) {
            std::printf("| %s | %s | no or a mismatched %s.y4m | | | |\n", c.name.c_str(),
                        field ? "field" : "frame", key.c_str());
            all = false;
            continue;
        }
        all = all && differ[0] + differ[1] + differ[2] == 0;
        std::printf("| %s | %s | %zu | %zu | %zu | %zu |\n", c.name.c_str(),
                    field ? "field" : "frame", outs.size(), differ[0], differ[1], differ[2]);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    bool do_check = false, per_clip = false, list = false, cost = false;
    std::vector<std::string> folders, wanted;
    std::vector<Form> extra;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--check") {
            do_check = true;
        } else if (a == "--per-clip") {
            per_clip = true;
        } else if (a == "--cost") {
            cost = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--form" && k + 1 < argc) {
            Form f;
            if (!parse_form(argv[++k], f)) {
                std::fprintf(stderr, "clamp_forms: bad --form '%s'\n", argv[k]);
                return 2;
            }
            extra.push_back(f);
        } else if (a == "--forms" && k + 1 < argc) {
            std::stringstream names(argv[++k]);
            for (std::string name; std::getline(names, name, ',');) wanted.push_back(name);
        } else if (a.rfind("--", 0) == 0) {
            folders.clear();
            list = false;
            break;
        } else {
            folders.push_back(a);
        }
    }
    std::vector<Form> forms;
    for (const Form& f : all_forms())
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), f.name) != wanted.end())
            forms.push_back(f);
    if (!extra.empty() && wanted.empty()) forms.clear();
    forms.insert(forms.end(), extra.begin(), extra.end());
    if (list) {
        for (const Form& f : forms) std::printf("%s\n", f.name.c_str());
        return 0;
    }
    if (folders.empty() || forms.empty()) {
        std::fprintf(stderr,
                     "usage: clamp_forms [--check] [--forms NAME,...] [--per-clip] [--list] "
                     "FOLDER...\n");
        return 2;
    }
    // One content in memory at a time: its figures are kept, its frames dropped.
    struct Measured {
        std::string name, kind;
        std::map<std::string, std::array<Figures, 2>> peers;  // "bwdif", "2003", ...
    };
    std::vector<Measured> contents;
    // figures[form][content][rate]
    std::vector<std::vector<std::array<Figures, 2>>> figures(forms.size());
    if (do_check) {
        std::printf("| content | rate | frames | Y differing | U differing | V differing |\n");
        std::printf("|---|---|---:|---:|---:|---:|\n");
    }
    bool all_exact = true;
    for (const std::string& folder : folders) {
        Content c;
        bool ok = load(folder, c);
        if (!ok) {
            std::fprintf(stderr, "clamp_forms: %s: unreadable or mismatched y4m files\n",
                         folder.c_str());
            return 1;
        }
        if (do_check) {
            all_exact = check(c) && all_exact;
            continue;
        }
        Measured m{c.name, c.kind, {}};
        for (const char* who : {"bwdif", "yadif", "w3fdif", "2003"})
            for (int r = 0; r < 2; ++r)
                m.peers[who][static_cast<size_t>(r)] =
                    measure_file(c, std::string(who) + (r ? "-field" : "-frame"), r == 1, ok);
        if (!ok) {
            std::fprintf(stderr, "clamp_forms: %s: a mismatched output file\n", folder.c_str());
            return 1;
        }
        for (auto& f : figures) f.emplace_back();
        std::atomic<size_t> next{0};
        const size_t jobs = forms.size() * 2;
        std::vector<std::thread> workers;
        const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back([&] {
                for (size_t j; (j = next++) < jobs;)
                    figures[j / 2].back()[j % 2] = measure_form(c, forms[j / 2], j % 2 == 1);
            });
        for (std::thread& w : workers) w.join();
        contents.push_back(std::move(m));
    }
    if (do_check) return all_exact ? 0 : 1;
    std::vector<std::array<Figures, 2>> bwdif, m2003, yadif, w3fdif;
    for (const Measured& m : contents) {
        bwdif.push_back(m.peers.at("bwdif"));
        yadif.push_back(m.peers.at("yadif"));
        w3fdif.push_back(m.peers.at("w3fdif"));
        m2003.push_back(m.peers.at("2003"));
    }

    // Summary: against bwdif, camera mean and worst (luma), worst other content, camera mean
    // chroma, and the worst content against 2003 (luma or chroma), at each rate.
    std::printf(
        "| form | rate | camera luma mean | Δ bwdif | worst camera Δ | worst other Δ | camera "
        "chroma mean | Δ bwdif | worst Δ 2003 |\n|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (size_t f = 0; f < forms.size(); ++f)
        for (int r = 0; r < 2; ++r) {
            double lum = 0, lum_b = 0, chr = 0, chr_b = 0, worst_cam = 1e9, worst_other = 1e9,
                   worst_2003 = 1e9;
            int cameras = 0;
            for (size_t c = 0; c < contents.size(); ++c) {
                const Figures& x = figures[f][c][r];
                const Figures& b = bwdif[c][r];
                const Figures& o = m2003[c][r];
                if (contents[c].kind == "camera") {
                    ++cameras;
                    lum += x.luma;
                    lum_b += b.luma;
                    chr += x.chroma;
                    chr_b += b.chroma;
                    worst_cam = std::min(worst_cam, x.luma - b.luma);
                } else {
                    worst_other = std::min(worst_other, x.luma - b.luma);
                }
                worst_2003 = std::min({worst_2003, x.luma - o.luma, x.chroma - o.chroma});
            }
            auto cell = [](bool known, const char* format, double value) {
                char text[32] = "";
                if (known) std::snprintf(text, sizeof text, format, value);
                return std::string(text);
            };
            const bool cam = cameras > 0, other = worst_other < 1e9;
            std::printf(
                "| %s | %s | %s | %s | %s | %s | %s | %s | %+.2f |\n", forms[f].name.c_str(),
                r ? "field" : "frame", cell(cam, "%.2f", lum / cameras).c_str(),
                cell(cam, "%+.2f", (lum - lum_b) / cameras).c_str(),
                cell(cam, "%+.2f", worst_cam).c_str(), cell(other, "%+.2f", worst_other).c_str(),
                cell(cam, "%.2f", chr / cameras).c_str(),
                cell(cam, "%+.2f", (chr - chr_b) / cameras).c_str(), worst_2003);
        }
    std::printf("\n");
    if (cost) {
        const CostModel model;
        std::printf(
            "Estimated ARMv6 instructions per rebuilt sample, and the luma samples' "
            "shares (%%: still / moving, temporal / moving, spatial / fast, temporal / "
            "fast, 4-tap / quiet), one output frame per input frame\n\n| content |");
        for (const Form& f : forms) std::printf(" %s luma | chroma | shares |", f.name.c_str());
        std::printf("\n|---|");
        for (size_t f = 0; f < forms.size(); ++f) std::printf("---:|---:|---|");
        std::printf("\n");
        for (size_t c = 0; c < contents.size(); ++c) {
            std::printf("| %s |", contents[c].name.c_str());
            for (size_t f = 0; f < forms.size(); ++f) {
                const Figures& x = figures[f][c][0];
                const Counts& n = x.luma_counts;
                const double all = static_cast<double>(n.kind[0] + n.kind[1] + n.kind[2]) / 100;
                std::printf(" %.1f | %.1f | %.0f / %.0f / %.0f / %.0f / %.0f / %.0f |",
                            model.luma(n, forms[f].luma),
                            model.chroma(x.chroma_counts, forms[f].chroma), n.kind[0] / all,
                            (n.kind[1] - n.moving_spatial - n.quiet) / all, n.moving_spatial / all,
                            n.fast_moving / all, (n.kind[2] - n.fast_moving) / all, n.quiet / all);
            }
            std::printf("\n");
        }
        std::printf("\n");
    }
    if (!per_clip) return 0;
    for (int r = 0; r < 2; ++r)
        for (int plane = 0; plane < 2; ++plane) {
            std::printf("%s PSNR (dB), %s\n\n| content | kind | yadif | w3fdif | bwdif | 2003 |",
                        plane ? "Chroma (mean of U and V)" : "Luma",
                        r ? "one output frame per field" : "one output frame per input frame");
            for (const Form& f : forms) std::printf(" %s |", f.name.c_str());
            std::printf(
                " still / moving / fast %% (%s, last form) |\n|---|---|---:|---:|---:|---:|",
                plane ? "chroma" : "luma");
            for (size_t f = 0; f < forms.size(); ++f) std::printf("---:|");
            std::printf("---|\n");
            for (size_t c = 0; c < contents.size(); ++c) {
                auto v = [&](const Figures& x) { return plane ? x.chroma : x.luma; };
                std::printf("| %s | %s | %.2f | %.2f | %.2f | %.2f |", contents[c].name.c_str(),
                            contents[c].kind.c_str(), v(yadif[c][r]), v(w3fdif[c][r]),
                            v(bwdif[c][r]), v(m2003[c][r]));
                for (size_t f = 0; f < forms.size(); ++f)
                    std::printf(" %.2f |", v(figures[f][c][r]));
                const Counts& n =
                    plane ? figures.back()[c][r].chroma_counts : figures.back()[c][r].luma_counts;
                const double all = static_cast<double>(n.kind[0] + n.kind[1] + n.kind[2]);
                std::printf(" %.0f / %.0f / %.0f |\n", 100 * n.kind[0] / all, 100 * n.kind[1] / all,
                            100 * n.kind[2] / all);
            }
            std::printf("\n");
        }
    return 0;
}

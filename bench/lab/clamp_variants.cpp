// SPDX-License-Identifier: BSD-2-Clause
// clamp_variants.cpp: PSNR of variants of method 3003 (the clamped rebuild) on y4m sequences.
//
// A measurement model, not the library: per-sample loops that are quick to change, used to
// choose the method's formula. Each content is a folder that bench/lab/quality.py --keep-files
// leaves: interlaced.y4m (4:2:0, top field first), truth.y4m (its progressive truth, one frame per
// interlaced frame) and, when there, bwdif-frame.y4m (ffmpeg's bwdif on the same frames). The model
// keeps the top field, takes the previous interlaced frame as the reference (the second frame for
// the first one, as the hosts do) and prints markdown tables of the PSNR of each variant over all
// frames, per plane, as the tool's --psnr does: the luma variants, then the chroma variants (with
// 3003's luma) and the share of chroma samples in still, moving and fast blocks.
//
// Usage: clamp_variants [--luma | --chroma] [--field] [--mean NAME,...] FOLDER... (a folder's name
// names its column; --field: one output frame per field, against progressive.y4m, without the peer;
// --mean: the folders the mean is taken over, all of them by default)
// Exit codes: 0 figures printed, 1 an unreadable or mismatched file, 2 bad usage.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "y4m.h"

namespace {

struct Plane {
    int w = 0, h = 0;
    std::vector<uint8_t> s;
    int at(int x, int y) const { return s[static_cast<size_t>(y) * w + x]; }
    uint8_t& at(int x, int y) { return s[static_cast<size_t>(y) * w + x]; }
};

struct Frame {
    std::array<Plane, 3> p;
};

// Reads a 4:2:0 stream through the tool's reader; false when it is not one or is empty.
bool read_y4m(const std::string& path, std::vector<Frame>& frames) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    y4m::FileSource source(file);
    y4m::Y4mReader reader(source);
    y4m::StreamHeader header;
    bool ok = reader.read_header(header).ok() && header.format.chroma == y4m::Chroma::k420 &&
              header.format.width % 2 == 0 && header.format.height % 4 == 0;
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
        frames.push_back(std::move(f));
    }
    std::fclose(file);
    return ok && !frames.empty();
}

enum Kind : uint8_t { still, moving, fast };

// What a missing sample of one kind of block becomes.
enum class Centre {
    woven,           // left as delivered
    temporal,        // the average of the two frames
    twotap,          // the line average
    fourtap,         // the (-1, 5, 5, -1) / 8 interpolator
    high_frequency,  // the kept rows' low-pass plus the temporal averages' high-pass
    hf_where_edge,   // high_frequency where the kept rows differ more than the frames, else 4-tap
};
struct Rule {
    Centre centre;
    bool clamp;  // clamped to the band around the temporal average
};

enum class Decision {
    none,  // every block moving
    own,   // blocks of this plane measured against the reference's plane
    luma,  // the luma blocks carried over (4:2:0: a luma block covers half its columns and lines)
    both,  // the faster of the two: still only where the luma block and the plane's own are still
};

// The last band, whose lines reach the last line (its sixteen rows may pass the plane's end).
enum class LastBand {
    moving,    // never measured: every block moving
    measured,  // measured over the rows it has, with the same thresholds
    fast,      // never measured: every block fast
};

struct Form {
    Decision decision = Decision::none;
    LastBand last_band = LastBand::moving;
    int block_columns = 16, block_lines = 8;  // lines: rows of the missing field
    int still_sum = 512;                      // a block summing at most this is still
    int fast_sum = 0;                         // a block summing more is fast (0: no fast blocks)
    Rule rule[3] = {{Centre::woven, false}, {Centre::twotap, false}, {Centre::fourtap, false}};
    bool wide_band = false;        // the band twice as wide
    bool rewritten_above = false;  // rows above read as rewritten (walk in place), not as delivered
};

// Block kinds of one plane; a sample's block is found by its missing line and column.
struct KindMap {
    int columns = 16, lines = 8, bands = 1, blocks = 1;
    std::vector<uint8_t> kind = {moving};
    Kind at(int line, int x) const {
        const int band = std::min(line / lines, bands - 1),
                  block = std::min(x / columns, blocks - 1);
        return static_cast<Kind>(kind[static_cast<size_t>(band) * blocks + block]);
    }
};

KindMap measure(const Plane& cur, const Plane& ref, const Form& form, const KindMap& luma) {
    KindMap map;
    if (form.decision == Decision::none) return map;
    if (form.decision == Decision::luma) {
        map = luma;
        map.columns /= 2;
        map.lines /= 2;
        return map;
    }
    if (form.decision == Decision::both) {
        Form own = form;
        own.decision = Decision::own;
        map = measure(cur, ref, own, luma);
        for (int band = 0; band < map.bands; ++band)
            for (int b = 0; b < map.blocks; ++b) {
                uint8_t& kind = map.kind[static_cast<size_t>(band) * map.blocks + b];
                // the luma block over the first sample of this one
                kind = std::max<uint8_t>(kind, luma.at(band * map.lines * 2, b * map.columns * 2));
            }
        return map;
    }
    const int count = (cur.h >> 1) - 1;
    map.columns = form.block_columns;
    map.lines = form.block_lines;
    map.bands = (count + map.lines - 1) / map.lines;
    map.blocks = (cur.w + map.columns - 1) / map.columns;
    map.kind.assign(static_cast<size_t>(map.bands) * map.blocks, moving);
    for (int band = 0; band < map.bands; ++band) {
        const int i = band * map.lines;
        const bool last = i + map.lines >= count;
        if (last && form.last_band != LastBand::measured) {
            if (form.last_band == LastBand::fast)
                std::fill_n(map.kind.begin() + static_cast<ptrdiff_t>(band) * map.blocks,
                            map.blocks, fast);
            continue;
        }
        for (int b = 0; b < map.blocks; ++b) {
            int sum = 0;
            for (int r = 2 * i; r < std::min(cur.h, 2 * (i + map.lines)); ++r)
                for (int x = map.columns * b; x < std::min(cur.w, map.columns * (b + 1)); ++x)
                    sum += std::abs(cur.at(x, r) - ref.at(x, r));
            map.kind[static_cast<size_t>(band) * map.blocks + b] =
                sum <= form.still_sum                  ? still
                : form.fast_sum && sum > form.fast_sum ? fast
                                                       : moving;
        }
    }
    return map;
}

int mirror(int r, int h) {
    if (r < 0) r = -r;
    if (r > h - 1) r = 2 * (h - 1) - r;
    return r;
}

// One plane rebuilt by `form` over the blocks of `map`; `count[k]` counts the samples of kind k.
void rebuild(Plane& out, const Plane& cur, const Plane& ref, const Form& form, const KindMap& map,
             std::array<size_t, 3>& count) {
    const int w = cur.w, h = cur.h;
    out = cur;
    const Plane& above = form.rewritten_above ? out : cur;
    for (int j = 0; j < (h >> 1) - 1; ++j) {
        const int y = 2 * j + 1;
        for (int x = 0; x < w; ++x) {
            const Kind kind = map.at(j, x);
            ++count[kind];
            const Rule rule = form.rule[kind];
            const int c = cur.at(x, y - 1), e = cur.at(x, y + 1);
            const int n = cur.at(x, y), p = ref.at(x, y);
            const int d = (p + n) >> 1;
            auto t = [&](int r) {  // temporal average of missing row r
                const int rr = mirror(r, h);
                const Plane& src = r < y ? above : cur;
                return (ref.at(x, rr) + src.at(x, rr)) >> 1;
            };
            const int m = (c + e) >> 1;
            auto fourtap = [&] {
                const int o = (cur.at(x, mirror(y - 3, h)) + cur.at(x, mirror(y + 3, h))) >> 1;
                return std::clamp(5 * m - o, 0, 1023) >> 2;
            };
            auto high_frequency = [&] {
                // In 16-bit lanes: (34 (c + e) - 2 (c3 + e3) + 22 t0 - 15 (t-2 + t+2)
                // + 4 (t-4 + t+4)) / 64.
                const int s = 34 * (c + e) -
                              2 * (cur.at(x, mirror(y - 3, h)) + cur.at(x, mirror(y + 3, h))) +
                              22 * t(y) - 15 * (t(y - 2) + t(y + 2)) + 4 * (t(y - 4) + t(y + 4));
                return std::clamp(s, 0, 255 * 64) >> 6;
            };
            int value = n;
            switch (rule.centre) {
                case Centre::woven:
                    value = n;
                    break;
                case Centre::temporal:
                    value = d;
                    break;
                case Centre::twotap:
                    value = m;
                    break;
                case Centre::fourtap:
                    value = fourtap();
                    break;
                case Centre::high_frequency:
                    value = high_frequency();
                    break;
                case Centre::hf_where_edge:
                    value = std::abs(c - e) <= std::abs(p - n) ? fourtap() : high_frequency();
                    break;
            }
            if (rule.clamp) {
                const int pc = ref.at(x, y - 1), pe = ref.at(x, y + 1);
                int diff =
                    std::max(std::abs(p - n) >> 1, (std::abs(pc - c) + std::abs(pe - e)) >> 1);
                const int b = t(y - 2) - c, f = t(y + 2) - e;
                const int mx = std::max({d - c, d - e, std::min(b, f)});
                const int mn = std::min({d - c, d - e, std::max(b, f)});
                diff = std::max({diff, mn, -mx});
                if (form.wide_band) diff *= 2;
                value = std::clamp(value, d - diff, d + diff);
            }
            out.at(x, y) = static_cast<uint8_t>(value);
        }
    }
    for (int x = 0; x < w; ++x) out.at(x, h - 1) = out.at(x, h - 2);
}

struct Variant {
    std::string name;
    Form luma, chroma;
};

constexpr Rule kWoven{Centre::woven, false}, kTemporal{Centre::temporal, false},
    kTwotap{Centre::twotap, false}, kFourtap{Centre::fourtap, false},
    kClampTwotap{Centre::twotap, true}, kClampFourtap{Centre::fourtap, true},
    kClampHf{Centre::high_frequency, true};

Form blocks(Rule still_rule, Rule moving_rule, Rule fast_rule = kFourtap, int fast_sum = 0) {
    Form f;
    f.decision = Decision::own;
    f.fast_sum = fast_sum;
    f.rule[still] = still_rule;
    f.rule[moving] = moving_rule;
    f.rule[fast] = fast_rule;
    return f;
}
Form every_row(Rule rule) {
    Form f;
    f.rule[moving] = rule;
    return f;
}

// The luma of method 3003: 2003's blocks, still ones the temporal average, moving ones the
// clamped high-frequency rebuild, fast ones (a sum past 4096) the 4-tap.
Form luma_3003() { return blocks(kTemporal, kClampHf, kFourtap, 4096); }

std::vector<Variant> luma_variants() {
    const Form averaged = every_row(kTwotap);
    std::vector<Variant> v;
    v.push_back({"2003 (frame SAD, 2-tap)", blocks(kWoven, kTwotap), averaged});
    v.push_back({"clamp of the 4-tap (the first form)", blocks(kWoven, kClampFourtap), averaged});
    Form rewritten = blocks(kWoven, kClampFourtap);
    rewritten.rewritten_above = true;
    v.push_back({"  rows above read as rewritten", rewritten, averaged});
    v.push_back({"  static = temporal average", blocks(kTemporal, kClampFourtap), averaged});
    v.push_back({"  high-frequency centre", blocks(kWoven, kClampHf), averaged});
    v.push_back({"  HF centre where |c-e| > |p-n|", blocks(kWoven, {Centre::hf_where_edge, true}),
                 averaged});
    v.push_back({"  HF centre, static average", blocks(kTemporal, kClampHf), averaged});
    v.push_back(
        {"every sample clamped (no block decision), HF centre", every_row(kClampHf), averaged});
    for (int sum : {2048, 4096, 8192})
        v.push_back({"HF, static average, SAD > " + std::to_string(sum) + ": 4-tap" +
                         (sum == 4096 ? " (method 3003)" : ""),
                     blocks(kTemporal, kClampHf, kFourtap, sum), averaged});
    v.push_back({"HF, static average, SAD > 2048: 4-tap clamped",
                 blocks(kTemporal, kClampHf, kClampFourtap, 2048), averaged});
    Form wide = blocks(kTemporal, kClampHf);
    wide.wide_band = true;
    v.push_back({"HF, static average, band twice as wide", wide, averaged});
    v.push_back(
        {"3003 with still blocks woven", blocks(kWoven, kClampHf, kFourtap, 4096), averaged});
    Form measured_last = luma_3003(), fast_last = luma_3003();
    measured_last.last_band = LastBand::measured;
    fast_last.last_band = LastBand::fast;
    v.push_back({"3003, the last band measured over its rows", measured_last, averaged});
    v.push_back({"3003, the last band fast (4-tap)", fast_last, averaged});
    return v;
}

std::vector<Variant> chroma_variants() {
    std::vector<Variant> v;
    auto add = [&](std::string name, Form chroma) {
        v.push_back({std::move(name), luma_3003(), chroma});
    };
    add("line averaging (every other method)", every_row(kTwotap));
    add("C0 every row, 2-tap centre clamped (3003 today)", every_row(kClampTwotap));
    add("C0' every row, 4-tap centre clamped", every_row(kClampFourtap));
    add("C1 every row, luma formula", every_row(kClampHf));
    for (auto [columns, lines, still_sum, fast_sum] : {std::array<int, 4>{16, 8, 512, 4096},
                                                       {16, 8, 256, 2048},
                                                       {16, 8, 128, 1024},
                                                       {16, 8, 64, 512},
                                                       {8, 4, 128, 1024},
                                                       {8, 4, 64, 512},
                                                       {8, 4, 32, 256}}) {
        Form own = blocks(kTemporal, kClampHf, kFourtap, fast_sum);
        own.block_columns = columns;
        own.block_lines = lines;
        own.still_sum = still_sum;
        add("C2 own " + std::to_string(columns) + "x" + std::to_string(lines) + " blocks, " +
                std::to_string(still_sum) + " / " + std::to_string(fast_sum) + ": luma formula",
            own);
    }
    for (auto [moving_rule, fast_rule, name] :
         {std::tuple{kClampHf, kTwotap, "luma formula, fast 2-tap"},
          std::tuple{kClampTwotap, kTwotap, "2-tap clamped, fast 2-tap"},
          std::tuple{kClampTwotap, kClampTwotap, "2-tap clamped, fast 2-tap clamped"}}) {
        Form own = blocks(kTemporal, moving_rule, fast_rule, 2048);
        own.still_sum = 256;
        add(std::string("C2 own 16x8 blocks, 256 / 2048: ") + name, own);
    }
    for (auto [columns, lines, still_sum] :
         {std::array<int, 3>{16, 8, 128}, {16, 8, 512}, {8, 4, 64}, {8, 4, 128}}) {
        Form own = blocks(kTemporal, kClampTwotap);
        own.block_columns = columns;
        own.block_lines = lines;
        own.still_sum = still_sum;
        add("C2 own " + std::to_string(columns) + "x" + std::to_string(lines) + " blocks, " +
                std::to_string(still_sum) + ": 2-tap clamped",
            own);
    }
    add("C2 own 16x8 blocks, 512: still woven, the rest 2-tap clamped",
        blocks(kWoven, kClampTwotap));
    Form measured_last = blocks(kTemporal, kClampTwotap);
    measured_last.last_band = LastBand::measured;
    add("C2 own 16x8 blocks, 512: 2-tap clamped, the last band measured over its rows",
        measured_last);
    auto carried = [](Rule moving_rule, Rule fast_rule) {
        Form f = blocks(kTemporal, moving_rule, fast_rule);
        f.decision = Decision::luma;
        return f;
    };
    add("C3a luma blocks: luma formula, fast 4-tap", carried(kClampHf, kFourtap));
    add("C3a luma blocks: luma formula, fast 2-tap", carried(kClampHf, kTwotap));
    add("C3b luma blocks: 2-tap clamped, fast 4-tap", carried(kClampTwotap, kFourtap));
    add("C3b luma blocks: 2-tap clamped, fast 2-tap", carried(kClampTwotap, kTwotap));
    add("C3c luma blocks: 4-tap clamped, fast 4-tap", carried(kClampFourtap, kFourtap));
    add("C3c luma blocks: 4-tap clamped, fast 2-tap", carried(kClampFourtap, kTwotap));
    add("C3d luma blocks: 2-tap clamped, fast 2-tap clamped", carried(kClampTwotap, kClampTwotap));
    for (int still_sum : {32, 64, 128}) {
        Form both = blocks(kTemporal, kClampTwotap, kTwotap, 1024);
        both.decision = Decision::both;
        both.block_columns = 8;
        both.block_lines = 4;
        both.still_sum = still_sum;
        add("C4 luma and own 8x4 blocks (" + std::to_string(still_sum) +
                " / 1024): 2-tap clamped, fast 2-tap",
            both);
    }
    return v;
}

struct Content {
    std::string name;
    std::vector<Frame> in, truth, peer;
    // One output frame per field: the progressive frames, and the interlaced and the odd
    // progressive frames upside down, so that keeping the bottom field becomes keeping the top.
    std::vector<Frame> progressive, in_flipped, odd_flipped;
};

Frame flipped(const Frame& f) {
    Frame out = f;
    for (Plane& p : out.p)
        for (int y = 0; y < p.h / 2; ++y)
            std::swap_ranges(p.s.begin() + static_cast<ptrdiff_t>(y) * p.w,
                             p.s.begin() + static_cast<ptrdiff_t>(y + 1) * p.w,
                             p.s.begin() + static_cast<ptrdiff_t>(p.h - 1 - y) * p.w);
    return out;
}

struct Job {
    const Frame *cur, *ref, *truth;
};

// The frames rebuilt: one per interlaced frame keeping the top field, or (with the progressive
// frames) two, the second keeping the bottom field.
std::vector<Job> jobs_of(const Content& c) {
    std::vector<Job> jobs;
    for (size_t k = 0; k < c.in.size(); ++k) {
        const size_t ref = k == 0 ? 1 : k - 1;
        if (c.progressive.empty()) {
            jobs.push_back({&c.in[k], &c.in[ref], &c.truth[k]});
        } else {
            jobs.push_back({&c.in[k], &c.in[ref], &c.progressive[2 * k]});
            jobs.push_back({&c.in_flipped[k], &c.in_flipped[ref], &c.odd_flipped[k]});
        }
    }
    return jobs;
}

double psnr(double sse, size_t samples) {
    const double mse = sse / static_cast<double>(samples);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

struct Result {
    std::array<double, 3> db{};
    std::array<size_t, 3>
        kinds{};  // the table's samples (luma or chroma) in still, moving, fast blocks
};

Result measure_variant(const Content& content, const Variant& v, bool with_chroma) {
    std::array<double, 3> sse{};
    std::array<size_t, 3> samples{}, luma_kinds{}, chroma_kinds{};
    Result result;
    Frame out;
    for (const Job& job : jobs_of(content)) {
        const Frame& ref = *job.ref;
        const Frame& cur = *job.cur;
        const KindMap luma = measure(cur.p[0], ref.p[0], v.luma, KindMap{});
        rebuild(out.p[0], cur.p[0], ref.p[0], v.luma, luma, luma_kinds);
        for (int p = 1; with_chroma && p < 3; ++p)
            rebuild(out.p[p], cur.p[p], ref.p[p], v.chroma,
                    measure(cur.p[p], ref.p[p], v.chroma, luma), chroma_kinds);
        for (int p = 0; p < (with_chroma ? 3 : 1); ++p) {
            const Plane& t = job.truth->p[p];
            for (size_t s = 0; s < t.s.size(); ++s) {
                const double e = static_cast<double>(out.p[p].s[s]) - t.s[s];
                sse[p] += e * e;
            }
            samples[p] += t.s.size();
        }
    }
    for (int p = 0; p < (with_chroma ? 3 : 1); ++p) result.db[p] = psnr(sse[p], samples[p]);
    result.kinds = with_chroma ? chroma_kinds : luma_kinds;
    return result;
}

Result measure_peer(const Content& content) {
    std::array<double, 3> sse{};
    std::array<size_t, 3> samples{};
    for (size_t k = 0; k < content.in.size(); ++k)
        for (int p = 0; p < 3; ++p) {
            const Plane& t = content.truth[k].p[p];
            for (size_t s = 0; s < t.s.size(); ++s) {
                const double e = static_cast<double>(content.peer[k].p[p].s[s]) - t.s[s];
                sse[p] += e * e;
            }
            samples[p] += t.s.size();
        }
    Result r;
    for (int p = 0; p < 3; ++p) r.db[p] = psnr(sse[p], samples[p]);
    return r;
}

void print_table(const std::vector<Content>& contents, const std::vector<bool>& in_mean,
                 const std::vector<Variant>& variants, bool chroma) {
    std::printf("| %s |", chroma ? "chroma U / V (dB)" : "luma (dB)");
    for (const Content& c : contents) std::printf(" %s |", c.name.c_str());
    std::printf(" mean | still / moving / fast %s (%%) |\n|---|", chroma ? "chroma" : "luma");
    for (size_t k = 0; k <= contents.size(); ++k) std::printf("---:|");
    std::printf("---|\n");
    auto row = [&](const std::string& name, auto&& result_of) {
        std::printf("| %s |", name.c_str());
        double sum[3] = {};
        int counted = 0;
        std::ostringstream shares;
        for (size_t k = 0; k < contents.size(); ++k) {
            const Result r = result_of(contents[k]);
            if (chroma)
                std::printf(" %.2f / %.2f |", r.db[1], r.db[2]);
            else
                std::printf(" %.2f |", r.db[0]);
            if (in_mean[k]) {
                for (int p = 0; p < 3; ++p) sum[p] += r.db[p];
                ++counted;
            }
            const size_t all = r.kinds[0] + r.kinds[1] + r.kinds[2];
            if (all) {
                char cell[64];
                std::snprintf(cell, sizeof cell, "%s%.0f/%.0f/%.0f", k ? " " : "",
                              100.0 * r.kinds[0] / all, 100.0 * r.kinds[1] / all,
                              100.0 * r.kinds[2] / all);
                shares << cell;
            }
        }
        if (chroma)
            std::printf(" %.2f / %.2f |", sum[1] / counted, sum[2] / counted);
        else
            std::printf(" %.2f |", sum[0] / counted);
        std::printf(" %s |\n", shares.str().c_str());
        std::fflush(stdout);
    };
    for (const Variant& v : variants)
        row(v.name, [&](const Content& c) { return measure_variant(c, v, chroma); });
    bool peers = true;
    for (const Content& c : contents) peers = peers && !c.peer.empty();
    if (peers) row("ffmpeg bwdif (same frames)", measure_peer);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool luma = true, chroma = true, field = false;
    std::set<std::string> mean_names;
    std::vector<std::string> folders;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--field") {
            field = true;
        } else if (a == "--luma") {
            chroma = false;
        } else if (a == "--chroma") {
            luma = false;
        } else if (a == "--mean" && k + 1 < argc) {
            std::stringstream list(argv[++k]);
            for (std::string name; std::getline(list, name, ',');) mean_names.insert(name);
        } else if (a.rfind("--", 0) == 0) {
            folders.clear();
            break;
        } else {
            folders.push_back(a);
        }
    }
    if (folders.empty() || (!luma && !chroma)) {
        std::fprintf(
            stderr,
            "usage: clamp_variants [--luma | --chroma] [--field] [--mean NAME,...] FOLDER...\n");
        return 2;
    }
    std::vector<Content> contents;
    std::vector<bool> in_mean;
    for (std::string folder : folders) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        Content c;
        c.name = folder.substr(folder.find_last_of('/') + 1);
        if (!read_y4m(folder + "/interlaced.y4m", c.in) ||
            !read_y4m(folder + "/truth.y4m", c.truth) || c.in.size() > c.truth.size() ||
            c.in.size() < 2 || c.in[0].p[0].w != c.truth[0].p[0].w ||
            c.in[0].p[0].h != c.truth[0].p[0].h) {
            std::fprintf(stderr, "clamp_variants: %s: unreadable or mismatched y4m files\n",
                         folder.c_str());
            return 1;
        }
        if (field) {
            if (!read_y4m(folder + "/progressive.y4m", c.progressive) ||
                c.progressive.size() < 2 * c.in.size() ||
                c.progressive[0].p[0].w != c.in[0].p[0].w ||
                c.progressive[0].p[0].h != c.in[0].p[0].h) {
                std::fprintf(stderr,
                             "clamp_variants: %s/progressive.y4m: unreadable or mismatched\n",
                             folder.c_str());
                return 1;
            }
            for (size_t k = 0; k < c.in.size(); ++k) {
                c.in_flipped.push_back(flipped(c.in[k]));
                c.odd_flipped.push_back(flipped(c.progressive[2 * k + 1]));
            }
        } else if (std::ifstream(folder + "/bwdif-frame.y4m") &&
                   (!read_y4m(folder + "/bwdif-frame.y4m", c.peer) ||
                    c.peer.size() != c.in.size())) {
            std::fprintf(stderr, "clamp_variants: %s/bwdif-frame.y4m: unreadable or mismatched\n",
                         folder.c_str());
            return 1;
        }
        in_mean.push_back(mean_names.empty() || mean_names.count(c.name) > 0);
        contents.push_back(std::move(c));
    }
    if (luma) print_table(contents, in_mean, luma_variants(), false);
    if (chroma) print_table(contents, in_mean, chroma_variants(), true);
    return 0;
}

// SPDX-License-Identifier: BSD-2-Clause
// clamp_variants.cpp: PSNR of variants of method 3003 (the clamped rebuild) on y4m sequences.
//
// A measurement model, not the library: per-sample loops that are quick to change, used to
// choose the method's formula. Reads an interlaced 4:2:0 y4m (top field first) and its
// progressive truth (one frame per interlaced frame), keeps the top field, takes the previous
// interlaced frame as the reference (the second frame for the first one, as the hosts do) and
// prints the PSNR of each variant over all frames, per plane, as the tool's --psnr does.
//
// Usage: clamp_variants INTERLACED.y4m TRUTH.y4m (the files that bench/quality.py --keep-files
// leaves for each content)
// Exit codes: 0 figures printed, 1 an unreadable or mismatched file, 2 bad usage.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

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

bool read_y4m(const char* path, std::vector<Frame>& frames) {
    std::ifstream in(path, std::ios::binary);
    std::string header;
    if (!std::getline(in, header) || header.rfind("YUV4MPEG2", 0) != 0) return false;
    int w = 0, h = 0;
    for (size_t at = 0; (at = header.find(' ', at)) != std::string::npos; ++at) {
        if (header[at + 1] == 'W') w = std::atoi(header.c_str() + at + 2);
        if (header[at + 1] == 'H') h = std::atoi(header.c_str() + at + 2);
    }
    if (w <= 0 || h <= 0 || w % 2 || h % 4) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FRAME", 0) != 0) return false;
        Frame f;
        for (int k = 0; k < 3; ++k) {
            f.p[k].w = k ? w / 2 : w;
            f.p[k].h = k ? h / 2 : h;
            f.p[k].s.resize(static_cast<size_t>(f.p[k].w) * f.p[k].h);
            in.read(reinterpret_cast<char*>(f.p[k].s.data()),
                    static_cast<std::streamsize>(f.p[k].s.size()));
        }
        if (!in) return false;
        frames.push_back(std::move(f));
    }
    return !frames.empty();
}

struct Variant {
    const char* name;
    bool static_average;  // static blocks: the temporal average instead of the woven sample
    int centre;  // -1: the 2-tap value; 0: the 4-tap value; 1: the 16-bit high-frequency form; 2: 1
                 // only where the kept rows differ more than the temporal difference
    bool clamp;  // the clamp to the band around the temporal average
    bool chroma_clamp;       // chroma: the clamp with the 2-tap centre, else line averaging
    bool rewritten_above;    // rows above read as rewritten (walk in place) instead of as delivered
    bool block_decision;     // 2003's decision; otherwise every missing sample is rebuilt
    int chroma_centre = -1;  // as `centre`, for the chroma planes
    int band = 0;  // 0: bwdif's band; 1: at least half the kept rows' difference; 2: twice as wide
    int fast_sad = 0;  // blocks whose whole SAD passes this are fast (0: none)
    int fast = 0;      // fast blocks: 0 the centre unclamped; 1 the 4-tap unclamped; 2 clamped
};

int mirror(int r, int h) {
    if (r < 0) r = -r;
    if (r > h - 1) r = 2 * (h - 1) - r;
    return r;
}

// One plane rebuilt by variant `v`, chroma (not `luma`) without a block decision.
void rebuild(Plane& out, const Plane& cur, const Plane& ref, const Variant& v, bool luma) {
    const int w = cur.w, h = cur.h;
    out = cur;
    const int count = (h >> 1) - 1;
    std::vector<uint8_t> moving(static_cast<size_t>((count + 7) / 8) * ((w + 15) / 16), 1);
    const int bw = (w + 15) / 16;
    if (luma && v.block_decision) {
        for (int i = 0; i + 8 < count; i += 8)
            for (int b = 0; b < bw; ++b) {
                int sum = 0;
                for (int r = 2 * i; r < 2 * i + 16; ++r)
                    for (int x = 16 * b; x < std::min(w, 16 * b + 16); ++x)
                        sum += std::abs(cur.at(x, r) - ref.at(x, r));
                moving[static_cast<size_t>(i / 8) * bw + b] =
                    sum > 512 ? (v.fast_sad && sum > v.fast_sad ? 2 : 1) : 0;
            }
    }
    const Plane& above = v.rewritten_above ? out : cur;
    for (int j = 0; j < count; ++j) {
        const int y = 2 * j + 1;
        for (int x = 0; x < w; ++x) {
            const int c = cur.at(x, y - 1), e = cur.at(x, y + 1);
            const int n = cur.at(x, y), p = ref.at(x, y);
            const int d = (p + n) >> 1;
            const int mov = moving[static_cast<size_t>(j / 8) * bw + x / 16];
            if (!mov) {
                if (v.static_average) out.at(x, y) = static_cast<uint8_t>(d);
                continue;
            }
            const int c3 = cur.at(x, mirror(y - 3, h)), e3 = cur.at(x, mirror(y + 3, h));
            auto t = [&](int r) {  // temporal average of missing row r
                const int rr = mirror(r, h);
                const Plane& src = r < y ? above : cur;
                return (ref.at(x, rr) + src.at(x, rr)) >> 1;
            };
            int centre;
            const int m = (c + e) >> 1, o = (c3 + e3) >> 1;
            const int fourtap = std::clamp(5 * m - o, 0, 1023) >> 2;
            const int kind = !luma ? v.chroma_centre : mov == 2 && v.fast > 0 ? 0 : v.centre;
            if (kind < 0) {
                centre = m;
            } else if (kind == 0 || (kind == 2 && std::abs(c - e) <= std::abs(p - n))) {
                centre = fourtap;
            } else {
                // Low-pass of the kept rows plus a high-pass of the temporal averages, in
                // 16-bit lanes: (34 (c + e) - 2 (c3 + e3) + 22 t0 - 15 (t-2 + t+2)
                // + 4 (t-4 + t+4)) / 64.
                const int s = 34 * (c + e) - 2 * (c3 + e3) + 22 * t(y) -
                              15 * (t(y - 2) + t(y + 2)) + 4 * (t(y - 4) + t(y + 4));
                centre = std::clamp(s, 0, 255 * 64) >> 6;
            }
            int value = centre;
            if (v.clamp && (luma || v.chroma_clamp) && (mov == 1 || v.fast == 2)) {
                const int pc = ref.at(x, y - 1), pe = ref.at(x, y + 1);
                int diff =
                    std::max(std::abs(p - n) >> 1, (std::abs(pc - c) + std::abs(pe - e)) >> 1);
                const int b = t(y - 2) - c, f = t(y + 2) - e;
                const int mx = std::max({d - c, d - e, std::min(b, f)});
                const int mn = std::min({d - c, d - e, std::max(b, f)});
                diff = std::max({diff, mn, -mx});
                if (v.band == 1) diff = std::max(diff, std::abs(c - e) >> 1);
                if (v.band == 2) diff *= 2;
                value = std::clamp(centre, d - diff, d + diff);
            }
            out.at(x, y) = static_cast<uint8_t>(value);
        }
    }
    for (int x = 0; x < w; ++x) out.at(x, h - 1) = out.at(x, h - 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: clamp_variants INTERLACED.y4m TRUTH.y4m\n");
        return 2;
    }
    std::vector<Frame> in, truth;
    if (!read_y4m(argv[1], in) || !read_y4m(argv[2], truth) || in.size() > truth.size() ||
        in.size() < 2 || in[0].p[0].w != truth[0].p[0].w || in[0].p[0].h != truth[0].p[0].h) {
        std::fprintf(stderr, "clamp_variants: unreadable or mismatched y4m files\n");
        return 1;
    }
    const Variant variants[] = {
        {"2003 (frame SAD, 2-tap; chroma averaged)", false, -1, false, false, false, true},
        {"clamp of the 4-tap (the first form)", false, 0, true, false, false, true},
        {"  + chroma clamp (2-tap centre)", false, 0, true, true, false, true},
        {"  + chroma clamp, rows above read as rewritten", false, 0, true, true, true, true},
        {"  + chroma clamp, static = temporal average", true, 0, true, true, false, true},
        {"  + chroma clamp, high-frequency centre", false, 1, true, true, false, true},
        {"  + chroma clamp, HF centre where |c-e| > |p-n|", false, 2, true, true, false, true},
        {"  + chroma clamp, HF centre, static average", true, 1, true, true, false, true},
        {"  + chroma clamp, HF centre, static average, chroma HF", true, 1, true, true, false, true,
         1},
        {"every sample clamped (no block decision), HF centre", false, 1, true, true, false, false},
        {"HF, static average, SAD > 2048: 4-tap", true, 1, true, true, false, true, -1, 0, 2048, 1},
        {"HF, static average, SAD > 4096: 4-tap (method 3003)", true, 1, true, true, false, true,
         -1, 0, 4096, 1},
        {"HF, static average, SAD > 8192: 4-tap", true, 1, true, true, false, true, -1, 0, 8192, 1},
        {"HF, static average, SAD > 2048: 4-tap clamped", true, 1, true, true, false, true, -1, 0,
         2048, 2},
        {"HF, static average, band twice as wide", true, 1, true, true, false, true, -1, 2},
    };
    for (const Variant& v : variants) {
        double sse[3] = {};
        size_t samples[3] = {};
        Frame out;
        for (size_t k = 0; k < in.size(); ++k) {
            const Frame& ref = in[k == 0 ? 1 : k - 1];
            for (int p = 0; p < 3; ++p) {
                if (p == 0 || v.chroma_clamp)
                    rebuild(out.p[p], in[k].p[p], ref.p[p], v, p == 0);
                else
                    rebuild(out.p[p], in[k].p[p], ref.p[p],
                            Variant{"", false, 0, false, false, false, false}, false);
                const Plane& t = truth[k].p[p];
                for (size_t s = 0; s < t.s.size(); ++s) {
                    const double e = static_cast<double>(out.p[p].s[s]) - t.s[s];
                    sse[p] += e * e;
                }
                samples[p] += t.s.size();
            }
        }
        std::printf("%-62s", v.name);
        for (int p = 0; p < 3; ++p) {
            const double mse = sse[p] / static_cast<double>(samples[p]);
            std::printf(" %6.2f", mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0);
        }
        std::printf("\n");
    }
    return 0;
}

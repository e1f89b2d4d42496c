// SPDX-License-Identifier: BSD-2-Clause
// peers.h: FFmpeg deinterlacing filters through libavfilter (buffer -> filter -> buffersink).
#pragma once

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frames.h"

namespace bench {

struct Peer {
    const char* label;  // as in the table: yadif, bwdif, w3fdif, pp=li, pp=ci
    const char* rate;   // "frame": one output frame per input frame; "field": one per field
    const char* filter;
    const char* args;
};

// Every peer at one output frame per input frame, as the library gives, with the mode named
// even where it is the default (bwdif and w3fdif default to one frame per field); the three
// that can also give one frame per field are run so as well, beside the library's field rate.
inline constexpr Peer kPeers[] = {
    {"yadif", "frame", "yadif", "mode=send_frame"},
    {"bwdif", "frame", "bwdif", "mode=send_frame"},
    {"w3fdif", "frame", "w3fdif", "mode=frame"},
    {"pp=li", "frame", "pp", "li"},
    {"pp=ci", "frame", "pp", "ci"},
    {"yadif", "field", "yadif", "mode=send_field"},
    {"bwdif", "field", "bwdif", "mode=send_field"},
    {"w3fdif", "field", "w3fdif", "mode=field"},
};

// One filter graph running on one thread, with the input frames prepared up front.
class PeerGraph {
public:
    PeerGraph(const Peer& peer, const FramePool& pool) : graph_(avfilter_graph_alloc()) {
        const Geometry& g = pool.geometry();
        graph_->nb_threads = 1;
        graph_->thread_type = 0;
        char source_args[160];
        std::snprintf(source_args, sizeof source_args,
                      "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", g.width,
                      g.height, static_cast<int>(AV_PIX_FMT_YUV420P));
        AVFilterContext* filter = nullptr;
        ok_ = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in",
                                           source_args, nullptr, graph_) >= 0 &&
              avfilter_get_by_name(peer.filter) != nullptr &&
              avfilter_graph_create_filter(&filter, avfilter_get_by_name(peer.filter), "peer",
                                           peer.args, nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out",
                                           nullptr, nullptr, graph_) >= 0 &&
              avfilter_link(source_, 0, filter, 0) >= 0 &&
              avfilter_link(filter, 0, sink_, 0) >= 0 &&
              avfilter_graph_config(graph_, nullptr) >= 0;
        if (!ok_) return;
        out_ = av_frame_alloc();
        for (size_t k = 0; k < pool.count(); ++k) {
            AVFrame* f = av_frame_alloc();
            f->format = AV_PIX_FMT_YUV420P;
            f->width = g.width;
            f->height = g.height;
            f->interlaced_frame = 1;
            f->top_field_first = 1;
            if (av_frame_get_buffer(f, 64) < 0) {
                ok_ = false;
                av_frame_free(&f);
                return;
            }
            const FrameView v = pool.frame(k);
            copy_plane(f->data[0], f->linesize[0], v.y, g.width, g.height);
            copy_plane(f->data[1], f->linesize[1], v.u, g.width / 2, g.height / 2);
            copy_plane(f->data[2], f->linesize[2], v.v, g.width / 2, g.height / 2);
            frames_.push_back(f);
        }
    }
    PeerGraph(const PeerGraph&) = delete;
    PeerGraph& operator=(const PeerGraph&) = delete;
    ~PeerGraph() {
        for (AVFrame*& f : frames_) av_frame_free(&f);
        av_frame_free(&out_);
        avfilter_graph_free(&graph_);
    }

    bool ok() const { return ok_; }

    // Pushes prepared frame k (a new reference, the frame stays ours) and pulls whatever
    // the filter has ready; returns the number of frames pulled.
    int step(size_t k) {
        AVFrame* in = frames_[k % frames_.size()];
        in->pts = pts_++;
        if (av_buffersrc_add_frame_flags(source_, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return -1;
        int pulled = 0;
        while (av_buffersink_get_frame(sink_, out_) >= 0) {
            av_frame_unref(out_);
            ++pulled;
        }
        return pulled;
    }

private:
    static void copy_plane(uint8_t* dst, int dst_stride, const uint8_t* src, int width,
                           int height) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + ptrdiff_t{y} * dst_stride, src + ptrdiff_t{y} * width,
                        static_cast<size_t>(width));
    }

    AVFilterGraph* graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* out_ = nullptr;
    std::vector<AVFrame*> frames_;
    int64_t pts_ = 0;
    bool ok_ = false;
};

}  // namespace bench

// SPDX-License-Identifier: BSD-2-Clause
// y4m_reader_fuzz.cpp: fuzzes the tool's YUV4MPEG2 reader on arbitrary bytes: frames or a clear
// one-line error, never a crash, a hang or a byte written outside the planes it is given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "y4m.h"

namespace {

constexpr size_t kMaxFrames = 64;
constexpr size_t kMaxFrameBytes = size_t{1} << 20;  // larger frames are only scanned

[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "y4m_reader_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

void check_message(const y4m::Status& status) {
    if (status.ok()) return;
    if (status.error.find('\n') != std::string::npos) fail("error is not one line", status.error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const y4m::ScanResult scan = y4m::scan(bytes, kMaxFrames);
    check_message(scan.status);

    // The same stream again, into real planes, each in an allocation of exactly its size.
    y4m::MemorySource source(bytes);
    y4m::Y4mReader reader(source);
    y4m::StreamHeader header;
    const y4m::Status header_status = reader.read_header(header);
    check_message(header_status);
    if (!header_status.ok()) {
        if (scan.status.ok())
            fail("scan accepted a header the reader refused", header_status.error);
        return 0;
    }
    const y4m::Format& format = header.format;
    if (format.width != scan.header.format.width || format.height != scan.header.format.height)
        fail("scan and reader disagree on the size", std::to_string(format.width));

    // The header as the writer would put it reads back to the same parameters.
    std::string line = y4m::format_stream_header(header);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    y4m::StreamHeader again;
    const y4m::Status reparsed = y4m::parse_stream_header(line, again);
    if (!reparsed.ok()) fail("a written header does not parse", reparsed.error);
    if (again.params != header.params) fail("a written header reads back differently", line);

    if (format.frame_bytes() > kMaxFrameBytes) return 0;
    std::vector<std::unique_ptr<uint8_t[]>> memory;
    std::vector<y4m::PlaneRef> planes;
    for (int p = 0; p < format.plane_count(); ++p) {
        const y4m::PlaneSize plane = format.plane(p);
        const size_t plane_bytes = static_cast<size_t>(plane.width) * plane.height;
        memory.push_back(std::make_unique<uint8_t[]>(plane_bytes));
        planes.push_back(y4m::PlaneRef{memory.back().get(), plane.width});
    }
    size_t frames = 0;
    y4m::FrameHeader frame;
    for (; frames < kMaxFrames; ++frames) {
        const y4m::ReadResult got = reader.read_frame(planes, frame);
        if (got == y4m::ReadResult::kEnd) break;
        if (got == y4m::ReadResult::kError) {
            if (reader.error().empty()) fail("an error without a message", "");
            check_message(y4m::Status::failure(reader.error()));
            break;
        }
    }
    if (frames != scan.frames)
        fail("scan and reader count different frames", std::to_string(frames));
    return 0;
}

// catalogue.cpp: the method catalogue, the reuse query and the version string.
#include <cstring>

#include "deinterlace.h"

namespace {

struct CatalogueEntry {
    int32_t id;
    const char* name;
    size_t size;  // bytes of the name with its terminator, counted at compile time
};

consteval CatalogueEntry entry(int32_t id, const char* name) {
    size_t n = 1;
    for (const char* c = name; *c != '\0'; ++c) ++n;
    return CatalogueEntry{id, name, n};
}

constexpr CatalogueEntry kCatalogue[DEINT_CATALOGUE_SIZE] = {
    entry(DEINT_BLOCK_FIELD_SAD_BOB, "New Block VT, Field SAD, Bob"),
    entry(DEINT_BLOCK_FRAME_SAD_BOB, "New Block VT, Frame SAD, Bob"),
    entry(DEINT_BLOCK_FIELD_SAD_4TAP, "New Block VT, Field SAD, 4 tap"),
    entry(DEINT_BLOCK_FRAME_SAD_4TAP, "New Block VT, Frame SAD, 4 tap"),
    entry(DEINT_GROUP_FRAME_SAD_4TAP, "Block VT, Frame Group SAD, 4 tap"),
    entry(DEINT_GROUP_FRAME_SAD_BOB, "Block VT, Frame Group SAD, Bob"),
    entry(DEINT_TRY, "Try"),
};

// The build moment comes from the compiler, so SOURCE_DATE_EPOCH gives a reproducible string.
constexpr char kVersion[] = "DEINTERLACE_01.02.00  build on " __DATE__ " " __TIME__;

}  // namespace

extern "C" {

void InitDeinterlaceSafe(DeinterlaceMethodInfo* table, int32_t* countOut) {
    for (const CatalogueEntry& item : kCatalogue) {
        table->id = item.id;
        // The name and its terminator only: the rest of the field keeps the host's bytes.
        std::memcpy(table->name, item.name, item.size);
        table->flagA = 0;
        table->flagB = 1;
        table->flagC = 1;
        ++table;
    }
    *countOut = DEINT_CATALOGUE_SIZE;
}

int32_t IsFrameReusableSafe(DeinterlaceMethod method) {
    const uint32_t offset =
        static_cast<uint32_t>(method) - static_cast<uint32_t>(DEINT_BLOCK_FIELD_SAD_BOB);
    return offset <= static_cast<uint32_t>(DEINT_TRY - DEINT_BLOCK_FIELD_SAD_BOB) ? 0 : -1;
}

const char* GetDeinterlaceVersionInfo(void) { return kVersion; }

}  // extern "C"

/* SPDX-License-Identifier: BSD-2-Clause */
/* methods.c: the methods hosts offer: identifiers, short names and what each needs. */
#include <string.h>

#include "deinterlace_host.h"

/* Line averaging, the library's catalogue in its order, then the methods outside the catalogue;
 * a short name says the measurement and the interpolation, and the methods outside the catalogue
 * carry their display names. A new method is one row here for every host, the Python binding too
 * (it loads this table from libdeinterlace-host.so.1); tests/hosts holds each row against what
 * the library does and names. */
#define ALONE DEINT_HOST_SECOND_NONE, DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_NONE
#define LINES DEINT_HOST_LUMA_LINE_AVERAGED
#define BLOCKS DEINT_HOST_LUMA_BLOCKS
static const DeintHostMethod kMethods[] = {
    {DEINT_BOB, "bob", DEINT_HOST_ROLE_ALONE, "Line averaging", ALONE, LINES},
    {DEINT_BLOCK_FIELD_SAD_BOB, "field-sad-bob", DEINT_HOST_ROLE_REFERENCE, NULL,
     DEINT_HOST_SECOND_LUMA, DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_PREVIOUS,
     BLOCKS},
    {DEINT_BLOCK_FRAME_SAD_BOB, "frame-sad-bob", DEINT_HOST_ROLE_REFERENCE, NULL,
     DEINT_HOST_SECOND_LUMA, DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_PREVIOUS,
     BLOCKS},
    {DEINT_BLOCK_FIELD_SAD_4TAP, "field-sad-4tap", DEINT_HOST_ROLE_REFERENCE, NULL,
     DEINT_HOST_SECOND_LUMA, DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_PREVIOUS,
     BLOCKS},
    {DEINT_BLOCK_FRAME_SAD_4TAP, "frame-sad-4tap", DEINT_HOST_ROLE_REFERENCE, NULL,
     DEINT_HOST_SECOND_LUMA, DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_PREVIOUS,
     BLOCKS},
    {DEINT_GROUP_FRAME_SAD_4TAP, "pair-4tap", DEINT_HOST_ROLE_PAIR, NULL, DEINT_HOST_SECOND_ALL,
     DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_NONE, BLOCKS},
    {DEINT_GROUP_FRAME_SAD_BOB, "pair-bob", DEINT_HOST_ROLE_PAIR, NULL, DEINT_HOST_SECOND_ALL,
     DEINT_HOST_CHROMA_LINE_AVERAGED, DEINT_HOST_NEIGHBOUR_NONE, BLOCKS},
    {DEINT_TRY, "try", DEINT_HOST_ROLE_ALONE, NULL, ALONE, DEINT_HOST_LUMA_NONE},
    {DEINT_BLOCK_FRAME_SAD_CLAMP, "frame-sad-clamp", DEINT_HOST_ROLE_REFERENCE,
     "Frame SAD, clamped around the previous frame", DEINT_HOST_SECOND_ALL,
     DEINT_HOST_CHROMA_BLOCKS, DEINT_HOST_NEIGHBOUR_PREVIOUS, BLOCKS},
};
#undef ALONE
#undef LINES
#undef BLOCKS

#define METHOD_COUNT ((int32_t)(sizeof kMethods / sizeof kMethods[0]))

int32_t deint_host_method_count(void) { return METHOD_COUNT; }

const DeintHostMethod* deint_host_method_at(int32_t index) {
    return index >= 0 && index < METHOD_COUNT ? &kMethods[index] : NULL;
}

const DeintHostMethod* deint_host_method_by_id(int32_t id) {
    for (int32_t i = 0; i < METHOD_COUNT; ++i)
        if (kMethods[i].id == id) return &kMethods[i];
    return NULL;
}

/* A decimal int32_t spelt by all of the bytes: an optional '-', then at least one digit. */
static int parse_decimal(const char* text, size_t length, int32_t* value) {
    size_t i = 0;
    const int negative = length > 0 && text[0] == '-';
    if (negative) i = 1;
    if (i == length) return 0;
    /* Magnitudes up to 2^31 (INT32_MIN's), in 64 bits so that no step overflows. */
    int64_t magnitude = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > (int64_t)INT32_MAX + 1) return 0;
    }
    if (!negative && magnitude > INT32_MAX) return 0;
    *value = (int32_t)(negative ? -magnitude : magnitude);
    return 1;
}

const DeintHostMethod* deint_host_method_by_text(const char* text, size_t length) {
    int32_t id = 0;
    if (parse_decimal(text, length, &id)) return deint_host_method_by_id(id);
    for (int32_t i = 0; i < METHOD_COUNT; ++i) {
        const char* name = kMethods[i].name;
        if (strlen(name) == length && memcmp(name, text, length) == 0) return &kMethods[i];
    }
    return NULL;
}

int32_t deint_host_default_method(void) { return DEINT_HOST_DEFAULT_METHOD; }

const char* deint_host_display_name(int32_t id) {
    const DeintHostMethod* method = deint_host_method_by_id(id);
    return method != NULL ? method->display_name : NULL;
}

int deint_host_reads_reference_chroma(int32_t id) {
    const DeintHostMethod* method = deint_host_method_by_id(id);
    return method != NULL && method->role == DEINT_HOST_ROLE_REFERENCE &&
           method->second == DEINT_HOST_SECOND_ALL;
}

DeintHostRole deint_host_role(int32_t id) {
    const DeintHostMethod* method = deint_host_method_by_id(id);
    return method != NULL ? method->role : DEINT_HOST_ROLE_ALONE;
}

DeintHostLumaWork deint_host_luma_work(int32_t id) {
    const DeintHostMethod* method = deint_host_method_by_id(id);
    return method != NULL ? method->luma : DEINT_HOST_LUMA_NONE;
}

/* SPDX-License-Identifier: BSD-2-Clause */
/* older_library.c: a stand-in for a libdeinterlace.so.1 built before method 3003: the build's
 * library, reached through dlopen, except that a 3003 job leaves its frame alone, as a library
 * that does not know an identifier does. The binding must refuse it at import. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace.h"

typedef void (*AnyFunction)(void);

/* The build's library's function `name` (copied out of dlsym's pointer, as POSIX allows). */
static AnyFunction real(const char* name) {
    static void* library;
    if (library == NULL) library = dlopen(DEINT_REAL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* symbol = library != NULL ? dlsym(library, name) : NULL;
    if (symbol == NULL) {
        fprintf(stderr, "older_library: cannot reach %s in %s\n", name, DEINT_REAL_LIBRARY);
        abort();
    }
    AnyFunction function;
    memcpy(&function, &symbol, sizeof function);
    return function;
}

DEINT_API void DeinterlaceSafe(const DeinterlaceParams* params) {
    if (params->method == DEINT_BLOCK_FRAME_SAD_CLAMP) return;
    ((void (*)(const DeinterlaceParams*))real("DeinterlaceSafe"))(params);
}

DEINT_API void InitDeinterlaceSafe(DeinterlaceMethodInfo* table, int32_t* countOut) {
    ((void (*)(DeinterlaceMethodInfo*, int32_t*))real("InitDeinterlaceSafe"))(table, countOut);
}

DEINT_API int32_t IsFrameReusableSafe(DeinterlaceMethod method) {
    return ((int32_t(*)(DeinterlaceMethod))real("IsFrameReusableSafe"))(method);
}

DEINT_API const char* GetDeinterlaceVersionInfo(void) {
    return ((const char* (*)(void))real("GetDeinterlaceVersionInfo"))();
}

DEINT_API void deint_bob(uint8_t* plane, int32_t stride, int32_t width, int32_t height,
                         int32_t field) {
    ((void (*)(uint8_t*, int32_t, int32_t, int32_t, int32_t))real("deint_bob"))(
        plane, stride, width, height, field);
}

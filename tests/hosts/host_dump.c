/* SPDX-License-Identifier: BSD-2-Clause */
/* host_dump.c: prints the host layer's answers, one JSON line per request on standard input,
 * for tests that hold another host's copy of the rules against it.
 *
 * Requests, one a line:
 *   methods                  the table, the default and method 0's display name
 *   extents W                line-average and block extents of a row of W samples
 *   geometry CHROMA W H      the planes of a frame (CHROMA 420, 422, 444, grey), or null
 *   padding CHROMA W H       each plane's bytes at its padded stride after the padding is
 *                            filled: sample (r, c) of the picture is (7r + 13c + p) mod 256,
 *                            every other byte 0xAA before the fill
 *   first-field              the first field for every keep, stream order and frame tag
 *   sequence METHOD RATE F   the steps for frames F (letters t, b, p; "-" for none) at RATE
 *                            (frame or field): one array per push, then one for finish
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "deinterlace_host.h"

static const char* role_name(DeintHostRole role) {
    switch (role) {
        case DEINT_HOST_ROLE_ALONE:
            break;
        case DEINT_HOST_ROLE_REFERENCE:
            return "reference";
        case DEINT_HOST_ROLE_PAIR:
            return "pair";
    }
    return "alone";
}

static const char* field_name(DeintHostField field) {
    switch (field) {
        case DEINT_HOST_FIELD_TOP:
            return "\"top\"";
        case DEINT_HOST_FIELD_BOTTOM:
            return "\"bottom\"";
        case DEINT_HOST_FIELD_NONE:
            break;
    }
    return "null";
}

static int chroma_of(const char* text, DeintHostChroma* chroma) {
    static const struct {
        const char* name;
        DeintHostChroma chroma;
    } kNames[] = {{"420", DEINT_HOST_CHROMA_420},
                  {"422", DEINT_HOST_CHROMA_422},
                  {"444", DEINT_HOST_CHROMA_444},
                  {"grey", DEINT_HOST_CHROMA_GREY}};
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i)
        if (strcmp(text, kNames[i].name) == 0) {
            *chroma = kNames[i].chroma;
            return 1;
        }
    return 0;
}

static void dump_methods(void) {
    printf("{\"default\": %d, \"line_averaging\": \"%s\", \"methods\": [",
           DEINT_HOST_DEFAULT_METHOD, deint_host_method_by_id(DEINT_BOB)->display_name);
    for (int32_t i = 0; i < deint_host_method_count(); ++i) {
        const DeintHostMethod* m = deint_host_method_at(i);
        printf("%s[%d, \"%s\", \"%s\"]", i ? ", " : "", m->id, m->name, role_name(m->role));
    }
    printf("]}\n");
}

static void dump_geometry(DeintHostChroma chroma, int32_t width, int32_t height) {
    DeintHostGeometry g;
    if (deint_host_geometry(chroma, width, height, &g) != 0) {
        printf("null\n");
        return;
    }
    printf("{\"chroma_format\": %u, \"planes\": [", g.chroma_format);
    for (int32_t p = 0; p < g.plane_count; ++p) {
        const DeintHostPlane* q = &g.planes[p];
        printf("%s[%d, %d, %d, %d, %d, %d]", p ? ", " : "", q->width, q->height, q->work_width,
               q->work_height, q->extent, deint_host_padded_stride(q));
    }
    printf("]}\n");
}

static void dump_padding(DeintHostChroma chroma, int32_t width, int32_t height) {
    DeintHostGeometry g;
    if (deint_host_geometry(chroma, width, height, &g) != 0) {
        printf("null\n");
        return;
    }
    printf("[");
    for (int32_t p = 0; p < g.plane_count; ++p) {
        const DeintHostPlane* q = &g.planes[p];
        const int32_t stride = deint_host_padded_stride(q);
        const size_t size = (size_t)stride * (size_t)q->work_height;
        uint8_t* bytes = malloc(size);
        if (bytes == NULL) exit(1);
        memset(bytes, 0xAA, size);
        for (int32_t r = 0; r < q->height; ++r)
            for (int32_t c = 0; c < q->width; ++c)
                bytes[(size_t)r * (size_t)stride + (size_t)c] = (uint8_t)(7 * r + 13 * c + p);
        deint_host_fill_padding(bytes, stride, q, stride);
        printf("%s\"", p ? ", " : "");
        for (size_t i = 0; i < size; ++i) printf("%02x", bytes[i]);
        printf("\"");
        free(bytes);
    }
    printf("]\n");
}

static void dump_first_fields(void) {
    /* Keeps and orders in the enums' order. */
    printf("[");
    for (int keep = 0; keep < 4; ++keep)
        for (int stream = 0; stream < 5; ++stream)
            for (int frame = 0; frame < 5; ++frame)
                printf("%s%s", keep + stream + frame ? ", " : "",
                       field_name(deint_host_first_field(
                           (DeintHostKeep)keep, (DeintHostOrder)stream, (DeintHostOrder)frame)));
    printf("]\n");
}

static const char* kind_name(DeintHostStepKind kind) {
    switch (kind) {
        case DEINT_HOST_STEP_PASS:
            break;
        case DEINT_HOST_STEP_SINGLE:
            return "single";
        case DEINT_HOST_STEP_PAIR:
            return "pair";
        case DEINT_HOST_STEP_PAIR_ALONE:
            return "pair-alone";
    }
    return "pass";
}

static void print_steps(const DeintHostStep* steps, int32_t count, int first) {
    printf("%s[", first ? "" : ", ");
    for (int32_t i = 0; i < count; ++i) {
        const DeintHostStep* s = &steps[i];
        printf("%s{\"kind\": \"%s\", \"frame\": %lld, \"second\": ", i ? ", " : "",
               kind_name(s->kind), (long long)s->frame);
        if (s->second == DEINT_HOST_NO_FRAME)
            printf("null");
        else
            printf("%lld", (long long)s->second);
        printf(", \"fields\": [");
        for (int32_t f = 0; f < s->output_count; ++f)
            printf("%s%s", f ? ", " : "", field_name(s->fields[f]));
        printf("]}");
    }
    printf("]");
}

static void dump_sequence(int32_t method, const char* rate, const char* frames) {
    DeintHostSequencer sequencer;
    DeintHostStep steps[DEINT_HOST_MAX_STEPS];
    deint_host_sequencer_init(&sequencer, method, strcmp(rate, "field") == 0);
    printf("[");
    int64_t number = 0;
    for (const char* f = frames; *f != '\0' && *f != '-'; ++f, ++number) {
        const DeintHostField field = *f == 't'   ? DEINT_HOST_FIELD_TOP
                                     : *f == 'b' ? DEINT_HOST_FIELD_BOTTOM
                                                 : DEINT_HOST_FIELD_NONE;
        print_steps(steps, deint_host_sequencer_push(&sequencer, number, field, steps),
                    number == 0);
    }
    print_steps(steps, deint_host_sequencer_finish(&sequencer, steps), number == 0);
    printf("]\n");
}

int main(void) {
    char line[256];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char word[32] = "", a[32] = "", b[32] = "", c[64] = "";
        const int n = sscanf(line, "%31s %31s %31s %63s", word, a, b, c);
        DeintHostChroma chroma = DEINT_HOST_CHROMA_420;
        if (n == 1 && strcmp(word, "methods") == 0) {
            dump_methods();
        } else if (n == 2 && strcmp(word, "extents") == 0) {
            const int32_t width = atoi(a);
            printf("[%d, %d]\n", deint_host_line_average_extent(width),
                   deint_host_block_extent(width));
        } else if (n == 4 && strcmp(word, "geometry") == 0 && chroma_of(a, &chroma)) {
            dump_geometry(chroma, atoi(b), atoi(c));
        } else if (n == 4 && strcmp(word, "padding") == 0 && chroma_of(a, &chroma)) {
            dump_padding(chroma, atoi(b), atoi(c));
        } else if (n == 1 && strcmp(word, "first-field") == 0) {
            dump_first_fields();
        } else if (n == 4 && strcmp(word, "sequence") == 0) {
            dump_sequence(atoi(a), b, c);
        } else {
            fprintf(stderr, "host_dump: unknown request: %s", line);
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}

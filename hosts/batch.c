/* SPDX-License-Identifier: BSD-2-Clause */
/* batch.c: several library jobs in one call, shared out over threads of the call's own. */
#include <pthread.h>

#include "deinterlace_host.h"

/* The jobs of one call and the next one not yet taken; threads take them one at a time. */
typedef struct Batch {
    const DeinterlaceParams* jobs;
    int32_t count;
    int32_t next;
    pthread_mutex_t lock;
} Batch;

static void* run_batch(void* argument) {
    Batch* batch = (Batch*)argument;
    for (;;) {
        pthread_mutex_lock(&batch->lock);
        const int32_t index = batch->next < batch->count ? batch->next++ : -1;
        pthread_mutex_unlock(&batch->lock);
        if (index < 0) return NULL;
        DeinterlaceSafe(&batch->jobs[index]);
    }
}

int32_t deint_host_run_jobs(const DeinterlaceParams* jobs, int32_t count, int32_t threads) {
    if (count <= 0) return 0;
    if (threads > count) threads = count;
    if (threads > DEINT_HOST_MAX_THREADS) threads = DEINT_HOST_MAX_THREADS;
    Batch batch;
    batch.jobs = jobs;
    batch.count = count;
    batch.next = 0;
    if (threads <= 1 || pthread_mutex_init(&batch.lock, NULL) != 0) {
        for (int32_t i = 0; i < count; ++i) DeinterlaceSafe(&jobs[i]);
        return 1;
    }
    /* The calling thread is one of the workers; a thread that cannot be started leaves its
     * share to the others. */
    pthread_t helpers[DEINT_HOST_MAX_THREADS];
    int32_t started = 0;
    while (started < threads - 1 && pthread_create(&helpers[started], NULL, run_batch, &batch) == 0)
        ++started;
    run_batch(&batch);
    for (int32_t i = 0; i < started; ++i) pthread_join(helpers[i], NULL);
    pthread_mutex_destroy(&batch.lock);
    return started + 1;
}

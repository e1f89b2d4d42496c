/* SPDX-License-Identifier: BSD-2-Clause */
/* batch.c: several library jobs in one call, shared out over a pool of worker threads that the
 * caller starts once and keeps in memory of its own. */
#include <pthread.h>
#include <string.h>

#include "deinterlace_host.h"

struct DeintHostPool {
    pthread_mutex_t lock;
    pthread_cond_t work; /* jobs were given, or the pool stops */
    pthread_cond_t done; /* the last running job ended */
    const DeinterlaceParams* jobs;
    int32_t count;   /* jobs of the batch in hand */
    int32_t next;    /* the first job not yet taken */
    int32_t running; /* jobs taken and not yet done */
    int32_t stop;
    int32_t started; /* worker threads beside the caller's */
    pthread_t workers[DEINT_HOST_MAX_THREADS];
};

size_t deint_host_pool_size(void) { return sizeof(DeintHostPool); }

/* Takes and runs jobs while the batch has some; called and returns with the lock held. */
static void run_jobs_locked(DeintHostPool* pool) {
    while (pool->next < pool->count) {
        const DeinterlaceParams* job = &pool->jobs[pool->next++];
        ++pool->running;
        pthread_mutex_unlock(&pool->lock);
        DeinterlaceSafe(job);
        pthread_mutex_lock(&pool->lock);
        if (--pool->running == 0 && pool->next >= pool->count) pthread_cond_broadcast(&pool->done);
    }
}

static void* worker(void* argument) {
    DeintHostPool* pool = (DeintHostPool*)argument;
    pthread_mutex_lock(&pool->lock);
    for (;;) {
        while (!pool->stop && pool->next >= pool->count)
            pthread_cond_wait(&pool->work, &pool->lock);
        if (pool->stop) break;
        run_jobs_locked(pool);
    }
    pthread_mutex_unlock(&pool->lock);
    return NULL;
}

int32_t deint_host_pool_start(DeintHostPool* pool, int32_t threads) {
    memset(pool, 0, sizeof *pool);
    if (pthread_mutex_init(&pool->lock, NULL) != 0) return -1;
    if (pthread_cond_init(&pool->work, NULL) != 0) {
        pthread_mutex_destroy(&pool->lock);
        return -1;
    }
    if (pthread_cond_init(&pool->done, NULL) != 0) {
        pthread_cond_destroy(&pool->work);
        pthread_mutex_destroy(&pool->lock);
        return -1;
    }
    if (threads > DEINT_HOST_MAX_THREADS) threads = DEINT_HOST_MAX_THREADS;
    /* A worker that cannot be started leaves its share to the others. */
    while (pool->started < threads - 1 &&
           pthread_create(&pool->workers[pool->started], NULL, worker, pool) == 0)
        ++pool->started;
    return pool->started + 1;
}

void deint_host_pool_run(DeintHostPool* pool, const DeinterlaceParams* jobs, int32_t count) {
    pthread_mutex_lock(&pool->lock);
    pool->jobs = jobs;
    pool->count = count > 0 ? count : 0;
    pool->next = 0;
    if (pool->started > 0 && pool->count > 1) pthread_cond_broadcast(&pool->work);
    run_jobs_locked(pool);
    while (pool->running > 0) pthread_cond_wait(&pool->done, &pool->lock);
    pool->jobs = NULL;
    pool->count = pool->next = 0;
    pthread_mutex_unlock(&pool->lock);
}

void deint_host_pool_stop(DeintHostPool* pool) {
    pthread_mutex_lock(&pool->lock);
    pool->stop = 1;
    pthread_cond_broadcast(&pool->work);
    pthread_mutex_unlock(&pool->lock);
    for (int32_t i = 0; i < pool->started; ++i) pthread_join(pool->workers[i], NULL);
    pthread_cond_destroy(&pool->done);
    pthread_cond_destroy(&pool->work);
    pthread_mutex_destroy(&pool->lock);
}
